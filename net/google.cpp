/*
 * Steps a sign-in through its states, with each server request on a worker whose future sits in
 * the shared GoogleSignInState. account_google_start asks for a page address and a ticket;
 * account_google_flow, called again and again, collects that reply, opens the page and polls with
 * the ticket. A poll can sign the student in, report a link, fail, or ask for a user name. In that
 * last case account_google_choose_name sends the name with the same ticket, and
 * account_google_flow collects the answer.
 */
#include "net/google.h"

#include <memory>
#include <utility>

#include "app/app.h"
#include "app/settings.h"
#include "core/text.h"
#include "net/account_status.h"
#include "net/sync.h"
#include "net/worker.h"

namespace {

constexpr double kFirstPoll = 3.0;   // after the page opened
constexpr double kPollEvery = 2.0;   // from the start of the previous poll
constexpr double kTimeLimit = 600.0;

// The token a "done" answer signs in with, under the rule of every account
// reply: no token, no sign-in.
AuthReply done_reply(const GooglePollReply& poll) {
  AuthReply a;
  a.token = poll.token;
  a.name = poll.name;
  a.ok = !a.token.empty();
  if (!a.ok) a.error = "Unexpected reply from the server.";
  return a;
}

// Turns one poll answer into the next state. A "done" without a token ends the flow as failed
// instead of polling on.
void take_poll(App& app, GoogleSignInState& flow, const GooglePollReply& reply) {
  if (flow.state != kGoogleWaiting) return;  // cancelled or ended meanwhile
  if (reply.status == "done") {
    const AuthReply auth = done_reply(reply);
    if (!auth.ok) {
      flow.state = kGoogleFailed;
      flow.error = auth.error;
      return;
    }
    flow.state = kGoogleIdle;
    account_finish_google(app, flow.server, auth, true);
  } else if (reply.status == "signup") {
    flow.email = reply.email;
    flow.state = kGoogleNaming;
  } else if (reply.status == "linked") {
    flow.email = reply.email;
    flow.state = kGoogleLinked;
    app_show_toast(app.toasts, "Google account linked: " + flow.email, false, app.app_time);
    account_status_refresh(app);
  } else if (reply.status == "error") {
    flow.state = kGoogleFailed;
    flow.error = reply.error;
  }
  // Anything else ("offline", a waiting word): keep polling.
}

}  // namespace

GoogleSignInState& google_sign_in(App& app) {
  if (!app.google) app.google = std::make_shared<GoogleSignInState>();
  return *app.google;
}

bool account_google_busy(const GoogleSignInState& flow) {
  return flow.state == kGoogleOpening || flow.state == kGoogleWaiting || flow.state == kGoogleFinishing;
}

void account_google_start(App& app, bool link) {
  GoogleSignInState& flow = google_sign_in(app);
  if (account_google_busy(flow)) return;
  account_google_abandon_threads(flow);
  flow.link = link;
  flow.email.clear();
  flow.error.clear();
  const std::string& own = app.settings.server_url;
  // Only linking uses the address from the settings, and only when it isn't blank; a login goes to
  // the default server even if another is set. The choice is kept in the flow, so a later change
  // of settings can't send the ticket elsewhere.
  flow.server = link && !text_trim(own).empty() ? own : settings_default_server_url();
  std::string token = link ? app.settings.token : std::string();
  flow.state = kGoogleOpening;
  // The worker gets copies, so it needs neither the App nor the flow and may outlive a cancel.
  flow.begin = net_start_worker<GoogleBeginReply>(
      [server = flow.server, token = std::move(token), mode = std::string(link ? "link" : "login")] {
        return server_google_begin(server, token, mode);
      });
}

void account_google_flow(App& app) {
  GoogleSignInState& flow = google_sign_in(app);
  const double now = app.app_time;

  if (net_is_ready(flow.begin)) {
    // get() leaves the future invalid, so one reply is handled once.
    const GoogleBeginReply reply = flow.begin.get();
    if (reply.ok) {
      flow.url = reply.url;
      flow.ticket = reply.ticket;
      flow.state = kGoogleWaiting;
      flow.next_poll = now + kFirstPoll;
      flow.deadline = now + kTimeLimit;
      app_open_external(app, flow.url);
    } else {
      flow.state = kGoogleFailed;
      flow.error = reply.error;
    }
  }

  // A poll in flight is answered first, even past the limit.
  if (flow.state == kGoogleWaiting && !flow.poll.valid()) {
    if (now >= flow.deadline) {
      flow.state = kGoogleFailed;
      flow.error = "Google sign-in took too long. Try again.";
    } else if (now >= flow.next_poll) {
      // With the begin reply at 100 s, the first poll is due at 103 and the next at 105. If the
      // first answer comes only at 108, the next poll starts on the following call, since one runs
      // at a time.
      flow.next_poll = now + kPollEvery;
      flow.poll = net_start_worker<GooglePollReply>(
          [server = flow.server, ticket = flow.ticket] { return server_google_poll(server, ticket); });
    }
  }

  if (net_is_ready(flow.poll)) take_poll(app, flow, flow.poll.get());

  if (net_is_ready(flow.finish)) {
    const AuthReply reply = flow.finish.get();
    if (reply.ok) {
      flow.state = kGoogleIdle;
      account_finish_google(app, flow.server, reply, false);
    } else {
      // Back to naming with the ticket kept, so another name can be tried without a new Google
      // page.
      flow.state = kGoogleNaming;
      flow.error = reply.error;
    }
  }
}

void account_google_reopen(App& app) {
  GoogleSignInState& flow = google_sign_in(app);
  // The deadline and the polling run on unchanged.
  if (flow.state == kGoogleWaiting && !flow.url.empty()) app_open_external(app, flow.url);
}

void account_google_cancel(App& app) {
  GoogleSignInState& flow = google_sign_in(app);
  // With the futures dropped, a late answer can't move the flow out of idle.
  account_google_abandon_threads(flow);
  flow.state = kGoogleIdle;
  flow.error.clear();
  flow.ticket.clear();
  flow.url.clear();
}

void account_google_choose_name(App& app, const std::string& name, bool adult) {
  GoogleSignInState& flow = google_sign_in(app);
  // A second press finds the state already at finishing and sends nothing.
  if (flow.state != kGoogleNaming || flow.finish.valid()) return;
  flow.error.clear();
  flow.state = kGoogleFinishing;
  // The captures, device_key among them, are evaluated here on the calling thread, not on the
  // worker.
  flow.finish = net_start_worker<AuthReply>(
      [server = flow.server, ticket = flow.ticket, name = text_trim(name), adult, device = device_key(app)] {
        return server_google_finish(server, ticket, name, adult, device);
      });
}

void account_google_abandon_threads(GoogleSignInState& flow) {
  // Each worker hands its result through a promise of its own: dropping the
  // future never waits, and the late result goes nowhere.
  flow.begin = {};
  flow.poll = {};
  flow.finish = {};
}
