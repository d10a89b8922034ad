// The signed-in account as the server last described it ("/api/me"), kept
// fresh while the device is connected, and the learner profile the server's
// AI fits its questions and explanations to. Only the UI thread touches it.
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

// The App's one status, made on first use.
AccountStatus& account_status(App& app);
void account_status_refresh(App& app);
// The per-frame step, after the Google flow's.
void account_status_tick(App& app);
// Single keys of the status, read tolerantly.
bool account_status_google_on(const AccountStatus& status);
std::string account_status_google(const AccountStatus& status);
