// The welcome screen drawn headless: the server notices and the invite field
// from a server info set by hand, going on as a guest, a name kept across the
// two modes, the form's message, Google's user-name form, a log-in at the
// stand-in server, and its Arabic texts.
#include "net/screens/welcome_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/settings.h"
#include "core/files.h"
#include "core/json_util.h"
#include "net/google.h"
#include "net/http_fixture.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/icons.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

class WelcomeScreen : public ScreenFixture<int> {
 protected:
  ScopedEnv env;  // no proxy; the default server is a local one
  TempDir dir;

  void SetUp() override {
    ScreenFixture::SetUp();
    env.set("VIZIVUDADER_DEFAULT_SERVER", "http://127.0.0.1:1");
    ImGui::GetIO().DisplaySize = ImVec2(900, 1200);  // the whole column in view
    rtl_install_hooks();
    welcome_reset_probe_clock();
  }
  void TearDown() override {
    welcome_abandon_probe_thread(w());
    sync_abandon_threads(sync_state(app_));
    account_google_abandon_threads(google_sign_in(app_));
    ScreenFixture::TearDown();
  }
  WelcomeState& w() { return welcome_state(app_); }
  // No probe: the server's answer is set by hand.
  void fake_info(bool registration, bool login, bool invite, bool google) {
    w().first_draw_done = true;
    w().address.clear();
    w().info_known = true;
    w().info = ServerInfo{};
    w().info.ok = true;
    w().info.registration = registration;
    w().info.login = login;
    w().info.invite_required = invite;
    w().info.google = google;
  }
  void show() {
    for (int i = 0; i < 2; ++i)
      frame([&] {
        rtl_capture_frame_begin();
        welcome_draw(app_);
      });
  }
  bool drawn(const std::string& text) {
    show();
    return shown(text);
  }
  // Drawn anywhere, text fields included.
  bool in_view(const std::string& text) {
    rtl_find_text("=" + text);
    show();
    ImVec2 at;
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // A click on the last showing of the text: the submit button's label
  // follows the segment of the same name, and its icon is drawn apart.
  void click_last(const std::string& text) {
    show();
    const CapturedText* last = nullptr;
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text) last = &t;
    ASSERT_NE(last, nullptr) << text;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent((last->rect.x + last->rect.z) / 2, (last->rect.y + last->rect.w) / 2);
    show();
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
    show();
  }
  void log_in() { click_last("Log in"); }
  void create() { click_last("Create account"); }
  // Types at the end of the field that shows `shown`.
  void type_after(const std::string& shown, const std::string& text) {
    click(shown);
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_End, true);
    show();
    io.AddKeyEvent(ImGuiKey_End, false);
    io.AddInputCharactersUTF8(text.c_str());
    show();
  }
  // Draws (and runs the account section's frame step) until `done`; false
  // after 10 s.
  template <class Done>
  bool settle(Done&& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kTimeScale);
    while (std::chrono::steady_clock::now() < until) {
      sync_tick(app_);
      show();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};


TEST_F(WelcomeScreen, ServerNoticesHoldTheSubmitBack) {
  const std::string closed = "Sign-up is closed on this server - ask the person who runs it for an account.";
  const std::string old =
      "This server is too old for password logins - update vizivudader-server, or continue as a guest for now.";
  fake_info(false, true, false, false);
  w().name = "ana";
  w().password = w().password2 = "12345678";
  w().adult = true;
  EXPECT_FALSE(drawn(closed));  // log-in mode: password logins are on
  w().mode = 1;
  EXPECT_TRUE(drawn(closed)) << json_dump(json(texts()), -1);
  create();
  EXPECT_FALSE(w().submitted);
  EXPECT_FALSE(sync_state(app_).auth_result.valid());

  fake_info(true, false, false, false);
  EXPECT_FALSE(drawn(closed));
  w().mode = 0;
  EXPECT_TRUE(drawn(old));
  log_in();
  EXPECT_FALSE(w().submitted);

  // A server that didn't answer as one of ours: no notice.
  fake_info(false, false, false, false);
  w().info.ok = false;
  EXPECT_FALSE(drawn(old));
}

TEST_F(WelcomeScreen, InviteFieldOnceTheServerAsksForIt) {
  fake_info(true, true, false, false);
  w().mode = 1;
  w().invite = "inv-1";  // the field shows what it holds
  EXPECT_TRUE(drawn("I'm 18 or older"));
  EXPECT_FALSE(in_view("inv-1"));
  w().info.invite_required = true;
  EXPECT_TRUE(in_view("inv-1"));
  w().info_known = false;
  EXPECT_FALSE(in_view("inv-1"));
  w().mode = 0;
  w().info_known = true;
  EXPECT_FALSE(in_view("inv-1"));
  EXPECT_FALSE(shown("I'm 18 or older"));
}

TEST_F(WelcomeScreen, ContinueAsGuestSavesAndHides) {
  app_.read_only = false;
  app_.settings_path = dir.file("settings.json");
  fake_info(true, true, false, false);
  w().password = "secret";
  w().error = "Enter your password.";
  click("Continue as guest");
  EXPECT_TRUE(app_.settings.welcome_done);
  EXPECT_FALSE(welcome_should_show(app_));
  EXPECT_EQ(w().password, "");
  EXPECT_EQ(w().error, "");
  std::string saved;
  ASSERT_TRUE(file_read_all(app_.settings_path, saved));
  EXPECT_TRUE(json_get_bool(json_parse_safe(saved, 200), "welcome_done", false));

  // Brought back from Settings: "Not now".
  w().asked_for = true;
  EXPECT_TRUE(drawn("Not now"));
  EXPECT_FALSE(shown("Continue as guest"));
  click("Not now");
  EXPECT_FALSE(w().asked_for);
  EXPECT_FALSE(welcome_should_show(app_));
}

TEST_F(WelcomeScreen, TypedNameSurvivesSwitchingModes) {
  fake_info(true, true, false, false);
  w().name = "an";
  type_after("an", " a");  // no blanks
  EXPECT_EQ(w().name, "ana");
  log_in();
  EXPECT_TRUE(shown("Enter your password."));
  click("Sign up");
  EXPECT_EQ(w().mode, 1);
  EXPECT_EQ(w().name, "ana");
  EXPECT_EQ(w().error, "");  // the message is cleared
  EXPECT_FALSE(shown("Enter your password."));
  click("Log in");
  EXPECT_EQ(w().mode, 0);
  EXPECT_EQ(w().name, "ana");
  EXPECT_TRUE(in_view("ana"));
}

TEST_F(WelcomeScreen, OnlyTheFirstFailureShows) {
  fake_info(true, true, false, false);
  w().mode = 1;
  w().name = "a";
  w().password = "12345678";
  w().password2 = "different";
  create();
  EXPECT_TRUE(shown("User names are 2-32 characters: letters, numbers, _ - ."));
  EXPECT_FALSE(shown("The two passwords don't match."));
  w().name = "ana";
  create();
  EXPECT_TRUE(shown("The two passwords don't match."));
  EXPECT_FALSE(shown("User names are 2-32 characters: letters, numbers, _ - ."));
  // An account error shows while the form has none of its own.
  w().error.clear();
  sync_state(app_).account_error = "That name is taken.";
  EXPECT_TRUE(drawn("That name is taken."));
}

TEST_F(WelcomeScreen, DefaultAddressAndAccountNameAtTheFirstDraw) {
  app_.settings.account_name = "ana";
  show();
  std::string notice;
  copyright_line(notice, false);
  EXPECT_TRUE(shown(notice));
  EXPECT_EQ(w().address, "http://127.0.0.1:1");
  EXPECT_EQ(w().name, "ana");
  EXPECT_EQ(w().last_probed, "http://127.0.0.1:1");
}

TEST_F(WelcomeScreen, GoogleButtonAndNameForm) {
  fake_info(true, true, false, false);
  EXPECT_FALSE(drawn("Continue with Google"));
  w().info.google = true;
  w().error = "Enter your password.";
  click("Continue with Google");
  GoogleSignInState& flow = google_sign_in(app_);
  EXPECT_TRUE(w().google_chosen);
  EXPECT_EQ(w().error, "");
  EXPECT_EQ(flow.state, kGoogleOpening);
  EXPECT_FALSE(flow.link);
  EXPECT_TRUE(shown("Opening Google..."));

  account_google_abandon_threads(flow);
  flow.state = kGoogleWaiting;
  EXPECT_TRUE(drawn("Waiting for Google..."));
  EXPECT_TRUE(shown("Choose your Google account in the browser, then come back here."));
  click("Cancel");
  EXPECT_FALSE(w().google_chosen);
  EXPECT_EQ(flow.state, kGoogleIdle);

  w().google_chosen = true;
  flow.state = kGoogleNaming;
  flow.email = "ana@example.org";
  w().name = "a";
  EXPECT_TRUE(drawn("Choose your user name"));
  EXPECT_FALSE(shown("Continue as guest"));  // instead of the rest
  create();
  EXPECT_EQ(w().error, kWelcomeNameRule);
  w().name = "ana";
  create();
  EXPECT_EQ(w().error, kWelcomeAdultsOnly);
  EXPECT_EQ(flow.state, kGoogleNaming);
  flow.error = "That name is taken.";
  w().error.clear();
  EXPECT_TRUE(drawn("That name is taken."));
  click("Cancel");
  EXPECT_FALSE(w().google_chosen);
  EXPECT_EQ(flow.state, kGoogleIdle);

  // Signed in through Google: the screen lets go.
  w().google_chosen = true;
  w().asked_for = true;
  w().password = "x";
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  show();
  EXPECT_FALSE(w().google_chosen);
  EXPECT_FALSE(w().asked_for);
  EXPECT_EQ(w().password, "");
}

TEST_F(WelcomeScreen, LogInAtTheStandinServer) {
  Standin standin;
  ASSERT_TRUE(standin_start(standin));
  env.set("VIZIVUDADER_DEFAULT_SERVER", standin.url);
  ASSERT_TRUE(server_register(standin.url, "ana", "", "right password", true, "dev").ok);
  app_.settings.welcome_done = true;  // a guest who asked to log in
  w().asked_for = true;
  ASSERT_TRUE(settle([&] { return w().info_known; }));
  EXPECT_TRUE(w().info.ok) << w().info.error;

  w().name = "ana";
  w().password = "wrong password";
  log_in();
  EXPECT_TRUE(w().submitted);
  ASSERT_TRUE(settle([&] { return !w().submitted; }));
  EXPECT_TRUE(shown("Wrong name or password."));
  EXPECT_TRUE(w().asked_for);
  EXPECT_EQ(w().password, "wrong password");  // kept to correct

  w().password = "right password";
  w().password2 = "left over";
  log_in();
  ASSERT_TRUE(settle([&] { return !welcome_should_show(app_); }));
  EXPECT_FALSE(w().asked_for);
  EXPECT_EQ(w().password, "");
  EXPECT_EQ(w().password2, "");
  EXPECT_EQ(app_.settings.account_name, "ana");
  EXPECT_EQ(app_.settings.server_url, standin.url);
  EXPECT_TRUE(settings_is_connected(app_.settings));
}

TEST_F(WelcomeScreen, ArabicTexts) {
  tr_set_language("ar");
  app_.settings.language = "ar";
  tr_watch_misses(true);
  fake_info(false, false, true, true);
  show();
  w().mode = 1;
  show();
  w().error = kWelcomeAdultsOnly;
  show();
  for (const char* e : {"User names are 2-32 characters: letters, numbers, _ - .", "Enter your password.",
                        "Choose a password of at least 8 characters.", "The two passwords don't match.",
                        "This server needs an invite code to sign up."}) {
    w().error = e;
    show();
  }
  w().error.clear();
  sync_state(app_).account_error = "That address doesn't look like a Vardel Dedur server.";
  w().google_chosen = true;
  GoogleSignInState& flow = google_sign_in(app_);
  for (int state : {kGoogleOpening, kGoogleWaiting, kGoogleFailed}) {
    flow.state = state;
    show();
  }
  w().asked_for = true;
  app_.settings.welcome_done = true;
  show();
  std::promise<AuthReply> running;  // an account request under way
  sync_state(app_).auth_result = running.get_future();
  w().google_chosen = false;
  show();
  w().mode = 0;
  show();
  sync_state(app_).auth_result = {};
  w().google_chosen = true;
  flow.state = kGoogleNaming;
  flow.email = "ana@example.org";
  show();
  flow.state = kGoogleFinishing;
  show();
  // The language switch names its own language; the UI library's hidden
  // window is measured.
  EXPECT_EQ(arabic_misses_except("English|Debug"), std::vector<std::string>{});
}

}  // namespace
