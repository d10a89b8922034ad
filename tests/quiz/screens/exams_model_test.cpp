// The exams page's model: the "Set an exam" fields and body, the requests
// that start (or don't), the replies, the results card's rows as owner and
// as taker, and starting a taken exam on the run store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"
#include "quiz/screens/exams_model.h"
#include "quiz/screens/quiz_run.h"

#include "net/http_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/scoped_tz.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the model against a real local server that knows only "create" and "take". A request for
// another path, such as the list of exams, still gets an HTTP error as its answer, which is enough
// for tests that only need the request to end.
class ExamsModelTest : public QuizScreenFixture {
 protected:
  ScopedEnv env_;  // no proxy between the client and the server
  httplib::Server server_;
  std::unique_ptr<ServerRunner> runner_;
  std::mutex mutex_;
  // Written by the handler while the test thread runs, so it is read under mutex_.
  json created_;  // the last "exams/create" body

  void SetUp() override {
    QuizScreenFixture::SetUp();
    server_.Post("/api/exams/create", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      created_ = json_parse_safe(req.body);
      res.set_content(R"({"code":"ABC","questions":2})", "application/json");
    });
    server_.Post("/api/exams/take", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"code":"ABC","title":"T","questions":[]})", "application/json");
    });
    runner_ = std::make_unique<ServerRunner>(server_);
  }
  void TearDown() override {
    // runner_ is declared before mutex_ and created_, which the handler uses, so it has to go
    // before the destructor takes those away.
    runner_.reset();
    QuizScreenFixture::TearDown();
  }
  // Left out of SetUp so that a test can first see what happens with no connection.
  void connect() {
    app_.settings.server_url = runner_->base();
    app_.settings.token = "tok";
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  // Polls the tag until its reply came (10 s at most).
  ServerReply wait_for(const char* tag) {
    // Stays at its defaults if the time runs out; the expectation below then fails and names the
    // tag.
    ServerReply reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < until) {
      // The poll is made inside a frame, as a page would make it, and the short sleep between
      // tries keeps the loop from spinning.
      frame([&] { got = quizui_server_poll(app_, st_, tag, reply); });
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(got) << tag;
    return reply;
  }
  // A request of another page holding the slot in this frame.
  void hold_slot(std::promise<ServerReply>& promise) {
    // The future stays valid but unanswered for as long as the caller keeps the promise, so the
    // slot counts as taken.
    st_.request = promise.get_future();
    st_.request_tag = "other";
    // Marks the request as polled in this very frame, so the call under test belongs in the same
    // frame.
    st_.request_polled_frame = ImGui::GetFrameCount();
  }
  void free_slot() {
    st_.request = std::future<ServerReply>();
    st_.request_tag.clear();
  }
  // Gives the questions ids such as "b1-0" and stems "Q0", "Q1" and so on, so that a test can tell
  // which ones were sent.
  void bank_of(const std::string& id, const std::string& name, int n) {
    put(app_.store, "banks", id, {{"name", name}});
    for (int i = 0; i < n; ++i)
      put(app_.store, "questions", id + "-" + std::to_string(i),
          {{"bank_id", id}, {"type", "mcq"}, {"stem", "Q" + std::to_string(i)}, {"options", {"a", "b"}}, {"answer", 1}});
  }
};

ServerReply ok(json data) { return ServerReply{true, std::move(data), ""}; }
ServerReply failed() { return ServerReply{false, json(), "No."}; }

TEST(ExamsFields, KeptInRange) {
  struct Case {
    int32_t count, available, minutes, attempts, show, days;
    int32_t want_count, want_minutes, want_attempts, want_show, want_days;
  };
  // The count is held between 1 and what is available, the minutes between 0 and 1440, the
  // attempts between 0 and 100, the answer setting between 0 and 2 and the days between 0 and 365.
  // The first row goes over each upper limit except the count's, the second goes under the lower
  // ones, and the third has only its count cut, from 9 to 5.
  const Case cases[] = {
      {0, 5, 2000, 150, 7, 400, 1, 1440, 100, 2, 365},
      {-3, 5, -5, -1, -1, -2, 1, 0, 0, 0, 0},
      {9, 5, 30, 3, 1, 2, 5, 30, 3, 1, 2},
      {3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // nothing available: still 1
  };
  for (const Case& c : cases) {
    QuizScreenState st;
    st.exam_count = c.count;
    st.exam_minutes = c.minutes;
    st.exam_attempts = c.attempts;
    st.exam_show_answers = c.show;
    st.exam_close_days = c.days;
    exams_clamp_fields(st, c.available);
    EXPECT_EQ(st.exam_count, c.want_count) << c.count << " of " << c.available;
    EXPECT_EQ(st.exam_minutes, c.want_minutes);
    EXPECT_EQ(st.exam_attempts, c.want_attempts);
    EXPECT_EQ(st.exam_show_answers, c.want_show);
    EXPECT_EQ(st.exam_close_days, c.want_days);
  }
}

TEST(ExamsFields, CreateBody) {
  const int64_t now = 1'760'000'000'000;
  // No days means no closing time, sent as 0 rather than as the present moment.
  EXPECT_EQ(exams_closes(0, now), 0);
  // Two days of 86,400,000 ms each.
  EXPECT_EQ(exams_closes(2, now), now + 172'800'000);
  // A year in milliseconds is 31,536,000,000, too much for 32 bits, so the sum has to be done in
  // 64.
  EXPECT_EQ(exams_closes(365, now), now + 365LL * 86'400'000);

  QuizScreenState st;
  // A title of blanks counts as none, and the quiz's name is sent in its place.
  st.exam_title = "   ";
  st.exam_minutes = 30;
  st.exam_attempts = 2;
  st.exam_show_answers = 1;
  st.exam_close_days = 2;
  MarkingOptions m;
  m.negative = 0.25;
  const json package = {{"format", "x"}};
  // The setting 1 goes out as the word "after_close", and the two days as a moment counted from
  // `now`.
  const json body = exams_create_body(st, "Physio", m, package, now);
  EXPECT_EQ(body, (json{{"title", "Physio"}, {"minutes", 30}, {"max_attempts", 2}, {"show_answers", "after_close"},
                        {"closes", now + 172'800'000}, {"marking", marking_to_json(m)}, {"shuffle", true},
                        {"package", package}}));
  st.exam_title = "  Final ";
  st.exam_close_days = 0;
  const json titled = exams_create_body(st, "Physio", m, package, now);
  EXPECT_EQ(titled["title"], "Final");
  // Zero days must reach the server as 0 even though `now` isn't 0.
  EXPECT_EQ(titled["closes"], 0);
  EXPECT_STREQ(exams_show_label(0), "Right after handing in");
  EXPECT_STREQ(exams_show_value(2), "never");
}

TEST_F(ExamsModelTest, SetItKeepsTheFormUntilTheRequestStarts) {
  bank_of("b1", "Physio", 3);
  st_.exam_form_open = true;
  st_.exam_count = 2;
  st_.exam_title = "";
  // Gives the body a closing time that can be checked against the clock below.
  st_.exam_close_days = 2;

  // Not connected: nothing sent, the form stays.
  frame([&] { EXPECT_FALSE(exams_set_it(app_, st_, "b1")); });
  EXPECT_TRUE(st_.exam_form_open);

  // Another request running: the same.
  connect();
  std::promise<ServerReply> other;
  frame([&] {
    // Held in the same frame as the call, so the slot counts as in use when exams_set_it looks at
    // it.
    hold_slot(other);
    EXPECT_FALSE(exams_set_it(app_, st_, "b1"));
  });
  // The form closes only once a request is under way; closing it earlier would lose what was
  // filled in.
  EXPECT_TRUE(st_.exam_form_open);
  free_slot();

  // exams_set_it reads the clock itself, so the closing time can only be held between this moment
  // plus two days and the later one plus two days.
  const int64_t before = time_now_ms();
  frame([&] { EXPECT_TRUE(exams_set_it(app_, st_, "b1")); });
  EXPECT_FALSE(st_.exam_form_open);
  const ServerReply reply = wait_for("create");
  ASSERT_TRUE(reply.ok) << reply.error;
  // The handler writes created_ under this lock, and the checks below read it in several steps.
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(created_["title"], "Physio");
  EXPECT_EQ(created_["shuffle"], true);
  const int64_t closes = json_get_int64(created_, "closes", 0);
  EXPECT_GE(closes, before + 172'800'000);
  EXPECT_LE(closes, time_now_ms() + 172'800'000);
  ASSERT_TRUE(created_["package"].is_object());
  EXPECT_NE(json_dump(created_["package"], -1).find("Q"), std::string::npos);
  // Two of the three questions.
  size_t stems = 0;
  // The quotes are part of the search, so a stem is matched as a whole JSON string. The test
  // counts the stems instead of naming them, as it doesn't lay down which two are picked.
  for (const char* s : {"\"Q0\"", "\"Q1\"", "\"Q2\""})
    if (json_dump(created_["package"], -1).find(s) != std::string::npos) ++stems;
  EXPECT_EQ(stems, 2u);
}

// The count field never goes below 1, even with no questions, so the empty quiz has to be caught
// apart from it.
TEST_F(ExamsModelTest, SetItWithNothingAvailableSendsNothing) {
  connect();
  put(app_.store, "banks", "empty", {{"name", "Empty"}});
  st_.exam_form_open = true;
  frame([&] { EXPECT_FALSE(exams_set_it(app_, st_, "empty")); });
  EXPECT_TRUE(st_.exam_form_open);
  EXPECT_FALSE(st_.request.valid());
}

TEST_F(ExamsModelTest, PendingCodeOnlyWhenTheRequestStarted) {
  connect();
  // Stands for an action already pending; a code that is refused, or can't be asked yet, must not
  // wipe it.
  st_.pending_action = json{{"group", "g"}, {"key", "k"}};
  const json before = st_.pending_action;
  frame([&] {
    EXPECT_FALSE(exams_ask(app_, st_, "   ", true));  // blank: nothing
  });
  EXPECT_EQ(st_.pending_action, before);
  std::promise<ServerReply> other;
  frame([&] {
    hold_slot(other);
    EXPECT_FALSE(exams_ask(app_, st_, "ABC", true));
  });
  EXPECT_EQ(st_.pending_action, before);
  free_slot();
  frame([&] { EXPECT_TRUE(exams_ask(app_, st_, " ABC ", true)); });
  // The code is trimmed and the whole object replaced, so "group" and "key" are gone.
  EXPECT_EQ(st_.pending_action, (json{{"code", "ABC"}}));
  const ServerReply reply = wait_for("take");
  ASSERT_TRUE(reply.ok);
  // The return value is true for a taken exam; the replies to create and delete, and a failed
  // take, give false in the tests below.
  EXPECT_TRUE(exams_apply_reply(app_, st_, "take", reply));
  EXPECT_EQ(st_.exam_taken["title"], "T");
}

TEST_F(ExamsModelTest, RunningOnlyForThePagesOwnTags) {
  struct Case {
    const char* tag;
    bool running;
  };
  // The last three tags are not this page's, so a request under them must not show the page as
  // busy.
  for (const Case& c : {Case{"create", true}, {"mine", true}, {"results", true}, {"close", true}, {"delete", true},
                        {"take", true}, {"list", false}, {"submit", false}, {"", false}}) {
    std::promise<ServerReply> other;
    st_.request = other.get_future();
    st_.request_tag = c.tag;
    EXPECT_EQ(exams_request_running(st_), c.running) << c.tag;
    free_slot();
    st_.request_tag = c.tag;
    // The tag can outlast its request, so the tag alone proves nothing; a valid future is needed
    // as well.
    EXPECT_FALSE(exams_request_running(st_)) << c.tag << " with nothing in flight";
  }
}

TEST_F(ExamsModelTest, Replies) {
  // Needed although the replies are made by hand: an OK "create" or "delete" sends a real request
  // for the list.
  connect();
  frame([&] { EXPECT_FALSE(exams_apply_reply(app_, st_, "create", ok({{"code", "ABC"}, {"questions", 5}}))); });
  EXPECT_EQ(toasts(), Strings{"Exam set. Its code is ABC (5 questions)."});
  EXPECT_EQ(st_.exams_mine, json::array());
  EXPECT_EQ(st_.request_tag, "mine");  // the list is fetched again
  // The server has no such path, but its answer frees the slot, which the delete below needs.
  wait_for("mine");

  exams_apply_reply(app_, st_, "mine", ok(json::object()));
  // An answer without "exams" is read as an empty list, not as a failure.
  EXPECT_EQ(st_.exams_mine, json::array());
  exams_apply_reply(app_, st_, "mine", ok({{"exams", {{{"code", "ABC"}}}}}));
  EXPECT_EQ(st_.exams_mine.size(), 1u);
  exams_apply_reply(app_, st_, "mine", failed());  // a failure keeps the list
  EXPECT_EQ(st_.exams_mine.size(), 1u);

  // The results reply carries no code here, so the one that was asked for is filled in from the
  // pending action.
  st_.pending_action = {{"code", "ABC"}};
  exams_apply_reply(app_, st_, "results", ok({{"title", "T"}, {"attempts", json::array()}}));
  EXPECT_EQ(st_.exam_results["code"], "ABC");
  EXPECT_EQ(exams_results_heading(st_.exam_results), "T  -  ABC");

  // "Delete" leaves the card until the OK reply.
  frame([&] { EXPECT_TRUE(exams_delete(app_, st_)); });
  EXPECT_TRUE(st_.exam_results.is_object());
  EXPECT_FALSE(exams_apply_reply(app_, st_, "delete", failed()));
  // The card is also the only way to try again, so a failed delete must leave it.
  EXPECT_TRUE(st_.exam_results.is_object());
  // The failed reply was made by hand, so the real delete request still holds the slot; unless it
  // is dropped, the fetch of the list below couldn't start.
  free_slot();
  frame([&] { exams_apply_reply(app_, st_, "delete", ok(json::object())); });
  EXPECT_TRUE(st_.exam_results.is_null());
  EXPECT_EQ(st_.request_tag, "mine");
  wait_for("mine");

  // A failure leaves exam_taken null, so the page has no half-read exam to start.
  EXPECT_FALSE(exams_apply_reply(app_, st_, "take", failed()));
  EXPECT_TRUE(st_.exam_taken.is_null());
}

TEST(ExamsRows, RepliesReadIntoThePageState) {
  struct Case {
    const char* name;
    json data;
    json mine, results, taken;
  };
  // One reply is read in three ways. The list takes "exams" only if it is an array and is
  // otherwise empty; the results take the whole object and write the asked code into it; a taken
  // exam is the object as it came. Anything that isn't an object counts as an empty one.
  const Case cases[] = {
      {"lists", {{"exams", {{{"code", "A"}}}}, {"title", "T"}}, {{{"code", "A"}}},
       {{"exams", {{{"code", "A"}}}}, {"title", "T"}, {"code", "ABC"}},
       {{"exams", {{{"code", "A"}}}}, {"title", "T"}}},
      {"no exams", json::object(), json::array(), {{"code", "ABC"}}, json::object()},
      {"exams not a list", {{"exams", "x"}}, json::array(), {{"exams", "x"}, {"code", "ABC"}}, {{"exams", "x"}}},
      {"not an object", json::array({1, 2}), json::array(), {{"code", "ABC"}}, json::object()},
      {"null", json(), json::array(), {{"code", "ABC"}}, json::object()},
      // The code asked for wins over one the reply carries.
      {"own code", {{"code", "ZZZ"}}, json::array(), {{"code", "ABC"}}, {{"code", "ZZZ"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exams_mine_from_reply(c.data), c.mine) << c.name;
    EXPECT_EQ(exams_results_from_reply(c.data, "ABC"), c.results) << c.name;
    EXPECT_EQ(exams_taken_from_reply(c.data), c.taken) << c.name;
  }
}

TEST(ExamsRows, ResultsViewAsOwnerAndAsTaker) {
  const json attempts = {{{"user", "bo"}, {"pct", 80}, {"items", {{{"correct", true}, {"answer", "a"}}}}}};
  // The presence of "questions" is what makes this the owner's view; the reply has no other sign
  // of it.
  const ExamResultsView owner =
      exams_results_view({{"title", "T"}, {"code", "C"}, {"closed", true}, {"attempts", attempts},
                          {"questions", {{{"p", 0.2}, {"stem", "S"}}}}});
  EXPECT_EQ(owner.heading, "T  -  C");
  // Without "average" the line is left empty, though there is an attempt.
  EXPECT_EQ(owner.average, "");
  EXPECT_TRUE(owner.has_attempts);
  EXPECT_EQ(owner.attempts.size(), 1u);
  EXPECT_TRUE(owner.owner);
  EXPECT_TRUE(owner.closed);
  EXPECT_EQ(owner.stats.size(), 1u);
  // The attempt does carry items, but they are shown to a taker only.
  EXPECT_TRUE(owner.items.empty());

  const ExamResultsView taker = exams_results_view({{"average", 80}, {"attempts", attempts}});
  EXPECT_EQ(taker.average, "1 attempts, average 80%");
  EXPECT_FALSE(taker.owner);
  EXPECT_FALSE(taker.closed);
  ASSERT_EQ(taker.items.size(), 1u);
  EXPECT_EQ(taker.items[0].text, "a");

  // Text in place of a list counts as no attempts at all, so the page has nothing to loop over.
  const ExamResultsView bare = exams_results_view({{"attempts", "x"}});
  EXPECT_FALSE(bare.has_attempts);
  EXPECT_TRUE(bare.attempts.empty());
}

TEST(ExamsRows, MineList) {
  // Null is the state before any reply, so it has to count as empty like the other two.
  for (const json& empty : {json(), json::object(), json::array()}) EXPECT_TRUE(exams_mine_empty(empty));
  EXPECT_FALSE(exams_mine_empty(json::array({json::object()})));
  EXPECT_EQ(exams_mine_line({{"title", "Final"}, {"code", "ABC"}, {"attempts", 3}, {"closed", true}}),
            "Final  (ABC, 3 attempts, closed)");
  // Without "attempts" the count reads 0, and without "closed" the word is left out.
  EXPECT_EQ(exams_mine_line({{"title", "Final"}, {"code", "ABC"}}), "Final  (ABC, 0 attempts)");
}

TEST(ExamsRows, AttemptsOnTheLocalDay) {
  // The sign in a TZ value is the reverse of the usual one: -13 means ahead of UTC, so 23:30 there
  // is 12:30 on the next day here.
  ScopedTz tz("XXX-13");  // 13 hours east of UTC
  // 2026-01-01 23:30 UTC is already 2 January there.
  const int64_t at = 1'767'310'200'000;
  const json results = {{"title", "T"},
                        {"average", 66.6},
                        {"attempts",
                         {{{"user", "bo"}, {"pct", 79.6}, {"correct", 4}, {"total", 5}, {"ms", 179'999}, {"at", at}},
                          {{"user", "cy"}, {"late", true}, {"at", 0}}}}};
  // The average is rounded, 66.6 to 67, and the count comes from the attempts in the list.
  EXPECT_EQ(exams_results_average(results), "2 attempts, average 67%");
  // No attempts gives no line, rather than an average of nothing.
  EXPECT_EQ(exams_results_average({{"attempts", json::array()}}), "");
  const std::vector<ExamAttemptRow> rows = exams_attempt_rows(results);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].user, "bo");
  EXPECT_EQ(rows[0].pct, "80%");
  // 179,999 ms is one short of three minutes and still shows 2: minutes are cut, while the 79.6
  // above is rounded to 80%.
  EXPECT_EQ(rows[0].detail, "4/5, 2 min");
  EXPECT_EQ(rows[0].day, "2026-01-02");
  EXPECT_FALSE(rows[0].late);
  EXPECT_EQ(rows[1].pct, "0%");
  EXPECT_EQ(rows[1].detail, "0/0, 0 min");
  // A time of 0 means none is known, so a dash stands where 1970 would otherwise show; "late" is
  // added after the day.
  EXPECT_EQ(rows[1].day, "-, late");
  EXPECT_TRUE(rows[1].late);
}

TEST(ExamsRows, OwnerSeesTheFifteenHardestAndNoItems) {
  json stats = json::array();
  // p 0.95, 0.90, ... 0.05 and 0 (twenty), backwards, and one without "p".
  for (int i = 19; i >= 0; --i) stats.push_back({{"p", i * 0.05}, {"stem", "S" + std::to_string(i)}});
  // Makes 21 rows in all, so the cut to 15 leaves out six, this one among them.
  stats.push_back({{"stem", "no p"}});
  const json items = {{{"correct", true}, {"answer", "a"}}};
  const json results = {{"attempts", {{{"user", "bo"}, {"items", items}}}}, {"questions", stats}};
  ASSERT_TRUE(exams_owner_view(results));
  const std::vector<ExamStatRow> rows = exams_stat_rows(results);
  ASSERT_EQ(rows.size(), 15u);
  // Sorted by rising "p", the share that got it right, so the hardest come first: S0 at 0 down to
  // S14 at 0.70, though they went in backwards.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].stem, "S" + std::to_string(i));
  // Padded to a width of three digits, so the numbers line up in a column.
  EXPECT_EQ(rows[0].pct, "  0%");
  EXPECT_EQ(rows[7].pct, " 35%");
  EXPECT_TRUE(rows[7].hard);
  // 0.35 is marked and 0.40 isn't, so the limit itself doesn't count as hard.
  EXPECT_FALSE(rows[8].hard);  // 0.40
  // The attempt has items, but with "questions" present the owner's view wins.
  EXPECT_TRUE(exams_item_rows(results).empty());

  // A missing "p" shows 0% but sorts as 1, and isn't marked hard.
  const json two = {{"questions",
                     {{{"stem", "none"}},
                      {{"p", 0.5}, {"stem", std::string(200, 'x')}, {"discrimination", 0.05}},
                      {{"p", 0.9}, {"stem", "easy"}, {"discrimination", 0.5}}}}};
  const std::vector<ExamStatRow> r2 = exams_stat_rows(two);
  ASSERT_EQ(r2.size(), 3u);
  // The order is 0.5, 0.9 and then the one without "p", which went in first.
  EXPECT_EQ(r2[0].pct, " 50%");
  EXPECT_TRUE(r2[0].low_discrimination);
  // The stem of 200 letters is cut to fit the row.
  EXPECT_LE(r2[0].stem.size(), 123u);
  EXPECT_EQ(r2.back().pct, "  0%");
  EXPECT_FALSE(r2.back().hard);
  // A missing discrimination isn't read as 0, which would have marked it as low like the 0.05
  // above.
  EXPECT_FALSE(r2.back().low_discrimination);
}

TEST(ExamsRows, TakerSeesTheirItems) {
  const json results = {
      {"attempts",
       {{{"user", "bo"},
         {"items",
          {{{"correct", true}, {"answer", "Aorta"}, {"explanation", ""}},
           {{"correct", false}, {"answer", "Vein"}, {"explanation", "Arteries\ncarry blood away"}}}}},
        {{"user", "bo"}}}}};
  EXPECT_FALSE(exams_owner_view(results));
  EXPECT_TRUE(exams_stat_rows(results).empty());
  const std::vector<ExamItemRow> rows = exams_item_rows(results);
  // Both rows come from the first attempt; the second has no items and adds none, though it still
  // counts among the attempts below.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].correct);
  EXPECT_EQ(rows[0].text, "Aorta");
  EXPECT_FALSE(rows[1].correct);
  // The explanation is joined on after a dash with its line break turned into a blank, so the row
  // stays on one line. Where it is empty, as for "Aorta", the dash is left out too.
  EXPECT_EQ(rows[1].text, "Vein  - Arteries carry blood away");
  EXPECT_EQ(exams_attempt_rows(results).size(), 2u);
}

TEST(ExamsStart, Message) {
  const std::string plain = "Start now? The clock is already running on the server.";
  const std::string warned =
      plain + " Wrong answers lose marks - leave a question blank if you'd only be guessing.";
  // Null and an object without "marking" must both be accepted; the warning needs a penalty above
  // 0.
  EXPECT_EQ(exams_start_message(json()), plain);
  EXPECT_EQ(exams_start_message(json::object()), plain);
  EXPECT_EQ(exams_start_message({{"marking", {{"negative", 0}}}}), plain);
  EXPECT_EQ(exams_start_message({{"marking", {{"negative", 0.25}}}}), warned);
}

// An exam as a taker receives it, with no answers in the questions. It covers what the loader has
// to treat differently: q1 and q2 share a case text, q3 has two blanks and a case of its own, and
// q4 has no case.
json taken_exam() {
  return {{"code", "ABC"},
          {"title", "Final"},
          {"seconds_left", 90},
          {"marking", {{"negative", 0.25}, {"partial", false}}},
          {"questions",
           {{{"id", "q1"}, {"type", "mcq"}, {"stem", "A"}, {"options", {"x", "y"}}, {"case", "Case one"}},
            {{"id", "q2"}, {"type", "multi"}, {"stem", "B"}, {"options", {"x", "y"}}, {"case", "Case one"}},
            {{"id", "q3"}, {"type", "fill"}, {"stem", "C ___ ___"}, {"blanks", 2}, {"case", "Case two"}},
            {{"id", "q4"}, {"type", "short"}, {"stem", "D"}}}}};
}

TEST(ExamsStart, TakenExamIntoTheStore) {
  Store store;
  const QuizOptions o = exams_taken_to_store(taken_exam(), store);
  EXPECT_EQ(o.question_ids, (Strings{"q1", "q2", "q3", "q4"}));
  // The order from the server is kept, so the questions aren't mixed again here.
  EXPECT_FALSE(o.shuffle);
  EXPECT_TRUE(o.exam);  // nothing checked against the placeholders before the server marks it
  // The seconds left on the server's clock become the limit, so a late start doesn't gain time.
  EXPECT_EQ(o.time_limit, 90);
  EXPECT_EQ(o.title, "Final");
  EXPECT_DOUBLE_EQ(o.marking.negative, 0.25);
  EXPECT_FALSE(o.marking.partial);

  // One case record per distinct case text.
  EXPECT_EQ(store_count(store, "cases"), 2);
  const json* q1 = store_get(store, "questions", "q1");
  const json* q2 = store_get(store, "questions", "q2");
  const json* q3 = store_get(store, "questions", "q3");
  const json* q4 = store_get(store, "questions", "q4");
  // The pointers are used straight away below, so a missing record has to end the test here.
  ASSERT_TRUE(q1 && q2 && q3 && q4);
  for (const json* q : {q1, q2, q3, q4}) EXPECT_EQ((*q)["bank_id"], "exam");
  const std::string case1 = json_get_string(*q1, "case_id");
  EXPECT_EQ(json_get_string(*q2, "case_id"), case1);
  ASSERT_NE(store_get(store, "cases", case1), nullptr);
  EXPECT_EQ((*store_get(store, "cases", case1))["text"], "Case one");
  // Another case text must lead to another record, or q3 would show the case of q1.
  EXPECT_NE(json_get_string(*q3, "case_id"), case1);
  EXPECT_EQ(json_get_string(*q4, "case_id"), "");

  // Placeholders where the item carries no answer.
  EXPECT_EQ(question_from_json(*q2).answers, (std::vector<int32_t>{0}));
  // "blanks" was only the number 2 in the reply; it becomes one "?" for each gap, so the question
  // has the right number of fields.
  EXPECT_EQ(question_from_json(*q3).blanks, (std::vector<std::vector<std::string>>{{"?"}, {"?"}}));
  EXPECT_EQ(question_from_json(*q4).model, "?");

  // No limit without a positive "seconds_left"; a second exam empties the store.
  for (const json& seconds : {json(), json(-5), json(0)}) {
    json small = {{"questions", {{{"id", "z"}, {"type", "tf"}, {"stem", "Z"}}}}};
    // The null case stands for a reply with no such field, so nothing is written for it.
    if (!seconds.is_null()) small["seconds_left"] = seconds;
    EXPECT_EQ(exams_taken_to_store(small, store).time_limit, 0);
    // The store is emptied before each load, so nothing of an earlier exam can turn up in the next
    // run.
    EXPECT_EQ(store_get(store, "questions", "q1"), nullptr);
    EXPECT_EQ(store_count(store, "cases"), 0);
  }
}

TEST_F(ExamsModelTest, StartRunsUnderTheTypedCode) {
  st_.exam_taken = json{{"questions", json::array()}};
  // An exam with no questions is refused before any run state is set, which the flag below
  // confirms.
  EXPECT_FALSE(exams_start(app_, st_));
  EXPECT_EQ(toasts(), Strings{"error: That exam has no questions."});
  EXPECT_FALSE(st_.run_server_exam);

  json taken = taken_exam();
  // Without a code in the reply, the run has to fall back on the one typed, which is kept in the
  // pending action.
  taken.erase("code");
  st_.exam_taken = taken;
  st_.pending_action = {{"code", "XYZ"}};
  ASSERT_TRUE(exams_start(app_, st_));
  EXPECT_TRUE(st_.run_server_exam);
  EXPECT_EQ(st_.run_exam_code, "XYZ");
  EXPECT_EQ(st_.run_title, "Final");
  EXPECT_EQ(st_.page, kQuizRun);
  // All four kinds of question get into the run, including those that hold only placeholder
  // answers.
  EXPECT_EQ(st_.run_session.items.size(), 4u);
  // The exam never reaches the student's own banks.
  EXPECT_EQ(store_get(app_.store, "questions", "q1"), nullptr);
}

}  // namespace
