// The group chat drawn headless against a small server on 127.0.0.1: a
// failed send keeps the typed text, the owner's buttons, a removal that
// reloads the list from 0, the list asked again after 4 s, and a long chat
// drawn only where it is in view.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "quiz/screens/quiz_run.h"
#include "ui/icons.h"

#include "net/http_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// The test thread draws frames while the handlers answer on the server's side, so asked_,
// list_reply_ and send_failures_ are touched only under mutex_ once the server runs. A test sets
// the reply, settles, then compares the noted requests with what the page should have asked.
class ChatPage : public QuizScreenFixture {
 protected:
  ScopedEnv env_;  // no proxy between the client and the server
  httplib::Server server_;
  std::unique_ptr<ServerRunner> runner_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> asked_;  // path and body of each request
  json list_reply_ = json{{"owner", "ana"}, {"messages", json::array()}};
  int send_failures_ = 0;  // sends still to refuse

  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    // Copied into each handler, since the handlers are called long after SetUp has returned.
    auto record = [this](const httplib::Request& req) {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_.emplace_back(req.path.substr(4), json_parse_safe(req.body));  // without "/api"
    };
    server_.Post("/api/groups/chat/list", [this, record](const httplib::Request& req, httplib::Response& res) {
      // Has to come before the lock below: record takes the same mutex, which can't be locked
      // twice by one thread.
      record(req);
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(list_reply_.dump(), "application/json");
    });
    server_.Post("/api/groups/chat/send", [this, record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::lock_guard<std::mutex> lock(mutex_);
      if (send_failures_ > 0) {
        // Counts down, so with 1 the first send is refused and the next one passes.
        --send_failures_;
        res.status = 500;
        res.set_content(R"({"error":"The chat is closed."})", "application/json");
        return;
      }
      res.set_content("{}", "application/json");
    });
    for (const char* path : {"/api/groups/chat/delete", "/api/groups/remove"})
      server_.Post(path, [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content("{}", "application/json");
      });
    // The server starts once its routes are all in place.
    runner_ = std::make_unique<ServerRunner>(server_);
    app_.settings.server_url = runner_->base();
    app_.settings.token = "tok";
    app_.settings.account_name = "ana";
    // The first list is asked at this time, which puts the next one at 104; the clock stands still
    // unless a test moves it.
    app_.app_time = 100;
    st_.page = kQuizGroups;
    groupchat_open(st_.chat, "g1", "Cell biology");
  }
  void TearDown() override {
    // runner_ is declared before mutex_ and asked_, so left to the destructor it would outlive
    // them while handlers might still use them.
    runner_.reset();
    QuizScreenFixture::TearDown();
  }
  void draw() {
    frame([&] {
      rtl_capture_frame_begin();
      groups_chat(app_, st_);
    });
  }
  // Frames until no request is running (10 s at most).
  void settle() { ASSERT_TRUE(quiz_settle_request(st_, [&] { draw(); })); }
  Strings paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    Strings out;
    for (const auto& [path, body] : asked_) out.push_back(path);
    return out;
  }
  // Null when nothing was asked, which equals none of the expected bodies.
  json last_body() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_.empty() ? json() : asked_.back().second;
  }
  void clear_asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.clear();
  }
  void set_messages(json messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_reply_["messages"] = std::move(messages);
  }
  // Presses a button of the page by its whole label, as the keyboard would.
  void press(const std::string& label) {
    // ImGui derives an item's ID by hashing its label with the window's ID as seed, so this finds
    // buttons placed straight in window "w", outside any pushed ID or child window. The window
    // must have been drawn before. The activation is picked up by a later frame, hence the draws
    // that follow.
    ImGui::ActivateItemByID(ImHashStr(label.c_str(), 0, ImGui::FindWindowByName("w")->ID));
    draw();
    draw();
  }
  static json message(int64_t n, const char* user, const char* text) {
    // Each message is a minute after the one numbered before it.
    return json{{"n", n}, {"user", user}, {"at", 1'760'000'000'000LL + n * 60'000}, {"text", text}};
  }
  // Presses the delete ("del") or "Remove from group" ("rm") button of message n.
  void press_in_message(int64_t n, const char* button) {
    ImGuiWindow* list = nullptr;
    // ImGui names a child window after its parent, then "/" and its own name, so the list is found
    // by that part. Active passes over one left from an earlier frame.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::strstr(w->Name, "/msgs_")) list = w;
    ASSERT_NE(list, nullptr);
    const std::string label =
        std::string(button) == "del" ? std::string(icon(Icon::close)) + "##del" : "Remove from group";
    const std::string id = std::to_string(n);
    // The message's number, as text, is an ID pushed between the window and the label. For message
    // 2 the hash of "2" is seeded with the list's ID, and that result seeds the hash of the label;
    // this tells apart buttons with the same label.
    ImGui::ActivateItemByID(ImHashStr(label.c_str(), 0, ImHashStr(id.c_str(), 0, list->ID)));
    draw();
    draw();
  }
  // Counts whole texts that are equal, not texts that contain the words.
  int count_shown(const std::string& text) {
    const Strings t = texts();
    return static_cast<int>(std::count(t.begin(), t.end(), text));
  }
};

TEST_F(ChatPage, AFailedSendKeepsTheTypedText) {
  // Gets the first list out of the way, or it would hold the request slot and show up among the
  // paths below.
  settle();  // the first list
  clear_asked();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    send_failures_ = 1;
  }
  const std::string send = std::string(icon(Icon::send)) + "##send";
  st_.chat.input = "  Meet at 5?  ";
  press(send);
  settle();
  // A failed send doesn't bring the next list forward, so nothing follows it.
  EXPECT_EQ(paths(), Strings{"/groups/chat/send"});
  EXPECT_EQ(last_body(), (json{{"group", "g1"}, {"text", "Meet at 5?"}}));
  EXPECT_EQ(take_toasts(), Strings{"error: The chat is closed."});
  EXPECT_EQ(st_.chat.input, "  Meet at 5?  ");

  clear_asked();
  press(send);
  settle();  // the send, then the list fetched at once
  // The clock still stands at 100, before the poll at 104; the list comes because an OK send sets
  // the next poll to 0.
  EXPECT_EQ(paths(), (Strings{"/groups/chat/send", "/groups/chat/list"}));
  EXPECT_EQ(st_.chat.input, "");
  EXPECT_EQ(take_toasts(), Strings{});

  // Blanks are not sent and stay in the field.
  clear_asked();
  st_.chat.input = "   ";
  press(send);
  settle();
  EXPECT_EQ(paths(), Strings{});
  EXPECT_EQ(st_.chat.input, "   ");
}

TEST_F(ChatPage, TheOwnersButtonsAndARemovalReloads) {
  set_messages(json::array({message(1, "ana", "I'll make the quiz."), message(2, "ben", "I'll read chapter 3."),
                            message(3, "cy", "Friday?")}));
  settle();
  // One more frame, so that messages which came with the last reply are surely drawn.
  draw();
  ASSERT_EQ(st_.chat.since, 3);
  EXPECT_EQ(count_shown("I'll read chapter 3."), 1);
  EXPECT_EQ(count_shown("Remove from group"), 2);  // not on the owner's own message

  struct Case {
    const char* account;
    int64_t n;
    const char* button;
    json body;  // null: the button isn't there
  };
  const Case cases[] = {
      {"ana", 2, "del", json{{"group", "g1"}, {"n", 2}}},
      {"ana", 3, "rm", json{{"group", "g1"}, {"user", "cy"}}},
      {"ana", 1, "rm", json()},
      {"ben", 2, "del", json{{"group", "g1"}, {"n", 2}}},
      {"ben", 1, "del", json()},
      {"ben", 3, "rm", json()},
      {"", 1, "del", json()},  // no account name: nothing is the student's
  };
  // The server's list stays the same whatever is deleted, so each case finds all three messages
  // again. The clock doesn't move either, so any list request noted here was caused by the press.
  for (const Case& c : cases) {
    app_.settings.account_name = c.account;
    settle();
    clear_asked();
    press_in_message(c.n, c.button);
    settle();
    const std::string name = std::string(c.account) + " " + c.button + " " + std::to_string(c.n);
    if (c.body.is_null()) {
      // Activating an ID that no item has does nothing, so a missing button shows as no request.
      EXPECT_EQ(paths(), Strings{}) << name;
      continue;
    }
    ASSERT_EQ(paths(), (Strings{c.button == std::string("del") ? "/groups/chat/delete" : "/groups/remove",
                                "/groups/chat/list"}))
        << name;
    // Taken only after paths(), which locks the same mutex itself.
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(asked_[0].second, c.body) << name;
    EXPECT_EQ(asked_[1].second, (json{{"group", "g1"}, {"since", 0}})) << name;  // the whole list again
  }
  app_.settings.account_name = "ben";
  draw();
  EXPECT_EQ(count_shown("Remove from group"), 0);
}

TEST_F(ChatPage, TheListIsAskedAgainAfterFourSeconds) {
  set_messages(json::array({message(1, "ben", "Hello")}));
  settle();
  EXPECT_EQ(paths(), Strings{"/groups/chat/list"});
  clear_asked();
  set_messages(json::array({message(2, "ben", "Still there?")}));
  // The first list went out at 100, so the next is due at 104: not yet at 103.9, but at 104.0
  // exactly.
  app_.app_time = 103.9;
  settle();
  EXPECT_EQ(paths(), Strings{});
  app_.app_time = 104.0;
  settle();
  EXPECT_EQ(paths(), Strings{"/groups/chat/list"});
  EXPECT_EQ(last_body(), (json{{"group", "g1"}, {"since", 1}}));
  draw();
  // The new message is added to the one already there, as the reply holds only message 2.
  EXPECT_EQ(st_.chat.messages.size(), 2u);
  EXPECT_TRUE(shown("Still there?"));
}

TEST_F(ChatPage, ALongChatDrawsTheRowsInViewAndScrollsToTheEnd) {
  json many = json::array();
  for (int64_t n = 1; n <= 2000; ++n)
    many.push_back(message(n, n % 2 ? "ana" : "ben",
                           n % 7 ? "Short line." : "A longer message that wraps over more than one line of the list "
                                                   "when the region is as narrow as this one is in the test."));
  many.push_back(message(2001, "ben", "The very last one."));
  set_messages(many);
  settle();
  // Gives the scroll to the end some frames to be carried out, after which its flag must be off.
  for (int i = 0; i < 4; ++i) draw();
  EXPECT_TRUE(shown("The very last one."));
  // 285 of the 2000 numbers divide by 7, so 1715 rows hold this text; a list drawn in full would
  // be far over 60. The longer rows between them make the heights uneven.
  EXPECT_LT(count_shown("Short line."), 60);  // only what is in view
  EXPECT_FALSE(st_.chat.scroll);
}

// Signed out while the chat is open: no request, and not a notice a frame.
TEST_F(ChatPage, SignedOutAsksNothing) {
  settle();
  clear_asked();
  app_.settings.token.clear();
  // Far past the poll at 104, so only the missing token can hold the request back.
  app_.app_time = 200;
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_FALSE(st_.request.valid());
  EXPECT_EQ(paths(), Strings{});
  EXPECT_EQ(take_toasts(), Strings{});
}

TEST_F(ChatPage, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  settle();  // no messages yet
  set_messages(json::array({message(1, "ana", "Hi"), message(2, "ben", "Hello")}));
  // Makes the list due at once without moving the clock, so the messages replace the empty view.
  st_.chat.next_poll = 0;
  settle();
  for (bool narrow : {false, true}) {
    // Both widths are drawn, so a text that appears in only one of them is checked too.
    ui_set_narrow(narrow);
    draw();
    draw();
  }
  // This setting is held outside app_ and st_, so it is put back for the tests that follow.
  ui_set_narrow(false);
  EXPECT_EQ(st_.chat.messages.size(), 2u);
  EXPECT_EQ(tr_misses_except({"Debug"}), Strings{});
}

}  // namespace
