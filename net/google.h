// Signing in with a Google account, and linking one to the account signed in
// here: the server does the Google side; the program opens the Google page in
// the browser and asks the server every few seconds how it went. One flow per
// run, kept in the App; only the UI thread touches it.
#pragma once

#include <future>
#include <string>

#include "net/server.h"

struct App;

enum GoogleFlowStep {
  kGoogleIdle = 0,
  kGoogleOpening = 1,    // the begin request runs
  kGoogleWaiting = 2,    // the Google page is open; the server is polled
  kGoogleNaming = 3,     // "signup": a new account needs a user name
  kGoogleFinishing = 4,  // the finish request runs
  kGoogleLinked = 5,
  kGoogleFailed = 6,     // `error` says why
};

struct GoogleSignInState {
  int state = kGoogleIdle;
  bool link = false;  // link mode; else login mode
  std::string url, ticket;  // from the begin request
  std::string server;       // where every request of this flow goes
  std::string email;        // reported with "signup" or "linked"
  std::string error;
  double next_poll = 0;  // App clock
  double deadline = 0;   // App clock
  std::future<GoogleBeginReply> begin;
  std::future<GooglePollReply> poll;
  std::future<AuthReply> finish;
  // "Not now" on the Protect-your-account prompt, for this run.
  bool prompt_dismissed = false;
};

// The App's one flow, made on first use.
GoogleSignInState& google_sign_in(App& app);
// Opening, waiting or finishing.
bool account_google_busy(const GoogleSignInState& flow);

void account_google_start(App& app, bool link);
// The per-frame step, right after sync_tick.
void account_google_flow(App& app);
void account_google_reopen(App& app);
void account_google_cancel(App& app);
void account_google_choose_name(App& app, const std::string& name, bool adult);
// Drops every pending request without waiting for its thread.
void account_google_abandon_threads(GoogleSignInState& flow);
