/*
 * Keeps the app's picture of the signed-in account in step with the server and sends the learner
 * profile back. Each frame, account_status_tick takes finished replies, then asks again if the
 * token changed or the refresh time came. Workers get copies of the address and token and answer
 * through futures, so the frame doesn't wait for the network. The reply lands in `me`, from which
 * the editor's indexes are filled once per account and turned back into words for saving. A
 * successful save asks for the status again.
 */
#include "net/account_status.h"

#include <memory>
#include <utility>

#include "app/app.h"
#include "app/settings.h"
#include "core/text.h"
#include "net/worker.h"

namespace {

const char* const kLevels[] = {"beginner", "average", "advanced"};
const char* const kStyles[] = {"short", "detailed"};
const char* const kLanguages[] = {"ar", "en", "mix"};

// An index outside the table gives the word at `fallback`: for kLevels with fallback 1, both -1
// and 3 give "average".
template <size_t N>
const char* value_of(const char* const (&values)[N], int index, int fallback) {
  return values[index >= 0 && index < static_cast<int>(N) ? index : fallback];
}

bool is_2xx(int status) { return status >= 200 && status <= 299; }

void take_status_reply(App& app, AccountStatus& st) {
  if (!net_is_ready(st.request)) return;
  // get() leaves the future invalid, which is what lets account_status_refresh start the next
  // request.
  AccountStatusReply r = st.request.get();
  if (r.token != app.settings.token) {
    // Asked for another account than the one signed in now. An empty token
    // is a worker that never ran: no reply, asked again at the next occasion.
    if (!r.token.empty()) account_status_refresh(app);
    return;
  }
  account_status_take_reply(st.me, r.reply);
}

void take_save_reply(App& app, LearnerProfile& p) {
  if (!net_is_ready(p.save)) return;
  const ApiReply r = p.save.get();
  if (is_2xx(r.status)) {
    app_show_toast(app.toasts, "Saved: the AI will fit its questions and explanations to you.", false, app.app_time);
    account_status_refresh(app);
    return;
  }
  app_show_toast(app.toasts, r.error.empty() ? "The server couldn't be reached." : r.error, true, app.app_time);
}

}  // namespace

AccountStatus& account_status(App& app) {
  if (!app.account_status) app.account_status = std::make_shared<AccountStatus>();
  return *app.account_status;
}

void account_status_refresh(App& app) {
  AccountStatus& st = account_status(app);
  if (!settings_is_connected(app.settings) || st.request.valid()) return;
  st.request = net_start_worker<AccountStatusReply>(
      [url = app.settings.server_url, token = app.settings.token] {
        return AccountStatusReply{token, server_get_json(url, token, "/api/me", kAccountStatusTimeout)};
      });
}

void account_status_tick(App& app) {
  AccountStatus& st = account_status(app);
  take_status_reply(app, st);
  take_save_reply(app, st.profile);
  const double now = app.app_time;
  // A request for the old token may still be running, and then the refresh starts nothing; its
  // reply fails the token check in take_status_reply, which asks again. Clearing `loaded` lets the
  // new account's profile replace the old choices.
  if (app.settings.token != st.status_token) {
    st.status_token = app.settings.token;
    st.me = json::object();
    st.profile.loaded = false;
    st.next_refresh = now + kAccountStatusEvery;
    account_status_refresh(app);
  } else if (now >= st.next_refresh) {
    // Moved on before asking, so a failing server is asked again after kAccountStatusEvery, not on
    // the next frame.
    st.next_refresh = now + kAccountStatusEvery;
    account_status_refresh(app);
  }
}

void account_status_take_reply(json& me, const ApiReply& reply) {
  if (is_2xx(reply.status)) {
    me = reply.data.is_object() ? reply.data : json::object();
  } else if (reply.status == 401) {
    me = json::object();
  }
}

bool account_status_google_on(const AccountStatus& status) { return json_get_bool(status.me, "google_on", false); }

std::string account_status_google(const AccountStatus& status) { return json_get_string(status.me, "google"); }

void account_profile_load(LearnerProfile& p, const json& me) {
  if (p.loaded) return;
  const json* profile = json_find_member(me, "profile");
  if (!profile) return;
  const std::string level = json_get_string(*profile, "level");
  const std::string style = json_get_string(*profile, "style");
  const std::string lang = json_get_string(*profile, "lang");
  // A missing or unknown word gets the same default that value_of falls back to: "expert" gives 1,
  // saved as "average".
  p.level = level == "beginner" ? 0 : level == "advanced" ? 2 : 1;
  p.style = style == "detailed" ? 1 : 0;
  p.lang = lang == "ar" ? 0 : lang == "en" ? 1 : 2;
  p.hard = json_get_string(*profile, "hard");
  p.loaded = true;
}

json account_profile_body(const LearnerProfile& p, const Settings& s) {
  return {{"level", value_of(kLevels, p.level, 1)},
          {"style", value_of(kStyles, p.style, 0)},
          {"lang", value_of(kLanguages, p.lang, 2)},
          {"hard", text_trim(p.hard)},
          {"major", s.major},
          {"year", s.study_year}};
}

void account_profile_save(App& app) {
  LearnerProfile& p = account_status(app).profile;
  if (p.save.valid()) return;
  // The captures are built here, before the worker starts, so later edits to the profile don't
  // reach a running save.
  p.save = net_start_worker<ApiReply>(
      [url = app.settings.server_url, token = app.settings.token, body = account_profile_body(p, app.settings)] {
        return server_post_json(url, token, "/api/me/profile", body, kProfileSaveTimeout);
      });
}
