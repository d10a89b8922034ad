// The study groups page drawn headless against a small server: what it sends
// for clicks, what it does with the replies (a blank name, a failed share, a
// copy that never started, the leaderboard), and the card shown before the
// student is connected.
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "quiz/banks.h"
#include "quiz/screens/groups_model.h"
#include "quiz/screens/quiz_run.h"
#include "ui/rtl_hooks.h"

#include "net/http_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

const char* kGroups = R"([{"id": "g1", "name": "Cell biology", "code": "K7Q2", "members": ["ana", "bo"],
  "banks": [{"key": "ana:b9", "title": "Mitosis", "questions": 2, "owner": "ana", "shared_at": 0}]}])";

class GroupsPageTest : public QuizScreenFixture {
 protected:
  ScopedEnv env_;  // no proxy between the client and the server
  httplib::Server server_;
  std::unique_ptr<ServerRunner> runner_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> asked_;  // path and body of each request
  int share_status_ = 200;
  json package_;  // the "groups/bank" reply's package

  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    server_.Post(R"(/api/groups/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::string path = req.matches[1];
      asked_.emplace_back(path, json_parse_safe(req.body));
      json reply = json::object();
      if (path == "list") reply = {{"groups", json::parse(kGroups)}};
      if (path == "create") reply = {{"code", "K7Q2"}};
      if (path == "share") reply = {{"questions", 2}};
      if (path == "bank") reply = {{"package", package_}};
      if (path == "share" && share_status_ != 200) {
        res.status = share_status_;
        reply = {{"error", "Only members share."}};
      }
      res.set_content(reply.dump(), "application/json");
    });
    runner_ = std::make_unique<ServerRunner>(server_);
    app_.settings.server_url = runner_->base();
    app_.settings.token = "tok";
    st_.page = kQuizGroups;
  }
  void TearDown() override {
    // Let a request still out end before its server does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (st_.request.valid() && st_.request.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
    }
    runner_.reset();
    QuizScreenFixture::TearDown();
  }
  void draw() {
    frame([&] { groups_page(app_, st_); }, 900);
  }
  // Frames until the slot is free again (10 s at most).
  void settle() {
    EXPECT_TRUE(quiz_settle_request(st_, [&] { draw(); }));
    draw();
  }
  void click(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
  bool shows(const std::string& text) {
    rtl_find_text(text);
    draw();
    return rtl_found_text(nullptr);
  }
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& a : asked_) out.push_back(a.first);
    return out;
  }
  json last_body() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_.empty() ? json() : asked_.back().second;
  }
  // The list asked for on opening, and its reply taken.
  void open_with_list() {
    settle();
    ASSERT_EQ(paths(), Strings{"list"});
    ASSERT_EQ(st_.groups_view.cards.size(), 1u);
  }
  // A group's button on the pending card (the group card's heading, drawn
  // later, has the same text).
  void press_pending_group(const char* id, const char* name) {
    ImGuiWindow* card = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::strstr(w->Name, "/pending_")) card = w;
    ASSERT_NE(card, nullptr);
    ImGui::ActivateItemByID(ImHashStr(name, 0, ImHashStr(id, 0, card->ID)));
    draw();
    draw();
  }
  // A reply of the tag, ready in the slot as if its request had run.
  void inject(const char* tag, ServerReply reply) {
    std::promise<ServerReply> p;
    p.set_value(std::move(reply));
    st_.request = p.get_future();
    st_.request_tag = tag;
    st_.request_polled_frame = ImGui::GetFrameCount();
  }
};

TEST_F(GroupsPageTest, BlankNameSendsNothingAndKeepsTheField) {
  open_with_list();
  st_.new_group_name = "   ";
  click("Create");
  EXPECT_FALSE(st_.request.valid());
  EXPECT_EQ(st_.new_group_name, "   ");
  EXPECT_EQ(paths(), Strings{"list"});

  st_.new_group_name = " Cell biology ";
  click("Create");
  EXPECT_EQ(st_.new_group_name, "");  // emptied once the request started
  settle();
  settle();  // the list is fetched again after the reply
  EXPECT_EQ(paths(), (Strings{"list", "create", "list"}));
  EXPECT_EQ(take_toasts(), Strings{"Made it. Its code is K7Q2 - give it to the people you want in."});
}

TEST_F(GroupsPageTest, FailedShareKeepsThePendingCard) {
  put(app_.store, "banks", "b1", {{"name", "Mitosis"}});
  st_.share_bank_id = "b1";
  open_with_list();
  share_status_ = 403;
  press_pending_group("g1", "Cell biology");
  settle();
  {
    const json body = last_body();
    EXPECT_EQ(json_get_string(body, "group"), "g1");
    EXPECT_EQ(json_get_string(body, "bank"), "b1");
    EXPECT_EQ(json_get_string(body, "title"), "Mitosis");
    EXPECT_TRUE(body.contains("package"));
  }
  EXPECT_EQ(take_toasts(), Strings{"error: Only members share."});
  EXPECT_EQ(st_.share_bank_id, "b1");
  EXPECT_TRUE(shows("Share \"Mitosis\" with which group?"));

  share_status_ = 200;
  settle();  // the list again
  press_pending_group("g1", "Cell biology");
  settle();
  EXPECT_EQ(take_toasts(), Strings{"Shared 2 questions. Sharing it again later updates it."});
  EXPECT_EQ(st_.share_bank_id, "");
  EXPECT_FALSE(shows("Share \"Mitosis\" with which group?"));
}

TEST_F(GroupsPageTest, CopyLinksOnlyWhatItsOwnRequestSent) {
  Store source;
  put(source, "banks", "b9", {{"name", "Mitosis"}});
  put(source, "questions", "q1",
      {{"bank_id", "b9"}, {"type", "mcq"}, {"stem", "Prophase first?"}, {"options", {"yes", "no"}}, {"answer", 0}});
  package_ = groups_share_package(source, "b9");
  open_with_list();
  const size_t banks_before = quiz_bank_list(app_.store).size();

  // A copy reply when no copy was started here: nothing is made or linked.
  inject("copy", ServerReply{true, json{{"package", package_}}, ""});
  draw();
  EXPECT_FALSE(st_.request.valid());
  EXPECT_EQ(quiz_bank_list(app_.store).size(), banks_before);
  EXPECT_EQ(take_toasts(), Strings{});

  // Copy pressed while another page's request holds the slot: not sent, so
  // nothing is remembered for a reply.
  std::promise<ServerReply> held;
  st_.request = held.get_future();
  st_.request_tag = "other";
  st_.request_polled_frame = 1 << 30;  // its page polls it every frame
  click("Copy");
  EXPECT_TRUE(st_.groups_copy_sent.is_null());
  EXPECT_EQ(st_.request_tag, "other");
  st_.request = std::future<ServerReply>();
  st_.request_tag.clear();

  click("Copy");
  EXPECT_EQ(json_get_string(st_.groups_copy_sent, "title"), "Mitosis (ana)");
  settle();
  EXPECT_TRUE(st_.groups_copy_sent.is_null());
  const std::vector<json*> banks = quiz_bank_list(app_.store);
  ASSERT_EQ(banks.size(), banks_before + 1);
  const json* made = nullptr;
  for (const json* b : banks)
    if (json_get_string(*b, "name") == "Mitosis (ana)") made = b;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->value("group", json()), json({{"id", "g1"}, {"key", "ana:b9"}}));
  EXPECT_EQ(take_toasts().size(), 1u);
}

TEST_F(GroupsPageTest, LeaderboardOpensWithTheReplyAndClosesOnClose) {
  open_with_list();
  click("Leaderboard");
  EXPECT_EQ(json_get_string(last_body(), "key"), "");
  settle();
  EXPECT_EQ(st_.board_title, "Cell biology");
  EXPECT_TRUE(shows("No scores yet."));

  inject("board", ServerReply{true, json::parse(R"({"rows": [{"user": "bo", "best": 90, "average": 80.4},
      {"user": "ana", "correct": 3}]})"), ""});
  draw();
  EXPECT_TRUE(shows("best 90%, average 80%"));
  EXPECT_TRUE(shows("3 right of 0, average 0%"));
  click("Close");
  EXPECT_FALSE(shows("3 right of 0, average 0%"));
}

TEST_F(GroupsPageTest, LeaveAsksFirstThenSendsTheGroup) {
  open_with_list();
  click("Leave");
  EXPECT_EQ(paths(), Strings{"list"});
  EXPECT_TRUE(shows("Leave this group?"));
  click_drawn_text("Leave", [&] { draw(); }, 0, true);  // the confirmation's button, drawn last
  settle();
  EXPECT_EQ(paths(), (Strings{"list", "leave"}));
  EXPECT_EQ(last_body(), json({{"group", "g1"}}));
}

TEST_F(GroupsPageTest, NotConnectedShowsTheCardAndSendsNothing) {
  app_.settings.token = "";
  draw();
  draw();
  EXPECT_TRUE(shows("Connect to your server first"));
  EXPECT_TRUE(shows("Open Settings"));
  EXPECT_FALSE(shows("Create"));
  EXPECT_FALSE(st_.groups_requested);
  EXPECT_EQ(take_toasts(), Strings{});
  EXPECT_EQ(paths(), Strings{});
}

// Every text of the page, its pending card and the leaderboard has an Arabic
// entry; the groups' own names, titles and users stay as they are.
TEST_F(GroupsPageTest, EveryTextHasAnArabicEntry) {
  st_.pending_share = {{"bank", "b1"}, {"pct", 66.6}, {"correct", 2}, {"questions", 3}};
  open_with_list();
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();
  draw();
  inject("board", ServerReply{true, json::parse(R"({"rows": [{"user": "bo", "best": 90, "average": 80},
      {"user": "ana", "correct": 3, "answered": 4, "average": 75}]})"), ""});
  draw();
  draw();
  EXPECT_EQ(arabic_misses_except("Debug.*|Cell biology|Mitosis|bo|ana|[0-9]+\\.|.*##.*"), Strings{});
  st_.groups = json::array();
  st_.groups_view.valid = false;
  app_.settings.token.clear();
  draw();
  draw();
  EXPECT_EQ(arabic_misses_except("Debug.*"), Strings{});
}

}  // namespace
