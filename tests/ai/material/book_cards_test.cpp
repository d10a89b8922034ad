// The book-cards run: chapter sub-decks and job titles against a fake AI
// service, busy waits and pauses, a stop from the AI activity list, the
// fewer-cards retry and empty replies, batches kept for checking, and a new
// run that keeps the batches still waiting.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "ai/fake_provider.h"
#include "ai/material/book_cards.h"
#include "app/app.h"
#include "cards/decks.h"
#include "core/json_util.h"
#include "core/store.h"

namespace {

// Drives a book-cards run by hand, from bookcards_start through each reply to the cards or batches
// it leaves. A tick sends the next chapter request or takes in a reply that has arrived, and the
// tests move app_.app_time themselves to pass the waits. Some tests go through a fake AI service
// and step(), while others hand a reply straight to bookcards_handle_reply to reach one decision
// without sending anything. The run is reached through the App, so starting a second job in the
// same test works on the same run object.
std::string cards_reply(const std::string& tag, int n) {
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"front", tag + " question " + std::to_string(i)}, {"back", tag + " answer"}});
  // The card list is turned into a string first and then placed in "text", so the run has two
  // layers of JSON to read: the service's envelope and the cards written inside it.
  return json_dump(json{{"text", json_dump(list, -1)}}, -1);
}

// The text depends on the chapter alone, so building the same request again later gives a prompt
// that can be compared with the one sent.
ChapterRequest request(int32_t chapter, int32_t part, int32_t parts, int32_t cards = 4) {
  return ChapterRequest{chapter, part, parts, "Text of chapter " + std::to_string(chapter), cards};
}

AiReply ok(std::string text) { return AiReply{true, std::move(text), ""}; }
AiReply failed(std::string error) { return AiReply{false, "", std::move(error)}; }

class BookCards : public ::testing::Test {
 protected:
  App app_;

  // The list of AI jobs isn't part of the App: ai_jobs_snapshot takes no argument. Finished jobs
  // are cleared so that a title left by an earlier test can't satisfy a search in this one.
  void SetUp() override {
    app_.today = 20000;
    app_.app_time = 1000;
    ai_jobs_clear_finished();
  }
  // A test can end with a request still in flight, since the tick that handles one reply may send
  // the next. This runs while app_ still exists, which run() needs.
  void TearDown() override { bookcards_abandon_thread(run()); }

  BookCardsRun& run() { return bookcards_run(app_); }
  // Can be called again in the middle of a test to move the same App to another fake service.
  void point_at(FakeProvider& ai) {
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai.base();
    app_.settings.token = "t";
  }
  BookCardsJob job(std::vector<ChapterRequest> requests, bool check_first = false, std::string deck = "Books::Bio",
                   std::string book = "Bio") {
    BookCardsJob j;
    j.book_title = std::move(book);
    j.deck_name = std::move(deck);
    // The "::" in the first title is on purpose: it also separates decks from sub-decks, so the
    // deck name must show it as " - " while job titles and prompts keep it unchanged.
    j.chapter_titles = {"Intro::Basics", "Cells", "Tissues"};
    j.requests = std::move(requests);
    j.check_first = check_first;
    j.limits.reply_tokens = 3000;
    return j;
  }
  // Sends a request unless one is in flight, then handles its reply (the
  // same tick may send the next one).
  void step() {
    if (!run().in_flight.valid()) bookcards_tick(run(), app_);
    // Nothing was sent, as happens while a busy wait is running, so there is no future to wait
    // for.
    if (!run().in_flight.valid()) return;
    // A failed ASSERT leaves step() but not the test that called it, so the checks after the call
    // still run.
    ASSERT_TRUE(wait_until([&] { return ai_reply_ready(run().in_flight); }));
    bookcards_tick(run(), app_);
  }
  std::vector<std::string> deck_names() {
    std::vector<std::string> out;
    for (const json* d : deck_list(app_.store)) out.push_back(json_get_string(*d, "name"));
    return out;
  }
  // Notes made by a run carry "book: " and the book's title as their source, which tells the cards
  // of two books apart in one store.
  int notes_from(const std::string& source) {
    int n = 0;
    for (const json* note : store_list(app_.store, "cardnotes"))
      if (json_get_string(*note, "source") == source) ++n;
    return n;
  }
};

// Reads the first message only; the system text travels in a field of its own, outside the
// messages.
std::string sent_prompt(const FakeRequest& r) { return json_get_string(r.parsed()["messages"][0], "content"); }

TEST_F(BookCards, ThreeChaptersGoToTheirOwnSubDecks) {
  FakeProvider ai;
  point_at(ai);
  ai.answer(200, cards_reply("intro", 2));
  ai.answer(200, cards_reply("cells", 3));
  ai.answer(200, cards_reply("tissues", 1));
  bookcards_start(app_, job({request(0, 0, 1), request(1, 0, 1), request(2, 0, 1)}));
  ASSERT_EQ(app_.toasts.items.size(), 1u);
  EXPECT_EQ(app_.toasts.items[0].text, "Making cards from the book in the background - 3 requests.");
  EXPECT_FALSE(app_.toasts.items[0].error);

  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(run().next, 3u);
  EXPECT_FALSE(bookcards_busy(run()));
  // The replies held 2, 3 and 1 cards, and as none repeats another, the 6 made are also the 6
  // added.
  EXPECT_EQ(run().made, 6);
  EXPECT_EQ(run().added, 6);
  EXPECT_EQ(notes_from("book: Bio"), 6);
  const std::vector<std::string> names = deck_names();
  for (const char* name : {"Books::Bio::01 Intro - Basics", "Books::Bio::02 Cells", "Books::Bio::03 Tissues"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

  const std::vector<FakeRequest> sent = ai.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].parsed()["system"], "You create accurate study materials. Reply with JSON only.");
  EXPECT_EQ(sent[1].parsed()["max_tokens"], 3000);
  EXPECT_EQ(sent_prompt(sent[1]), chapters_card_prompt(request(1, 0, 1), "Bio", "Cells", {}, ""));
  std::set<std::string> titles;
  for (const AiJobInfo& j : ai_jobs_snapshot()) titles.insert(j.title);
  EXPECT_TRUE(titles.count("Book: Cells")) << json_dump(json(titles), -1);

  // The same card again (the fake repeats its last answer) is already there.
  bookcards_start(app_, job({request(2, 0, 1)}));
  step();
  // The counters begin again with each start, so this is 1 and not 7. The card is counted as made
  // but not added, because the first run already stored it.
  EXPECT_EQ(run().made, 1);
  EXPECT_EQ(run().added, 0);
  EXPECT_EQ(run().already_there, 1);
}

// The number in the name is the chapter's index plus one, in two digits. An index with no title
// falls back to "Part": 7 gives "08 Part" and -1 gives "00 Part", without reading outside the
// titles.
TEST_F(BookCards, DeckNamesOfOddChapters) {
  bookcards_start(app_, job({request(0, 0, 1)}));
  EXPECT_EQ(bookcards_chapter_deck_name(run(), 2), "Books::Bio::03 Tissues");
  EXPECT_EQ(bookcards_chapter_deck_name(run(), 7), "Books::Bio::08 Part");
  EXPECT_EQ(bookcards_chapter_deck_name(run(), -1), "Books::Bio::00 Part");
}

TEST_F(BookCards, BusyRepliesWaitLongerEachTimeAndThenPause) {
  FakeProvider ai;
  point_at(ai);
  for (int i = 0; i < 5; ++i) ai.answer(503, "{}");
  ai.answer(200, cards_reply("intro", 1));
  // The second of a chapter's three requests, for the job title.
  bookcards_start(app_, job({request(0, 1, 3)}));
  // The wait doubles with each busy reply and is capped: a fifth doubling would give 320 seconds,
  // but 300 is used. The position stays at 0, so the same request is sent again each time.
  for (const double wait : {20.0, 40.0, 80.0, 160.0, 300.0}) {
    step();
    EXPECT_DOUBLE_EQ(run().not_before - app_.app_time, wait);
    EXPECT_NE(run().reason.find("HTTP 503"), std::string::npos) << run().reason;
    EXPECT_FALSE(run().paused);
    EXPECT_EQ(run().next, 0u);
    // Nothing is sent before the time.
    app_.app_time = run().not_before - 0.5;
    bookcards_tick(run(), app_);
    EXPECT_FALSE(run().in_flight.valid());
    // Exactly the due time, not past it: the next step must already send, so the limit itself
    // counts as due.
    app_.app_time = run().not_before;
  }
  EXPECT_EQ(run().retries, 5);
  step();
  EXPECT_EQ(run().next, 1u);
  // A good reply clears the retry count, so a later busy spell starts from the shortest wait
  // again.
  EXPECT_EQ(run().retries, 0);
  EXPECT_EQ(run().made, 1);
  EXPECT_EQ(ai.requests().size(), 6u);
  bool titled = false;
  // Parts are counted from zero in the request and from one in the title: part 1 of 3 reads "(2 of
  // 3)".
  for (const AiJobInfo& j : ai_jobs_snapshot()) titled = titled || j.title == "Book: Intro::Basics (2 of 3)";
  EXPECT_TRUE(titled);

  // Nine in a row: the eighth retry is the last, the ninth failure pauses.
  FakeProvider busy;
  point_at(busy);
  busy.answer(503, "{}");
  bookcards_start(app_, job({request(0, 0, 1)}));
  for (int i = 0; i < 9; ++i) {
    step();
    // The ninth failure pauses instead of setting a new wait, so taking the larger value keeps the
    // clock from going back.
    app_.app_time = std::max(app_.app_time, run().not_before);
  }
  EXPECT_EQ(busy.requests().size(), 9u);
  EXPECT_TRUE(run().paused);
  // Each of the first eight failures uses up a retry. The ninth finds none left and pauses without
  // raising the count.
  EXPECT_EQ(run().retries, 8);
  EXPECT_NE(run().reason.find("HTTP 503"), std::string::npos);
  EXPECT_EQ(run().next, 0u);
}

TEST_F(BookCards, AStopInTheActivityListPausesAndResumingAsksAgain) {
  FakeProvider ai;
  point_at(ai);
  Gate gate;
  // Holds the service's answer back, so the job is sure to be still running when it is looked up
  // and stopped.
  ai.before_answer([&] { gate.wait(); });
  ai.answer(200, cards_reply("intro", 2));
  bookcards_start(app_, job({request(1, 0, 1)}));
  bookcards_tick(run(), app_);
  // Waits until the request has reached the service; otherwise the stop could come before anything
  // was sent, and the count of two requests below would not hold.
  ASSERT_TRUE(wait_until([&] { return ai.requests().size() == 1; }));
  int32_t id = 0;
  for (const AiJobInfo& j : ai_jobs_snapshot())
    if (j.title == "Book: Cells" && j.state == AiJobState::running) id = j.id;
  ASSERT_NE(id, 0);
  ai_job_stop(id);
  // The gate is still closed here, so it is the stop that makes the reply ready, not the service's
  // answer.
  ASSERT_TRUE(wait_until([&] { return ai_reply_ready(run().in_flight); }));
  bookcards_tick(run(), app_);
  EXPECT_TRUE(run().paused);
  EXPECT_EQ(run().reason, "Stopped from the AI activity list.");
  EXPECT_EQ(run().next, 0u);
  EXPECT_FALSE(run().in_flight.valid());
  // The hook runs for the resumed request as well, so the gate has to be open before the next
  // step.
  gate.release();

  // Resuming as the panel does sends the same request again.
  run().paused = false;
  run().reason.clear();
  step();
  ASSERT_EQ(ai.requests().size(), 2u);
  EXPECT_EQ(sent_prompt(ai.requests()[1]), sent_prompt(ai.requests()[0]));
  EXPECT_EQ(run().next, 1u);
  EXPECT_EQ(run().made, 2);
}

// The first unreadable reply keeps the position and sets fewer_cards, and the same text is then
// asked for with about half the cards but at least one: 5 becomes 2, and 1 stays 1. A second
// unreadable reply gives the request up and moves on. The unreadable count is therefore 1 after
// two bad replies, as it counts requests and not replies.
TEST_F(BookCards, AnUnreadableReplyIsAskedForFewerCardsThenCounted) {
  struct Case {
    int32_t cards, asked_again;
  };
  for (const Case c : {Case{5, 2}, Case{1, 1}}) {
    FakeProvider ai;
    point_at(ai);
    ai.answer(200, json_dump(json{{"text", "Sorry, I can't make cards of this."}}, -1));
    bookcards_start(app_, job({request(0, 0, 1, c.cards), request(1, 0, 1)}));
    step();
    EXPECT_TRUE(run().fewer_cards);
    EXPECT_EQ(run().next, 0u);
    step();
    const std::vector<FakeRequest> sent = ai.requests();
    ASSERT_GE(sent.size(), 2u);  // the next request may be on its way
    EXPECT_EQ(sent_prompt(sent[1]),
              chapters_card_prompt(request(0, 0, 1, c.asked_again), "Bio", "Intro::Basics", {}, ""));
    EXPECT_EQ(run().unreadable, 1);
    EXPECT_EQ(run().next, 1u);
    EXPECT_FALSE(run().fewer_cards);
  }
}

// A reply of exactly an empty list, bare or in a code fence, means the chapter has nothing to ask,
// so the run moves on without a retry. An empty list found elsewhere must not count: the cut-off
// reply contains "[]" as its tags, and taking that for the answer would lose the chapter's cards.
TEST_F(BookCards, OnlyAWholeEmptyListMeansNothingToAsk) {
  struct Case {
    const char* reply;
    bool nothing_to_ask;
  };
  const Case cases[] = {
      {"[]", true},
      {"  [ ]\n", true},
      {"```json\n[]\n```", true},
      {"Here you are:\n```\n[]\n```", true},
      {R"([{"front": "What is a cell?", "back": "The unit of life", "tags": [])", false},  // cut off
      {R"({"cards": [], "note": "none"})", false},
      {"There is nothing to ask [] here.", false},
      {"[[]]", false},
  };
  for (const Case& c : cases) {
    // A new start for each case puts the position, the counters and fewer_cards back, so no case
    // sees the one before.
    bookcards_start(app_, job({request(0, 0, 1), request(1, 0, 1)}));
    bookcards_handle_reply(run(), app_, ok(c.reply));
    EXPECT_EQ(run().next, c.nothing_to_ask ? 1u : 0u) << c.reply;
    EXPECT_EQ(run().fewer_cards, !c.nothing_to_ask) << c.reply;
    EXPECT_EQ(run().unreadable, 0) << c.reply;
    EXPECT_EQ(run().made, 0) << c.reply;
  }
}

// An error that waiting won't cure, such as HTTP 401, pauses at once with the error as the reason
// and uses no retry. A timeout is treated like a busy service: it gets the first wait of 20
// seconds and the run goes on.
TEST_F(BookCards, ErrorsThatAreNotBusyPause) {
  bookcards_start(app_, job({request(0, 0, 1)}));
  bookcards_handle_reply(run(), app_, failed("HTTP 401: bad key"));
  EXPECT_TRUE(run().paused);
  EXPECT_EQ(run().reason, "HTTP 401: bad key");
  EXPECT_EQ(run().retries, 0);
  EXPECT_EQ(run().next, 0u);
  // A busy error after a pause still counts its waits from the current retries.
  run().paused = false;
  bookcards_handle_reply(run(), app_, failed("Timed out waiting for the AI."));
  EXPECT_DOUBLE_EQ(run().not_before, app_.app_time + 20);
  EXPECT_FALSE(run().paused);
}

TEST_F(BookCards, AWorkerThatCouldNotStartPausesTheRun) {
  bookcards_start(app_, job({request(0, 0, 1)}));
  // What ai_job_start_detached gives when its thread can't be made.
  std::promise<AiReply> promise;
  // The value is set before the future is handed over, so the tick finds a reply ready at once and
  // takes it just as it would take a worker's.
  promise.set_value(failed("The AI request couldn't be started."));
  run().in_flight = promise.get_future();
  bookcards_tick(run(), app_);
  EXPECT_FALSE(run().in_flight.valid());
  EXPECT_TRUE(run().paused);
  EXPECT_EQ(run().reason, "The AI request couldn't be started.");
  EXPECT_EQ(run().next, 0u);
}

// With check_first on, cards go into a batch of drafts for the chapter, not into the store.
// Chapter 0 has two requests, so its batch takes 2 cards, stays open, takes 1 more and is then
// finished with 3.
TEST_F(BookCards, CheckFirstKeepsEachChaptersCardsInABatch) {
  bookcards_start(app_, job({request(0, 0, 2), request(0, 1, 2), request(1, 0, 1), request(2, 0, 1)}, true));
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"a","back":"1"},{"front":"b","back":"2"}])"));
  ASSERT_EQ(run().batches.size(), 1u);
  EXPECT_FALSE(run().batches[0].finished);
  // One mark for each draft, set to keep from the start.
  EXPECT_EQ(run().batches[0].keep, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(run().batches[0].deck_name, "Books::Bio::01 Intro - Basics");
  EXPECT_EQ(run().batches[0].title, "Intro::Basics");
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"c","back":"3"}])"));
  ASSERT_EQ(run().batches.size(), 1u);
  EXPECT_TRUE(run().batches[0].finished);
  EXPECT_EQ(run().batches[0].drafts.size(), 3u);
  EXPECT_EQ(run().made, 3);
  EXPECT_EQ(run().added, 0);
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 0);

  // Chapter 1 gives cards; its batch stays unfinished until the chapter ends.
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"d","back":"4"}])"));
  ASSERT_EQ(run().batches.size(), 2u);
  EXPECT_TRUE(run().batches[1].finished);
  // A chapter whose last request is empty still ends.
  EXPECT_EQ(run().next, 3u);
  bookcards_handle_reply(run(), app_, ok("[]"));
  EXPECT_EQ(run().next, 4u);
  // An empty reply moves the position on but makes no batch, so chapter 2 leaves nothing to check.
  EXPECT_EQ(run().batches.size(), 2u);

  // This call is what first puts the cards in the store, where the count was 0 before.
  const int32_t added = bookcards_add_batch_cards(run(), app_, run().batches[0], run().batches[0].drafts);
  EXPECT_EQ(added, 3);
  EXPECT_EQ(notes_from("book: Bio"), 3);
}

TEST_F(BookCards, ANewRunKeepsTheBatchesStillWaiting) {
  bookcards_start(app_, job({request(0, 0, 2), request(0, 1, 2)}, true, "Books::Old", "Old book"));
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"old","back":"1"}])"));
  ASSERT_EQ(run().batches.size(), 1u);
  EXPECT_FALSE(run().batches[0].finished);
  const uint64_t first = run().serial;

  bookcards_start(app_, job({request(0, 0, 2), request(0, 1, 2)}, true, "Books::New", "New book"));
  EXPECT_EQ(run().serial, first + 1);
  EXPECT_EQ(run().next, 0u);
  ASSERT_EQ(run().batches.size(), 1u);
  // The old run's second request will not be sent now, so its batch is closed with the one draft
  // it has instead of waiting for more.
  EXPECT_TRUE(run().batches[0].finished);
  EXPECT_EQ(run().batches[0].drafts.size(), 1u);

  // The new run's chapter 0 gets a batch of its own; its end leaves the old one be.
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"new","back":"2"}])"));
  // Both batches are for chapter 0, so the chapter alone can't tell them apart. The run's serial
  // does, and without it the new card would join the old book's drafts.
  ASSERT_EQ(run().batches.size(), 2u);
  EXPECT_EQ(run().batches[0].drafts.size(), 1u);
  EXPECT_EQ(run().batches[1].run, run().serial);
  EXPECT_FALSE(run().batches[1].finished);
  // An empty last reply still closes the batch that an earlier part of the chapter opened.
  bookcards_handle_reply(run(), app_, ok("[]"));
  EXPECT_TRUE(run().batches[1].finished);

  // The old batch still goes to its own deck, with its own book.
  EXPECT_EQ(bookcards_add_batch_cards(run(), app_, run().batches[0], run().batches[0].drafts), 1);
  EXPECT_EQ(notes_from("book: Old book"), 1);
  const std::vector<std::string> names = deck_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Books::Old::01 Intro - Basics"), names.end());
  // The new run's batch hasn't been added yet, so its deck must not exist.
  EXPECT_EQ(std::find(names.begin(), names.end(), "Books::New::01 Intro - Basics"), names.end());
}

}  // namespace
