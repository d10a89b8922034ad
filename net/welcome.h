// The welcome screen's state and its form: log in, sign up, Google, or go on
// as a guest, at the default server address. Only the UI thread touches it.
#pragma once

#include <future>
#include <string>

#include "net/server.h"

struct App;

struct WelcomeState {
  bool asked_for = false;  // shown on request although welcome_done is set
  int mode = 0;            // 0 log in, 1 sign up
  std::string name;
  std::string password, password2;  // secret
  std::string invite;
  std::string address;  // set at the first draw of each run
  bool show_password = false;
  bool adult = false;
  std::string error;
  bool first_draw_done = false;
  bool submitted = false;      // an account request was started from here
  bool google_chosen = false;  // the screen follows the Google flow
  std::future<ServerInfo> probe;
  std::string last_probed;
  bool info_known = false;
  ServerInfo info;
};

// The App's one welcome state, made on first use.
WelcomeState& welcome_state(App& app);
bool welcome_should_show(App& app);
void welcome_probe_server(WelcomeState& welcome);
void welcome_submit(App& app);
void welcome_abandon_probe_thread(WelcomeState& welcome);
// The program's one-line notice, at the foot of the welcome screen and of
// the About page.
void copyright_line(std::string& out, bool arabic);
