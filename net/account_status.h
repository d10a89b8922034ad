// The signed-in account as the server last described it ("/api/me"), kept
// fresh while the device is connected, and the learner profile the server's
// AI fits its questions and explanations to. Only the UI thread touches it;
// the requests run on net workers.
#pragma once

#include <future>
#include <string>

#include "core/json_util.h"
#include "net/server.h"

struct App;
struct Settings;

// One "/api/me" reply with the token it was asked with.
struct AccountStatusReply {
  std::string token;  // secret
  ApiReply reply;
};

// The profile editor's working copy; the saved profile lives on the server.
struct LearnerProfile {
  int level = 1;  // 0 beginner, 1 average, 2 advanced
  int style = 0;  // 0 short, 1 detailed
  int lang = 2;   // 0 ar, 1 en, 2 mix
  std::string hard;
  bool loaded = false;  // taken from the status once for this account
  std::future<ApiReply> save;
};

struct AccountStatus {
  json me = json::object();
  std::future<AccountStatusReply> request;
  std::string status_token;  // secret: the token `me` belongs to
  double next_refresh = 3.0;  // App clock
  LearnerProfile profile;
};

inline constexpr double kAccountStatusEvery = 600;  // seconds between refreshes
inline constexpr int kAccountStatusTimeout = 20;
inline constexpr int kProfileSaveTimeout = 30;

// The App's one status, made on first use.
AccountStatus& account_status(App& app);
// Asks for "/api/me" while connected and no request runs; else nothing.
void account_status_refresh(App& app);
// The per-frame step, after the Google flow's. A status reply asked with
// another token than the Settings' one now (the student switched accounts
// meanwhile) is dropped and asked for again.
void account_status_tick(App& app);
// Reads one "/api/me" reply into `me`: 200..299 its object (an empty one when
// the body held none), 401 an empty object, anything else leaves `me`.
void account_status_take_reply(json& me, const ApiReply& reply);
// Single keys of the status, read tolerantly.
bool account_status_google_on(const AccountStatus& status);
std::string account_status_google(const AccountStatus& status);

// Takes the choices from me["profile"] once (while `loaded` is false); a
// status without "profile" leaves them.
void account_profile_load(LearnerProfile& profile, const json& me);
// What "Save" posts: level, style, lang, hard (trimmed), major, year.
json account_profile_body(const LearnerProfile& profile, const Settings& settings);
// Starts the save to "/api/me/profile" unless one runs; its reply is taken by
// account_status_tick.
void account_profile_save(App& app);
