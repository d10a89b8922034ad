// The Settings screen's account page drawn headless: the guest's way to log
// in, the signed-in line, and the password change against the stand-in
// server, with the Arabic of all it draws.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/shell/settings_screen.h"
#include "core/json_util.h"
#include "net/account_status.h"
#include "net/server.h"
#include "net/standin/standin.h"
#include "net/welcome.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/icons.h"
#include "ui/translate.h"

namespace {

// Holds the texts of one frame: show() clears it before drawing and note_drawn() fills it while
// the page draws.
std::vector<std::string> g_drawn;
// Copies the range from begin to end into a string of its own, so the noted text doesn't depend on
// the drawing code's buffer.
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// The future keeps its value after the promise is gone, so the page finds the reply ready at its
// first look, with no thread and no server.
std::future<ApiReply> ready_reply(ApiReply reply) {
  std::promise<ApiReply> promise;
  promise.set_value(std::move(reply));
  return promise.get_future();
}

class SettingsAccountTest : public ScreenFixture<int> {
 protected:
  SettingsScreen screen_;
  Standin standin_;
  const std::string old_password_ = "old-password";

  // The base goes first: ImGui::GetIO() needs a context to exist. The display is as tall as the
  // window of show(), because ImGui leaves out text that is clipped away and the hook would then
  // not see it.
  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    screen_.page = kSettingsAccount;
    app_.app_time = 100;
  }
  void TearDown() override {
    // The hook is a global that outlives the test, so it is taken out before another fixture
    // draws.
    rtl_capture_hook = nullptr;
    ScreenFixture::TearDown();
  }
  // Signed in to a new account of the stand-in.
  void sign_in() {
    ASSERT_TRUE(standin_start(standin_));
    // Registers with an empty token, as there is no account yet; the token in the reply is what
    // signs the app in below.
    const ApiReply reg =
        server_post_json(standin_.url, "", "/api/register", {{"name", "mona"}, {"password", old_password_}}, 10);
    ASSERT_EQ(reg.status, 200);
    app_.settings.server_url = standin_.url;
    app_.settings.token = json_get_string(reg.data, "token");
    app_.settings.account_name = "mona";
  }
  void show() {
    g_drawn.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 1600));
    ImGui::Begin("w", nullptr, kFixed);
    settings_screen_draw(screen_, app_);
    ImGui::End();
    ImGui::Render();
  }
  // Draws twice and searches the second frame, since show() clears the list. A label behind an
  // icon is drawn as the icon, two spaces and the text, so "Sign out" also matches a longer text
  // that ends with "  Sign out".
  bool shows(const std::string& text) {
    show();
    show();
    for (const std::string& d : g_drawn)
      if (d == text || d.ends_with("  " + text)) return true;
    return false;
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Draws the page until the password change has come back.
  bool settle() {
    // The deadline keeps a reply that never comes from hanging the test; kTimeScale stretches it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kTimeScale);
    while (screen_.password_request.valid() && std::chrono::steady_clock::now() < end) {
      show();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The frame that takes the reply may have drawn parts of the page before it did, so one more
    // is drawn with the outcome known.
    show();
    return !screen_.password_request.valid();
  }
  // Fills the fields directly, so no keyboard input has to be played.
  void type(const std::string& a, const std::string& b) {
    screen_.new_password = a;
    screen_.new_password_again = b;
  }
};

TEST_F(SettingsAccountTest, AGuestIsOfferedTheWayToLogInAndNoPasswordCard) {
  EXPECT_TRUE(shows("Your account"));
  EXPECT_TRUE(shows("Log in or sign up"));
  EXPECT_FALSE(shows("Change password"));
  EXPECT_FALSE(shows("How the AI teaches you"));
  EXPECT_FALSE(shows("Sign out"));
  click("Log in or sign up");
  // The click asks for the welcome screen through shared state; the page itself doesn't log in.
  EXPECT_TRUE(welcome_state(app_).asked_for);
}

TEST_F(SettingsAccountTest, TheSignedInLineAndTheCardsWhileConnected) {
  // An address and a token are enough for the page to count as connected; these cards need no
  // answer from a server.
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  app_.settings.account_name = "mona";
  EXPECT_TRUE(shows(std::string(icon(Icon::user)) + "  Signed in as mona"));
  EXPECT_TRUE(shows("Change password"));
  EXPECT_TRUE(shows("How the AI teaches you"));
  EXPECT_FALSE(shows("Log in or sign up"));
  // Without a name the line falls back to "your account" and doesn't end in a blank.
  app_.settings.account_name.clear();
  EXPECT_TRUE(shows(std::string(icon(Icon::user)) + "  Signed in as your account"));

  // The profile card loads the status's profile.
  account_status(app_).me = {{"profile", {{"level", "advanced"}, {"hard", "proofs"}}}};
  // One drawn frame is enough to read the profile from the JSON; the level name "advanced" becomes
  // the index 2.
  show();
  EXPECT_EQ(account_status(app_).profile.level, 2);
  EXPECT_EQ(account_status(app_).profile.hard, "proofs");
}

TEST_F(SettingsAccountTest, SignOutAsksFirst) {
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  click("Sign out");
  // The click has only opened the question: the token is still there until the student confirms.
  EXPECT_EQ(app_.settings.token, "tok");
  EXPECT_TRUE(shows("Sign out of your account on this device? Everything stays on this device; log in again any time."));
}

// The fields are checked here first: nothing goes to the server.
TEST_F(SettingsAccountTest, ShortOrDifferentPasswordsAreNotSent) {
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  struct Case {
    const char* first;
    const char* second;
    const char* message;
  };
  // Seven characters are one too few. Eight pass the length check, so the comparison is reached,
  // and an empty second field counts as a difference.
  const Case cases[] = {
      {"1234567", "1234567", "Passwords are 8 to 200 characters."},
      {"12345678", "12345679", "The two passwords aren't the same."},
      {"12345678", "", "The two passwords aren't the same."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    type(c.first, c.second);
    // Starts as true, so the false expected below must have been set by the call.
    screen_.password_message_ok = true;
    settings_screen_change_password(screen_, app_);
    EXPECT_FALSE(screen_.password_request.valid());
    EXPECT_EQ(screen_.password_message, c.message);
    EXPECT_FALSE(screen_.password_message_ok);
    EXPECT_EQ(screen_.new_password, c.first);  // kept for the student to mend
  }
}

TEST_F(SettingsAccountTest, APasswordChangedOnTheServerLogsInInstead) {
  // The whole path runs here: the click sends the request, settle() draws until the reply is
  // taken, and both fields are emptied on success.
  sign_in();
  type("new-password", "new-password");
  click("Change password");
  ASSERT_TRUE(settle());
  EXPECT_EQ(screen_.password_message, "Password changed. Use the new one to log in on other devices.");
  EXPECT_TRUE(screen_.password_message_ok);
  EXPECT_EQ(screen_.new_password, "");
  EXPECT_EQ(screen_.new_password_again, "");
  EXPECT_TRUE(shows("Password changed. Use the new one to log in on other devices."));
  // Logging in with both passwords proves that the server changed its record, which the message
  // alone would not.
  EXPECT_TRUE(server_login(standin_.url, "mona", "new-password").ok);
  EXPECT_FALSE(server_login(standin_.url, "mona", old_password_).ok);
}

TEST_F(SettingsAccountTest, ARefusalOrNoReplyShowsWhy) {
  sign_in();
  struct Case {
    const char* what;
    std::string password;
    std::string token, url;
    std::string message;
  };
  // Kept apart because the loop overwrites the app's own address and token for each case.
  const std::string url = standin_.url, token = app_.settings.token;
  const std::string unreachable = "http://127.0.0.1:1";
  // 201 characters are one over the limit, yet the page sends them and the refusal comes from the
  // server. The text for the unreachable server is taken from a real failed request, so it isn't
  // spelled out here.
  const Case cases[] = {
      {"too long for the server", std::string(201, 'x'), token, url, "Passwords are 8 to 200 characters."},
      {"an expired token", "new-password", "stale", url, "Unknown or expired token."},
      {"no server", "new-password", token, unreachable,
       server_post_json(unreachable, token, "/api/me/password", json::object(), 5).error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_.settings.token = c.token;
    app_.settings.server_url = c.url;
    type(c.password, c.password);
    settings_screen_change_password(screen_, app_);
    ASSERT_TRUE(screen_.password_request.valid());
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen_.password_message, c.message);
    EXPECT_FALSE(screen_.password_message_ok);
    EXPECT_EQ(screen_.new_password, c.password);
  }
  // None of the refused changes reached the account: the first password still logs in.
  EXPECT_TRUE(server_login(standin_.url, "mona", old_password_).ok);

  // A reply without a status or a text: the server was never reached.
  screen_.password_request = ready_reply(ApiReply{});
  // Called without drawing; an empty reply has no error text to show, so the page uses its own.
  settings_screen_take_password_reply(screen_);
  EXPECT_EQ(screen_.password_message, "The server couldn't be reached.");
}

// The reply waits in its future while page 1 isn't drawn, and while signed
// out; the page takes it when it is drawn connected again.
TEST_F(SettingsAccountTest, AReplyWaitsForThePage) {
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  ApiReply ok;
  ok.status = 200;
  // The reply is ready from the start, so only the page and the sign-in decide when it is taken.
  screen_.password_request = ready_reply(ok);
  screen_.page = kSettingsMain;
  show();
  EXPECT_TRUE(screen_.password_request.valid());
  screen_.page = kSettingsAccount;
  // The account page is drawn now, but as a guest's, and the future must stay untouched.
  app_.settings.token.clear();
  show();
  EXPECT_TRUE(screen_.password_request.valid());
  app_.settings.token = "tok";
  show();
  EXPECT_FALSE(screen_.password_request.valid());
  EXPECT_TRUE(screen_.password_message_ok);
}

TEST_F(SettingsAccountTest, EveryTextHasItsArabic) {
  tr_set_language("ar");
  tr_watch_misses(true);
  // The guest's page first, then the signed-in one, as they draw different texts.
  show();
  show();
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  app_.settings.account_name = "mona";
  screen_.password_message = tr_string("The two passwords aren't the same.");
  show();
  show();
  click("Sign out");  // and the popup it asks
  show();
  // These frames don't bring up all of these messages, so they are looked up directly; a text that
  // comes back unchanged has no Arabic.
  const std::vector<std::string> toasts_text = {"Saved: the AI will fit its questions and explanations to you.",
                                                "Password changed. Use the new one to log in on other devices.",
                                                "Passwords are 8 to 200 characters.",
                                                "The server couldn't be reached.", "The server said no (500)."};
  for (const std::string& t : toasts_text) EXPECT_NE(tr_string(t), t) << t;
  // The account name is data, not a text of the app, so it is left out of the misses.
  EXPECT_EQ(arabic_misses_except("Debug|mona"), std::vector<std::string>{});
}

}  // namespace
