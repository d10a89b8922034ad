// The Settings screen's account page: who is signed in and the sync state,
// the Google link, signing out or, for a guest, the way to log in; then the
// password change and the learner profile while connected.
#include <imgui.h>

#include <string>
#include <utility>

#include "app/app.h"
#include "app/settings.h"
#include "app/shell/settings_screen.h"
#include "net/screens/account_panels.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "net/worker.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the account page anew each frame and runs the password change beside it. The page first
// picks what to show from the connection state, then the password part collects a finished reply
// before it draws, so the outcome and the button agree within one frame. The request held in the
// screen is the link between the two sides: while it is valid a change is under way, and once its
// reply is taken the next one may start. The server call runs on a worker with its own copies, so
// drawing never waits for it.
constexpr size_t kPasswordMin = 8;
constexpr int kPasswordTimeout = 30;

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

void signed_in_part(App& app) {
  const std::string name =
      app.settings.account_name.empty() ? tr_string("your account") : app.settings.account_name;
  ui_textf("%s  %s", icon(Icon::user), (tr_string("Signed in as") + " " + name).c_str());
  const std::string sync_line = tr_string("Saved on this device and synced to your account while the app is open.") +
                                "  " + tr_string(sync_short_status(sync_state(app)));
  muted_wrapped(sync_line.c_str());
  account_google_link(app);
  // Only asks for the confirmation; the popup with the same id, "signout", in
  // settings_screen_account_page does the signing out.
  if (ui_ghost_button(icon_label(Icon::sign_out, "Sign out").c_str())) ui_confirm_request("signout");
}

void guest_part(App& app) {
  muted_wrapped(
      "You're using Vardel Dedur as a guest: everything is saved on this device only. Log in to keep it in your "
      "account and use it on your other devices.");
  if (ui_primary_button(icon_label(Icon::log_in, "Log in or sign up").c_str())) welcome_state(app).asked_for = true;
}

}  // namespace

void settings_screen_account_page(SettingsScreen& screen, App& app) {
  // Read once, so a sign-out confirmed further down doesn't change which parts this frame draws;
  // the guest view comes with a later frame.
  const bool connected = settings_is_connected(app.settings);
  ImGui::Spacing();
  ui_card_begin("sync");
  ui_heading("Your account");
  if (connected) {
    signed_in_part(app);
  } else {
    guest_part(app);
  }
  // Polled on every draw, outside the branch above, because the answer comes frames after the
  // button was clicked.
  if (ui_confirm_popup("signout",
                       "Sign out of your account on this device? Everything stays on this device; log in again any "
                       "time.",
                       "Sign out")) {
    account_sign_out(app);
  }
  ui_card_end();
  if (!connected) return;
  settings_screen_password_part(screen, app);
  profile_editor_draw(app);
}

void settings_screen_take_password_reply(SettingsScreen& screen) {
  // Leaves at once while the reply is pending, so get() below can't hold up the frame.
  if (!net_is_ready(screen.password_request)) return;
  const ApiReply reply = screen.password_request.get();
  screen.password_message_ok = reply.status >= 200 && reply.status <= 299;
  if (screen.password_message_ok) {
    screen.password_message = tr_string("Password changed. Use the new one to log in on other devices.");
    // Emptying the fields also disables the button again; after a failure they keep their text for
    // another try.
    screen.new_password.clear();
    screen.new_password_again.clear();
  } else {
    screen.password_message = reply.error.empty() ? tr_string("The server couldn't be reached.") : reply.error;
  }
}

void settings_screen_change_password(SettingsScreen& screen, App& app) {
  // A second start would replace the request still under way.
  if (screen.password_request.valid()) return;
  // Reset before the checks, so that a refusal after an earlier success is drawn in the danger
  // colour.
  screen.password_message_ok = false;
  if (screen.new_password.size() < kPasswordMin) {
    screen.password_message = tr_string("Passwords are 8 to 200 characters.");
    return;
  }
  if (screen.new_password != screen.new_password_again) {
    screen.password_message = tr_string("The two passwords aren't the same.");
    return;
  }
  screen.password_message.clear();
  // The address, token and password are copied in here on the window's thread; the worker touches
  // neither the screen nor the settings, so the fields may be edited meanwhile.
  screen.password_request = net_start_worker<ApiReply>(
      [url = app.settings.server_url, token = app.settings.token, body = json{{"password", screen.new_password}}] {
        return settings_screen_password_request(url, token, body);
      });
}

ApiReply settings_screen_password_request(std::string server_url, std::string token, json body) {
  return server_post_json(server_url, token, "/api/me/password", body, kPasswordTimeout);
}

void settings_screen_password_part(SettingsScreen& screen, App& app) {
  settings_screen_take_password_reply(screen);
  ImGui::Spacing();
  ui_card_begin("password");
  ui_heading("Change password");
  muted_wrapped("Forgot your password? You can set a new one here, because you're logged in on this device.");
  // The checkbox is drawn after the fields, so ticking it shows the text from the next frame on.
  const ImGuiInputTextFlags hidden = screen.show_password ? 0 : ImGuiInputTextFlags_Password;
  ui_input_string(ui_field_label("New password", 18), "At least 8 characters", screen.new_password, hidden);
  ui_input_string(ui_field_label("New password again", 18), nullptr, screen.new_password_again, hidden);
  ui_checkbox("Show password", &screen.show_password);
  const bool running = screen.password_request.valid();
  // A password that is too short still leaves the button enabled: the click then explains the
  // rule.
  ImGui::BeginDisabled(running || screen.new_password.empty());
  if (ui_primary_button(running ? "Saving..." : "Change password")) settings_screen_change_password(screen, app);
  ImGui::EndDisabled();
  if (!screen.password_message.empty()) {
    const ThemeColors& theme = ui_theme();
    ui_text_wrapped_colored(screen.password_message_ok ? theme.success : theme.danger,
                            screen.password_message.c_str());
  }
  ui_card_end();
}
