// The welcome screen's state and its form: log in, sign up, Google, or go on
// as a guest, at the default server address. Only the UI thread touches it.
#pragma once

#include <cstdint>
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

inline constexpr const char* kWelcomeNameRule = "User names are 2-32 characters: letters, numbers, _ - .";
inline constexpr const char* kWelcomeAdultsOnly =
    "Vardel Dedur is for students aged 18 and over. School students use Vardel Dedur School.";

// The App's one welcome state, made on first use.
WelcomeState& welcome_state(App& app);
bool welcome_should_show(App& app);
// Whether the name, trimmed, is 2-32 bytes of ASCII letters, digits, "_",
// "-" and "." that doesn't start with ".".
bool welcome_name_ok(const std::string& name);
// The form's checks in order: the first failure's message, or "" when the
// form may be sent.
std::string welcome_form_error(const WelcomeState& welcome);
// An account request or the Google flow is under way.
bool welcome_busy(App& app);
// Forgets the last probed address when 30 s have passed since it was last
// forgotten (now_ms: milliseconds since 1970), probes when due, and takes a
// ready answer. Once per frame.
void welcome_probe_tick(WelcomeState& welcome, int64_t now_ms);
// The time of the last forgetting is one for the whole program (0 at start);
// tests put it back.
void welcome_reset_probe_clock();
void welcome_probe_server(WelcomeState& welcome);
void welcome_submit(App& app);
void welcome_abandon_probe_thread(WelcomeState& welcome);
// The program's one-line notice, at the foot of the welcome screen and of
// the About page.
void copyright_line(std::string& out, bool arabic);
