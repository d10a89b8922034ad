// Google sign-in and linking against the stand-in server on 127.0.0.1, the
// clock driven by hand and the workers waited for in real time; then the link
// panel and the Protect-your-account prompt drawn headless.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "net/account_status.h"
#include "net/google.h"
#include "net/screens/account_panels.h"
#include "net/server.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "net/worker.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/widgets.h"

namespace {

constexpr double kWait = 10.0 * kTimeScale;  // real seconds for a worker to answer

// Asks `done` every 2 ms on the calling thread, so `done` may itself drive the app, as
// frames_until() relies on. The call after the loop catches a condition that came true during the
// final sleep.
bool within(const std::function<bool()>& done, double seconds = kWait) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

class GoogleFlow : public ::testing::Test {
 protected:
  Standin standin;
  App app;
  std::vector<std::string> opened;  // what the browser was asked to open

  void SetUp() override {
    ASSERT_TRUE(standin_start(standin));
    standin_set_google(standin, true);
    // settings.server_url stays empty here: sign-in mode takes its server from this variable,
    // while link mode uses settings.server_url, which a test has to fill itself.
    setenv("VIZIVUDADER_DEFAULT_SERVER", standin.url.c_str(), 1);
    app.settings.device_id = "0123456789ab";
    app.platform.open_external = [this](const std::string& address) {
      opened.push_back(address);
      return true;
    };
    app.app_time = 100;
    SyncState& sync = sync_state(app);
    // Far beyond the clock values of these tests, which run from 100 to 750, so neither a sync nor
    // a ping comes due by its schedule.
    sync.next_sync_at = 1e9;
    sync.next_ping_at = 1e9;
  }
  void TearDown() override {
    // A test may end with a request still running, so the workers are let go before the members
    // are destroyed. The variable belongs to the whole process and is removed so that later tests
    // don't see this address.
    account_google_abandon_threads(flow());
    sync_abandon_threads(sync_state(app));
    unsetenv("VIZIVUDADER_DEFAULT_SERVER");
  }

  GoogleSignInState& flow() { return google_sign_in(app); }
  // Frames at a standing clock until `done`; false after the real-time limit.
  bool frames_until(const std::function<bool()>& done) {
    // Each pass runs one step of the flow before asking `done`, so a worker's result is taken up
    // first. The clock stands still, so waiting here brings no later poll nearer.
    return within([&] {
      account_google_flow(app);
      return done();
    });
  }
  // Starts the flow and waits for the Google page.
  void begin(bool link = false) {
    // A failed ASSERT in here leaves begin() and not the calling test, which then goes on. Opening
    // is checked before any frame, because the start sets it without waiting for the server.
    account_google_start(app, link);
    ASSERT_EQ(flow().state, kGoogleOpening);
    ASSERT_TRUE(frames_until([&] { return flow().state != kGoogleOpening; }));
    ASSERT_EQ(flow().state, kGoogleWaiting) << flow().error;
  }
  // Moves the clock to the next poll, starts it and waits for its answer.
  void poll_answered() {
    app.app_time = std::max(app.app_time, flow().next_poll);
    account_google_flow(app);
    // A valid future means a poll is running. It turns invalid once the flow has taken the answer,
    // not merely when the answer arrives, so after the wait the new state can be checked at once.
    ASSERT_TRUE(flow().poll.valid());
    ASSERT_TRUE(frames_until([&] { return !flow().poll.valid(); }));
  }
  void answer(const std::string& status, const std::string& email = "", const std::string& name = "",
              const std::string& error = "") {
    // The answer is stored under the current ticket, so this has to come after begin() and before
    // a cancel, which empties the ticket.
    standin_set_google_status(standin, flow().ticket, {status, email, name, error});
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const Toast& t : app.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  std::string registered_token(const std::string& name) {
    // Registers straight at the server, so app.settings stays as it was and the caller decides
    // what to do with the token. A fatal ASSERT can't stand in a function that returns a value,
    // hence EXPECT.
    const AuthReply r = server_register(standin.url, name, "", "pw", true, "");
    EXPECT_TRUE(r.ok) << r.error;
    return r.token;
  }
};

TEST_F(GoogleFlow, BeginGivesATicketAndOpensTheGooglePage) {
  begin();
  EXPECT_EQ(flow().server, standin.url);
  EXPECT_FALSE(flow().link);
  EXPECT_EQ(flow().ticket.size(), 64u);
  EXPECT_EQ(flow().url.rfind("https://accounts.google.com/", 0), 0u) << flow().url;
  EXPECT_NE(flow().url.find(flow().ticket), std::string::npos);
  EXPECT_EQ(opened, std::vector<std::string>{flow().url});
  EXPECT_EQ(standin_google_tickets(standin), std::vector<std::string>{flow().ticket});
  // The clock stood still during begin(), so the limit is exact: 100 + 600 = 700.
  EXPECT_DOUBLE_EQ(flow().deadline, app.app_time + 600);

  account_google_reopen(app);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(GoogleFlow, PendingThenDoneSignsIn) {
  begin();
  // No poll before 3 s.
  app.app_time += 2.9;
  account_google_flow(app);
  EXPECT_FALSE(flow().poll.valid());
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleWaiting);

  answer("done", "", "salma");
  // The next poll 2 s after the previous one started.
  const double next = flow().next_poll;
  app.app_time = next - 0.1;
  account_google_flow(app);
  EXPECT_FALSE(flow().poll.valid());
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleIdle);
  EXPECT_FALSE(app.settings.token.empty());
  EXPECT_EQ(app.settings.account_name, "salma");
  EXPECT_EQ(app.settings.server_url, standin.url);
  EXPECT_TRUE(app.settings.welcome_done);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Welcome back, salma"});
}

TEST_F(GoogleFlow, DoneWithoutATokenFailsAndSavesNothing) {
  begin();
  answer("done");  // no name: the stand-in answers without a token
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleFailed);
  EXPECT_EQ(flow().error, "Unexpected reply from the server.");
  // The settings must stay untouched when the token is missing: a stored name or address without
  // one would be half a sign-in.
  EXPECT_TRUE(app.settings.token.empty());
  EXPECT_TRUE(app.settings.server_url.empty());
  EXPECT_TRUE(app.settings.account_name.empty());
  EXPECT_FALSE(app.settings.welcome_done);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(GoogleFlow, SignupAsksForANameAndATakenOneCanBeChangedFor) {
  registered_token("taken");
  begin();
  answer("signup", "new@example.org");
  poll_answered();
  ASSERT_EQ(flow().state, kGoogleNaming);
  EXPECT_EQ(flow().email, "new@example.org");

  account_google_choose_name(app, "taken", true);
  EXPECT_EQ(flow().state, kGoogleFinishing);
  ASSERT_TRUE(frames_until([&] { return flow().state != kGoogleFinishing; }));
  // A refused name leads back to naming rather than to failed, so the same sign-in can go on with
  // another name.
  EXPECT_EQ(flow().state, kGoogleNaming);
  EXPECT_EQ(flow().error, "That name is taken.");
  EXPECT_TRUE(app.settings.token.empty());

  // The spaces are trimmed, so the account becomes "noor". The old error goes at once, before the
  // server has answered.
  account_google_choose_name(app, "  noor ", true);
  EXPECT_TRUE(flow().error.empty());
  ASSERT_TRUE(frames_until([&] { return flow().state != kGoogleFinishing; }));
  EXPECT_EQ(flow().state, kGoogleIdle) << flow().error;
  EXPECT_EQ(app.settings.account_name, "noor");
  EXPECT_FALSE(app.settings.token.empty());
  EXPECT_TRUE(app.settings.welcome_done);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Welcome, noor"});
  // Only while naming.
  account_google_choose_name(app, "other", true);
  EXPECT_EQ(flow().state, kGoogleIdle);
}

TEST_F(GoogleFlow, LinkedInLinkModeShowsOnTheAccount) {
  const std::string token = registered_token("salma");
  app.settings.server_url = standin.url;
  app.settings.token = token;
  setenv("VIZIVUDADER_DEFAULT_SERVER", "http://127.0.0.1:1", 1);  // link mode must not go there
  begin(true);
  EXPECT_EQ(flow().server, standin.url);
  answer("linked", "salma@example.org");
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleLinked);
  EXPECT_EQ(flow().email, "salma@example.org");
  EXPECT_EQ(toasts(), std::vector<std::string>{"Google account linked: salma@example.org"});
  EXPECT_EQ(app.settings.token, token);

  // Read back from the server, which shows that the link is kept there and not just in the app's
  // state.
  const ApiReply me = server_get_json(standin.url, token, "/api/me", 20);
  ASSERT_EQ(me.status, 200) << me.error;
  EXPECT_EQ(json_get_string(me.data, "google"), "salma@example.org");
  EXPECT_TRUE(json_get_bool(me.data, "google_on", false));
}

TEST_F(GoogleFlow, ServerErrorAndFailedBeginEndTheFlowAndANewStartClearsThem) {
  begin();
  answer("error", "", "", "Google said no.");
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleFailed);
  EXPECT_EQ(flow().error, "Google said no.");

  // The error answer carried no email, so one is put in by hand; otherwise the check that a new
  // start clears it would prove nothing.
  flow().email = "old@example.org";
  standin_set_google(standin, false);
  account_google_start(app, false);
  EXPECT_EQ(flow().state, kGoogleOpening);
  EXPECT_TRUE(flow().error.empty());
  EXPECT_TRUE(flow().email.empty());
  ASSERT_TRUE(frames_until([&] { return flow().state != kGoogleOpening; }));
  EXPECT_EQ(flow().state, kGoogleFailed);
  EXPECT_EQ(flow().error, "Google sign-in is not turned on on this server.");
}

TEST_F(GoogleFlow, StartingWhileBusyChangesNothing) {
  account_google_start(app, false);
  // Comes while the first begin is still running and asks for the other mode; link staying false
  // shows that the call was dropped whole.
  account_google_start(app, true);
  EXPECT_FALSE(flow().link);
  ASSERT_TRUE(frames_until([&] { return flow().state != kGoogleOpening; }));
  ASSERT_EQ(flow().state, kGoogleWaiting);
  const std::string ticket = flow().ticket;
  account_google_start(app, true);
  EXPECT_EQ(flow().state, kGoogleWaiting);
  EXPECT_FALSE(flow().begin.valid());
  EXPECT_EQ(flow().ticket, ticket);
  EXPECT_EQ(standin_google_tickets(standin).size(), 1u);
}

TEST_F(GoogleFlow, UnreachableServerKeepsWaitingUntilTheTimeLimit) {
  begin();
  // Two kinds of failure in turn: a server in fail mode, then one that is stopped. Both leave the
  // flow waiting without an error, so a later poll could still succeed.
  standin_set_mode(standin, StandinMode::fail);
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleWaiting);
  standin_stop(standin);
  poll_answered();
  EXPECT_EQ(flow().state, kGoogleWaiting);
  EXPECT_TRUE(flow().error.empty());

  app.app_time = flow().deadline;
  account_google_flow(app);
  EXPECT_EQ(flow().state, kGoogleFailed);
  EXPECT_EQ(flow().error, "Google sign-in took too long. Try again.");
  EXPECT_FALSE(flow().poll.valid());
}

TEST_F(GoogleFlow, APollRunningAtTheTimeLimitIsAnsweredFirst) {
  begin();
  standin_set_mode(standin, StandinMode::silent);
  app.app_time = flow().next_poll;
  account_google_flow(app);
  ASSERT_TRUE(flow().poll.valid());
  // Now 750, which is 50 s past the limit of 700. The running poll holds the time-out back,
  // because its answer may be a finished sign-in.
  app.app_time = flow().deadline + 50;
  for (int i = 0; i < 20; ++i) account_google_flow(app);
  EXPECT_EQ(flow().state, kGoogleWaiting);

  // Stored before the server answers again; the other way round the held poll could come back as
  // pending, and the flow would then time out.
  answer("done", "", "late");
  standin_set_mode(standin, StandinMode::answer);
  ASSERT_TRUE(frames_until([&] { return !flow().poll.valid(); }));
  EXPECT_EQ(flow().state, kGoogleIdle);
  EXPECT_EQ(app.settings.account_name, "late");
}

TEST_F(GoogleFlow, APollAnswerAfterCancelIsIgnored) {
  begin();
  standin_set_mode(standin, StandinMode::silent);
  app.app_time = flow().next_poll;
  account_google_flow(app);
  ASSERT_TRUE(flow().poll.valid());
  // Kept because the cancel empties flow().ticket, and the late answer still has to be stored
  // under it.
  const std::string ticket = flow().ticket;
  account_google_cancel(app);
  EXPECT_EQ(flow().state, kGoogleIdle);
  EXPECT_TRUE(flow().ticket.empty());
  EXPECT_TRUE(flow().url.empty());

  standin_set_google_status(standin, ticket, {"done", "", "ghost", ""});
  standin_set_mode(standin, StandinMode::answer);
  ASSERT_TRUE(within([&] {
    account_google_flow(app);
    return net_workers_running() == 0;
  }));
  // The worker may have ended after the last step in the loop, so one more frame lets the flow
  // meet its answer.
  account_google_flow(app);
  EXPECT_EQ(flow().state, kGoogleIdle);
  EXPECT_TRUE(app.settings.token.empty());
  EXPECT_TRUE(toasts().empty());
}

// The panel and the prompt, drawn headless.
class GooglePanel : public ScreenFixture<int> {
 protected:
  std::vector<std::string> opened;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.settings.server_url = "http://127.0.0.1:1";
    app_.settings.token = "tok";
    app_.platform.open_external = [this](const std::string& address) {
      opened.push_back(address);
      return true;
    };
    // google_on with an empty address is an account that can be linked but isn't yet, the case in
    // which both the button and the prompt are drawn.
    status().me = {{"google_on", true}, {"google", ""}};
  }
  void TearDown() override {
    account_google_abandon_threads(flow());
    ScreenFixture::TearDown();
  }
  AccountStatus& status() { return account_status(app_); }
  GoogleSignInState& flow() { return google_sign_in(app_); }
  void show(bool prompt) {
    for (int i = 0; i < 2; ++i)
      frame([&] {
        // The capture starts afresh in each frame, so texts() holds the second frame alone: a
        // linked panel gives one text, not two.
        rtl_capture_frame_begin();
        if (prompt) {
          account_protect_prompt(app_);
        } else {
          account_google_link(app_);
        }
      });
  }
  std::vector<std::string> drawn(bool prompt) {
    show(prompt);
    return texts();
  }
  // In link mode, a step of the flow set by hand.
  void set_flow(int state, bool link = true) {
    // No request is behind the state, so it stays until a click or a cancel changes it. The error
    // is filled in whatever the state, which lets a test see that it isn't drawn while opening.
    flow().state = state;
    flow().link = link;
    flow().url = "https://accounts.google.com/x";
    flow().error = "Google said no.";
  }
};

TEST_F(GooglePanel, NothingWithoutAConnectionOrGoogle) {
  struct Case {
    const char* what;
    std::string token;
    json me;
  } cases[] = {
      {"not connected", "", {{"google_on", true}}},
      {"google off", "tok", {{"google_on", false}}},
      {"no status", "tok", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_.settings.token = c.token;
    status().me = c.me;
    EXPECT_TRUE(drawn(false).empty());
    EXPECT_TRUE(drawn(true).empty());
  }
}

TEST_F(GooglePanel, ALinkedAddressShowsInThePanelAndHidesThePrompt) {
  status().me["google"] = "salma@example.org";
  EXPECT_TRUE(drawn(true).empty());
  const std::vector<std::string> t = drawn(false);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NE(t[0].find("Google account linked: salma@example.org"), std::string::npos) << t[0];
}

TEST_F(GooglePanel, ButtonStartsLinkModeAndFollowsIt) {
  show(false);
  EXPECT_TRUE(shown("Link your Google account"));
  click_drawn_text("Link your Google account", [&] { show(false); });
  EXPECT_TRUE(flow().link);
  EXPECT_EQ(flow().state, kGoogleOpening);
  // The click began a real request. Cancelling drops it, so that its failure can't overwrite the
  // states set by hand next.
  account_google_cancel(app_);

  set_flow(kGoogleOpening);
  EXPECT_TRUE(drawn(false) == std::vector<std::string>{"Opening Google..."});
  set_flow(kGoogleWaiting);
  show(false);
  EXPECT_TRUE(shown("Waiting for Google..."));
  EXPECT_TRUE(shown("Choose your Google account in the browser, then come back here."));
  click_drawn_text("Open the Google page again", [&] { show(false); });
  EXPECT_EQ(opened, std::vector<std::string>{"https://accounts.google.com/x"});
  click_drawn_text("Cancel", [&] { show(false); });
  EXPECT_EQ(flow().state, kGoogleIdle);

  set_flow(kGoogleFailed);
  show(false);
  EXPECT_TRUE(shown("Google said no."));
  // A login-mode flow shows no error of its own here.
  set_flow(kGoogleFailed, false);
  show(false);
  EXPECT_FALSE(shown("Google said no."));
}

TEST_F(GooglePanel, ALoginFlowKeepsTheButtonPlainAndDisabled) {
  set_flow(kGoogleWaiting, false);
  show(false);
  const std::string label = "Link your Google account";
  EXPECT_TRUE(shown(label));
  EXPECT_FALSE(shown("Waiting for Google..."));
  // The button is drawn but takes no click during a sign-in; otherwise this would turn the running
  // flow into a linking one.
  click_drawn_text(label, [&] { show(false); });
  EXPECT_FALSE(flow().link);
  EXPECT_EQ(flow().state, kGoogleWaiting);
}

TEST_F(GooglePanel, NotNowHidesThePromptUnlessTheFlowIsBusy) {
  show(true);
  EXPECT_TRUE(shown("Protect your account"));
  EXPECT_TRUE(shown("Link your Google account"));
  for (int state : {kGoogleOpening, kGoogleWaiting, kGoogleFinishing}) {
    set_flow(state, false);
    show(true);
    EXPECT_FALSE(shown("Not now")) << state;
  }
  set_flow(kGoogleIdle);
  click_drawn_text("Not now", [&] { show(true); });
  // The dismissal is kept in the flow's state, so the prompt stays away in later frames.
  EXPECT_TRUE(flow().prompt_dismissed);
  EXPECT_TRUE(drawn(true).empty());
}

TEST_F(GooglePanel, EveryDrawnTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int state : {kGoogleIdle, kGoogleOpening, kGoogleWaiting, kGoogleFailed}) {
    set_flow(state);
    show(true);
  }
  status().me["google"] = "salma@example.org";
  show(false);
  // set_flow() puts its own error in place of the flow's, so the two failure texts are drawn
  // directly to have their entries looked up.
  for (const char* t : {"Google account linked: salma@example.org", "Google sign-in took too long. Try again.",
                        "Unexpected reply from the server."})
    frame([&] { ui_text(t); });
  // "Google said no." plays the server's own words here, so it needs no entry.
  EXPECT_EQ(arabic_misses_except("Debug|Google said no\\."), std::vector<std::string>{});
}

}  // namespace
