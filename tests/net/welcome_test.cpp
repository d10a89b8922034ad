// The welcome form's model: the user-name rule, the form's checks in order,
// what a submit starts, and the server probe against the stand-in.
#include "net/welcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/app.h"
#include "net/http_fixture.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "support/test_support.h"

namespace {

// The cases pin a length of 2 to 32 after trimming: 32 letters between two blanks make 34 bytes
// and still pass, 33 letters alone don't.
TEST(WelcomeName, Rule) {
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"a", false},
      {".ab", false},
      {std::string(33, 'a'), false},
      {"", false},
      {"   ", false},
      {"an a", false},
      {"a@b", false},
      {"@", false},
      {"j\xC3\xB6rg", false},  // a non-ASCII letter
      {"ab", true},
      {"a..b_", true},
      {"a.", true},
      {"A-z_0.9", true},
      {std::string(32, 'a'), true},
      {"  ab \t", true},  // trimmed first
      {" " + std::string(32, 'a') + " ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(welcome_name_ok(c.name), c.ok) << '"' << c.name << '"';
}

// Several rows break more than one check, and the expected message shows which comes first: the
// name before the password, the length before the mismatch, the invite before the age. An empty
// message means the form may be sent.
TEST(WelcomeForm, ChecksInOrderFirstFailureOnly) {
  struct Case {
    const char* what;
    int mode;
    std::string name, password, password2, invite;
    bool info_known, invite_required, adult;
    std::string message;
  };
  const std::string adults = kWelcomeAdultsOnly;
  const Case cases[] = {
      {"log in", 0, "ana", "x", "", "", false, false, false, ""},
      {"log in, no password", 0, "ana", "", "", "", false, false, false, "Enter your password."},
      {"log in, a short name first", 0, "a", "", "", "", false, false, false, kWelcomeNameRule},
      {"log in, no minimum length", 0, "ana", "1234567", "other", "", true, true, false, ""},
      {"sign up", 1, "ana", "12345678", "12345678", "", false, false, true, ""},
      {"sign up, 7 bytes", 1, "ana", "1234567", "1234567", "", false, false, true,
       "Choose a password of at least 8 characters."},
      {"sign up, mismatch", 1, "ana", "12345678", "12345679", "", false, false, true,
       "The two passwords don't match."},
      {"sign up, a short name hides the mismatch", 1, "a", "12345678", "x", "", false, false, false,
       kWelcomeNameRule},
      {"sign up, the length before the mismatch", 1, "ana", "short", "other", "", false, false, false,
       "Choose a password of at least 8 characters."},
      {"sign up, invite needed", 1, "ana", "12345678", "12345678", " ", true, true, false,
       "This server needs an invite code to sign up."},
      {"sign up, invite given", 1, "ana", "12345678", "12345678", "inv", true, true, true, ""},
      {"sign up, invite not known yet", 1, "ana", "12345678", "12345678", "", false, true, true, ""},
      {"sign up, no invite needed", 1, "ana", "12345678", "12345678", "", true, false, true, ""},
      {"sign up, not 18", 1, "ana", "12345678", "12345678", "", true, false, false, adults},
  };
  for (const Case& c : cases) {
    WelcomeState w;
    w.mode = c.mode;
    w.name = c.name;
    w.password = c.password;
    w.password2 = c.password2;
    w.invite = c.invite;
    // An invite requirement counts once the server's answer is known. The row "invite not known
    // yet" has invite_required set with info_known false, and must pass.
    w.info_known = c.info_known;
    w.info.ok = c.info_known;
    w.info.invite_required = c.invite_required;
    w.adult = c.adult;
    EXPECT_EQ(welcome_form_error(w), c.message) << c.what;
  }
}

TEST(WelcomeShow, WhileNotDoneOrAskedFor) {
  App app;
  EXPECT_TRUE(welcome_should_show(app));
  app.settings.welcome_done = true;
  EXPECT_FALSE(welcome_should_show(app));
  // The form was finished above, so this shows that asking for it outweighs welcome_done.
  welcome_state(app).asked_for = true;
  EXPECT_TRUE(welcome_should_show(app));
}

TEST(WelcomeSubmit, AFailedCheckSendsNothing) {
  App app;
  WelcomeState& w = welcome_state(app);
  // Left over from an earlier attempt. The submit must clear it even when its own check fails, so
  // that the old message doesn't stand beside the new one.
  sync_state(app).account_error = "Wrong name or password.";
  w.address = "127.0.0.1:1";
  w.name = "ana";
  welcome_submit(app);
  EXPECT_EQ(w.error, "Enter your password.");
  EXPECT_EQ(sync_state(app).account_error, "");
  EXPECT_FALSE(w.submitted);
  EXPECT_FALSE(sync_state(app).auth_result.valid());
  EXPECT_EQ(app.settings.server_url, "");

  w.password = "pw";
  welcome_submit(app);
  EXPECT_EQ(w.error, "");
  EXPECT_TRUE(w.submitted);
  EXPECT_TRUE(sync_state(app).auth_result.valid());
  EXPECT_TRUE(sync_state(app).auth_is_login);
  EXPECT_EQ(app.settings.server_url, "http://127.0.0.1:1");
  // The login's result is of no interest here, so its worker is let go instead of waited for.
  sync_abandon_threads(sync_state(app));
}

class WelcomeProbe : public ::testing::Test {
 protected:
  ScopedEnv env;  // no proxy from the environment
  Standin standin;
  WelcomeState w;
  // Milliseconds, handed to each tick. It stands still unless a test adds to it.
  int64_t now = 1'800'000'000'000;

  void SetUp() override {
    ASSERT_TRUE(standin_start(standin));
    // This takes no WelcomeState, so what it resets outlives a single test's w. The tests all
    // start from the same now and must not inherit the last probe time of the one before.
    welcome_reset_probe_clock();
    w.address = standin.url;
  }
  // Runs before the members are destroyed, so w and the server still exist when the probe's thread
  // is let go.
  void TearDown() override { welcome_abandon_probe_thread(w); }
  // Ticks at the same time until the probe's answer is in; false after 10 s.
  bool answered() {
    // The limit runs on the real clock while now stays put, so a slow answer can't make the ticks
    // ask again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kTimeScale);
    while (std::chrono::steady_clock::now() < until) {
      welcome_probe_tick(w, now);
      // A failed probe counts as an answer too: info_known turns true and info.ok stays false.
      if (w.info_known) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(WelcomeProbe, FillsTheServerInfoAndAsksAgainEvery30s) {
  // The first tick just starts the probe. A later tick has to collect the answer, so info_known is
  // still false here.
  welcome_probe_tick(w, now);
  EXPECT_TRUE(w.probe.valid());
  EXPECT_FALSE(w.info_known);
  EXPECT_EQ(w.last_probed, standin.url);
  ASSERT_TRUE(answered());
  EXPECT_TRUE(w.info.ok) << w.info.error;
  EXPECT_TRUE(w.info.registration && w.info.login);
  EXPECT_FALSE(w.info.invite_required || w.info.google);

  now += 30000;  // not more than 30 s
  welcome_probe_tick(w, now);
  EXPECT_FALSE(w.probe.valid());
  EXPECT_TRUE(w.info_known);

  // Now 30,001 ms after the first question: the tick asks again and drops the old answer until the
  // new one is in.
  now += 1;
  welcome_probe_tick(w, now);
  EXPECT_TRUE(w.probe.valid());
  EXPECT_FALSE(w.info_known);
  ASSERT_TRUE(answered());
  EXPECT_TRUE(w.info.ok);
}

TEST_F(WelcomeProbe, OneAtATime) {
  // The silent server keeps the first probe open for as long as the test needs it.
  standin_set_mode(standin, StandinMode::silent);
  welcome_probe_tick(w, now);
  ASSERT_TRUE(w.probe.valid());
  // Past 30 s with the probe still running, and another address typed:
  // nothing is forgotten and nothing new is asked.
  w.address = "127.0.0.1:1";
  now += 60000;
  welcome_probe_tick(w, now);
  EXPECT_EQ(w.last_probed, standin.url);
  EXPECT_FALSE(w.info_known);

  // The open probe now ends with the first server's answer, although w.address already names
  // another one.
  standin_set_mode(standin, StandinMode::answer);
  ASSERT_TRUE(answered());
  EXPECT_TRUE(w.info.ok) << w.info.error;
  // The next tick asks the other address.
  welcome_probe_tick(w, now);
  // last_probed holds the address with its scheme, not the text as typed.
  EXPECT_EQ(w.last_probed, "http://127.0.0.1:1");
  EXPECT_FALSE(w.info_known);
  ASSERT_TRUE(answered());
  EXPECT_FALSE(w.info.ok);
}

TEST_F(WelcomeProbe, NoAddressNoProbe) {
  // Blanks alone count as no address, so the tick starts nothing and records nothing.
  w.address = "  ";
  welcome_probe_tick(w, now);
  EXPECT_FALSE(w.probe.valid());
  EXPECT_EQ(w.last_probed, "");
}

}  // namespace
