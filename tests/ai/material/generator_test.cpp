// The AI item generator against a fake AI service: too little material, a
// long text cut to its first part, the count asked for, a second request
// while one runs, a failed and an unusable reply, and what the review adds
// to a new or an existing deck or quiz.
#include "ai/material/generator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ai/fake_provider.h"
#include "ai/prompts.h"
#include "app/app.h"
#include "cards/deck_contents.h"
#include "cards/decks.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"

namespace {

const std::string kMaterial = "Mitochondria make most of the cell's energy as ATP.";
// The list follows a sentence of prose, so the JSON has to be found inside the reply.
const std::string kCards =
    R"(Here you go: [{"front": "Powerhouse of the cell?", "back": "Mitochondria"},)"
    R"( {"front": "Energy molecule?", "back": "ATP"}])";
// The second question has no explanation and is still usable.
const std::string kQuestions =
    R"([{"question": "What makes ATP?", "options": ["Mitochondria", "Ribosome", "Nucleus", "Golgi"],)"
    R"( "answer": 0, "explanation": "Cellular respiration."},)"
    R"( {"question": "ATP stores?", "options": ["Energy", "Genes", "Water", "Salt"], "answer": 0}])";

// Builds the body that the fake service sends: the AI's text as one string in a JSON object.
std::string reply(const std::string& text) { return json_dump(json{{"text", text}}, -1); }

class Generator : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so app_ goes first, while the service it talks to
  // still exists.
  FakeProvider ai_;
  App app_;

  void SetUp() override {
    app_.today = 20000;  // 2024-10-04
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai_.base();
    app_.settings.token = "t";
  }
  // This is a reference to the app's own state, so a test that changes keep changes what
  // aigen_add_kept reads.
  AigenState& st() { return aigen_state(app_); }
  // The toasts shown so far ("error: " before an error), and none after.
  std::vector<std::string> take_toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    // Cleared so that the next call returns only what was shown since. A test can drop the "Asking
    // the AI..." toast this way.
    app_.toasts.items.clear();
    return out;
  }
  // Waits for the reply, then collects it as the frame would.
  void settle() {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The wait is needed
    // because aigen_item_result does nothing until the reply is ready.
    ASSERT_TRUE(wait_until([&] { return ai_reply_ready(st().in_flight); }));
    aigen_item_result(st(), app_);
    EXPECT_FALSE(aigen_busy(st()));
  }
  // The prompt of the newest request.
  std::string last_prompt() {
    const std::vector<FakeRequest> sent = ai_.requests();
    if (sent.empty()) return "";
    return json_get_string(sent.back().parsed()["messages"][0], "content");
  }
};

TEST_F(Generator, TooLittleMaterialIsRefusedAndTwentyBytesAreSent) {
  // These are 24 bytes but only 19 after trimming, one short of the 20 needed, so no request is
  // sent.
  aigen_items(app_, kAigenCards, "", "   " + std::string(19, 'x') + "\n\n", 10, "");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Add some study material first (at least a few sentences)."});
  EXPECT_FALSE(aigen_busy(st()));
  EXPECT_TRUE(ai_.requests().empty());

  ai_.answer(200, reply(kCards));
  const std::string twenty(20, 'y');
  aigen_items(app_, kAigenCards, "", twenty, 10, "  Cells  ");
  EXPECT_TRUE(aigen_busy(st()));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Asking the AI... you can keep working meanwhile."});
  EXPECT_EQ(st().new_name, "Cells");
  settle();
  ASSERT_EQ(ai_.requests().size(), 1u);
  const json body = ai_.requests()[0].parsed();
  EXPECT_EQ(body["system"], "You create accurate study materials. Reply with JSON only.");
  EXPECT_EQ(body["max_tokens"], 6000);
  EXPECT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(last_prompt(), ai_prompt_cards_short(twenty, 10));
  // A usable reply opens the review with each item marked to be kept, and shows no toast.
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_TRUE(st().review_open);
  EXPECT_EQ(st().cards, (std::vector<CardPair>{{"Powerhouse of the cell?", "Mitochondria"}, {"Energy molecule?", "ATP"}}));
  EXPECT_EQ(st().keep, (std::vector<uint8_t>{1, 1}));
}

TEST_F(Generator, ALongTextSendsItsFirstFortyThousandBytes) {
  // One byte, then two-byte letters: byte 40,000 falls inside a letter.
  std::string material = "a";
  while (material.size() < 100000) material += "\xC3\xA9";
  ai_.answer(200, reply(kCards));
  aigen_items(app_, kAigenCards, "", material, 10, "");
  EXPECT_EQ(take_toasts(),
            std::vector<std::string>{
                "Asking the AI... (the text was long: only its first part, about 15 pages, was sent)"});
  settle();
  // Counted from 0, one letter takes bytes 39,999 and 40,000, so a cut after 40,000 bytes would
  // leave half of it. The text ends before that letter, at 1 + 2 x 19,999 = 39,999 bytes.
  EXPECT_EQ(last_prompt(), ai_prompt_cards_short(material.substr(0, 39999), 10));
  EXPECT_TRUE(utf8_is_valid(last_prompt()));
}

TEST_F(Generator, TheCountIsClampedToOneToForty) {
  struct Case {
    int32_t kind;
    int32_t count;
    std::string prompt;
  };
  const std::vector<Case> cases = {
      {kAigenCards, 0, ai_prompt_cards_short(kMaterial, 1)},
      {kAigenCards, 100, ai_prompt_cards_short(kMaterial, 40)},
      {kAigenQuestions, -3, ai_prompt_mcq(kMaterial, 1)},
      {kAigenQuestions, 100, ai_prompt_mcq(kMaterial, 40)},
  };
  // One answer serves all four requests. It holds questions even for the card requests, which
  // doesn't matter here: only the prompt sent is compared.
  ai_.answer(200, reply(kQuestions));
  for (const Case& c : cases) {
    aigen_items(app_, c.kind, "", kMaterial, c.count, "");
    settle();
    EXPECT_EQ(last_prompt(), c.prompt) << c.kind << " " << c.count;
  }
}

TEST_F(Generator, ASecondRequestWhileOneRunsIsRefused) {
  std::mutex mutex;
  std::condition_variable cv;
  bool go = false;
  // Holds the answer back until go is set, so the first request is surely still running when the
  // second is made. The lambda uses locals of this test, so its wait must end before the test
  // does.
  ai_.before_answer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return go; });
  });
  ai_.answer(200, reply(kCards));
  aigen_items(app_, kAigenCards, "", kMaterial, 5, "");
  take_toasts();
  ASSERT_TRUE(wait_until([&] { return ai_.requests().size() == 1; }));
  // Kind and name differ from those of the first request, so a refusal that overwrote its state
  // would show below.
  aigen_items(app_, kAigenQuestions, "b1", kMaterial, 5, "Other");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: The AI is still working on the last request."});
  EXPECT_EQ(st().kind, kAigenCards);
  EXPECT_EQ(st().new_name, "");
  aigen_item_result(st(), app_);  // not ready: nothing happens
  EXPECT_TRUE(aigen_busy(st()));
  {
    // go is set under the lock, so the waiting side can't miss the change between its check and
    // its sleep.
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  cv.notify_all();
  settle();
  // The refused request was not put off until later: the service has seen one in all.
  EXPECT_EQ(ai_.requests().size(), 1u);
  EXPECT_TRUE(st().review_open);
  EXPECT_EQ(st().cards.size(), 2u);
}

TEST_F(Generator, FailedAndUnusableRepliesSayWhyAndOpenNoReview) {
  struct Case {
    int status;
    std::string body;
    int32_t kind;
    std::string toast;  // its start
  };
  // The steps fail in turn: the request itself, finding a list, and finding usable items in it.
  // The last case answers a request for questions with a good list of cards.
  const std::vector<Case> cases = {
      {500, "{}", kAigenCards, "error: AI request failed: "},
      {200, reply("Sorry, I can't."), kAigenCards, "error: The AI reply didn't contain a JSON list."},
      {200, reply(R"([{"front": "only a front"}])"), kAigenCards, "error: The AI reply had no usable cards."},
      {200, reply(kCards), kAigenQuestions, "error: The AI reply had no usable questions."},
  };
  // Answers are used in the order they are queued, one for each request.
  for (const Case& c : cases) ai_.answer(c.status, c.body);
  for (const Case& c : cases) {
    aigen_items(app_, c.kind, "", kMaterial, 5, "");
    // Drops the "Asking the AI..." toast, so the single one left after settle must tell of the
    // failure.
    take_toasts();
    settle();
    const std::vector<std::string> toasts = take_toasts();
    ASSERT_EQ(toasts.size(), 1u) << c.toast;
    EXPECT_EQ(toasts[0].substr(0, c.toast.size()), c.toast);
    if (c.status != 200) {
      EXPECT_GT(toasts[0].size(), c.toast.size());  // the client's sentence
    }
    EXPECT_FALSE(st().review_open) << c.toast;
    EXPECT_TRUE(st().keep.empty());
  }
  EXPECT_EQ(store_count(app_.store, "decks"), 0);
}

TEST_F(Generator, WithNoTargetTheCardsGoIntoADatedNewDeck) {
  ai_.answer(200, reply(kCards));
  // No deck has the id "gone", so this counts as no target, and with an empty name the new deck is
  // named after the day.
  aigen_items(app_, kAigenCards, "gone", kMaterial, 5, "");
  settle();
  const std::string name = "AI deck " + day_to_text(app_.today);
  EXPECT_EQ(aigen_target_label(st(), app_), "new deck \"" + name + "\"");
  // keep runs parallel to cards, so this leaves the second card out.
  st().keep[1] = 0;
  EXPECT_EQ(aigen_add_kept(st(), app_), "Added 1 cards");
  const auto decks = store_list(app_.store, "decks");
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(json_get_string(*decks[0], "name"), name);
  const auto cards = store_list(app_.store, "cards");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(json_get_string(*cards[0], "front"), "Powerhouse of the cell?");
}

TEST_F(Generator, CardsAlreadyInTheDeckAreCountedApart) {
  const std::string deck = json_get_string(deck_create(app_.store, "Biology", ""), "id");
  // The deck holds Q2 and Q4 and the reply brings Q1 to Q5, so 5 - 2 = 3 are added and the store
  // ends with 2 + 3 = 5 cards. As the deck exists, the name "ignored" has no effect.
  deck_add_basic_note(app_.store, deck, "Q2", "A2", app_.today);
  deck_add_basic_note(app_.store, deck, "Q4", "A4", app_.today);
  std::string list = "[";
  for (int i = 1; i <= 5; ++i)
    list += std::string(i > 1 ? "," : "") + R"({"front":"Q)" + std::to_string(i) + R"(","back":"A)" +
            std::to_string(i) + "\"}";
  ai_.answer(200, reply(list + "]"));
  aigen_items(app_, kAigenCards, deck, kMaterial, 5, "ignored");
  settle();
  EXPECT_EQ(aigen_target_label(st(), app_), "Biology");
  EXPECT_EQ(aigen_add_kept(st(), app_), "Added 3 cards (2 were already in the deck)");
  EXPECT_EQ(store_count(app_.store, "decks"), 1);
  EXPECT_EQ(store_count(app_.store, "cards"), 5);
}

TEST_F(Generator, QuestionsGoIntoANewQuizOrTheChosenBank) {
  // The same answer is sent for all three requests below, which is why the second finds both its
  // questions in the bank.
  ai_.answer(200, reply(kQuestions));
  aigen_items(app_, kAigenQuestions, "", kMaterial, 5, "  Cell quiz ");
  settle();
  EXPECT_EQ(st().questions.size(), 2u);
  EXPECT_EQ(aigen_target_label(st(), app_), "new quiz \"Cell quiz\"");
  EXPECT_EQ(aigen_add_kept(st(), app_), "Added 2 questions");
  const auto banks = store_list(app_.store, "banks");
  ASSERT_EQ(banks.size(), 1u);
  EXPECT_EQ(json_get_string(*banks[0], "name"), "Cell quiz");
  const std::string bank = json_get_string(*banks[0], "id");
  EXPECT_EQ(records_bank_question_count(app_.store, bank), 2);

  // Again into that bank: both are there already.
  aigen_items(app_, kAigenQuestions, bank, kMaterial, 5, "");
  settle();
  // The label is now the bank's stored name without "new quiz", since nothing will be created: the
  // count of banks stays 1.
  EXPECT_EQ(aigen_target_label(st(), app_), "Cell quiz");
  EXPECT_EQ(aigen_add_kept(st(), app_), "Added 0 questions (2 were already in the quiz)");
  EXPECT_EQ(store_count(app_.store, "banks"), 1);

  // A bank with no name chosen is dated.
  aigen_items(app_, kAigenQuestions, "", kMaterial, 5, "");
  settle();
  EXPECT_EQ(aigen_target_label(st(), app_), "new quiz \"AI quiz " + day_to_text(app_.today) + "\"");
}

}  // namespace
