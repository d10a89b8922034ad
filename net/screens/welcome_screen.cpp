// The welcome screen: one centred column over the whole window with the
// language switch, log in or sign up, Google, and going on as a guest.
#include "net/screens/welcome_screen.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/settings.h"
#include "core/timeid.h"
#include "net/google.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// A zero-width dummy moves the cursor down by `em` font heights; ImGui adds its usual item spacing
// on top.
void gap(float em) { ImGui::Dummy(ImVec2(0, ui_em(em))); }

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

// A text field at x, `width` wide; true when Enter was pressed in it.
bool field(float x, float width, const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
  ImGui::SetCursorPosX(x);
  ImGui::SetNextItemWidth(width);
  // With EnterReturnsTrue the result reports the Enter key and not an edit, so callers that don't
  // submit on Enter can ignore it.
  return ui_input_string(id, hint, text, flags | ImGuiInputTextFlags_EnterReturnsTrue);
}

// Both password boxes take their flags from here, so the one "Show password" tick reveals or hides
// them together.
ImGuiInputTextFlags password_flags(const WelcomeState& w) {
  return w.show_password ? ImGuiInputTextFlags_None : ImGuiInputTextFlags_Password;
}

// Segment 1 is Arabic and any other value English. The choice goes into the settings and the
// translator, the style is applied again, and the settings are saved at once, without waiting for
// a login.
void choose_language(App& app, int segment) {
  app.settings.language = segment == 1 ? "ar" : "en";
  tr_set_language(app.settings.language);
  app_apply_style(app);
  app_save_settings(app);
}

void language_switch(App& app, float x, float w) {
  const float seg = ui_em(5.5f);
  // Right-aligns two segments and the one gap between them: with w = 400, seg = 90 and a spacing
  // of 8 the switch starts at x + 212 and ends at x + 400.
  ImGui::SetCursorPosX(x + w - 2 * seg - ImGui::GetStyle().ItemSpacing.x);
  const char* const languages[] = {"English", "العربية"};
  int language = app.settings.language == "ar" ? 1 : 0;
  if (ui_segmented("welcome_lang", languages, 2, &language, seg)) choose_language(app, language);
}

void title(float x) {
  ImGui::SetCursorPosX(x);
  ui_push_font(2, 1.9f);
  ImGui::TextColored(ui_theme().accent, "%s", icon(Icon::brand));
  ImGui::SameLine();
  ImGui::TextUnformatted("Vardel Dedur");
  ui_pop_font();
}

// "Continue with Google" and what the flow shows under it.
void google_part(App& app, WelcomeState& w, float x, float w_col, bool account_running) {
  GoogleSignInState& flow = google_sign_in(app);
  gap(0.2f);
  const std::string word = tr_string("or");
  // The translated word is measured, as its width differs by language; max keeps a word wider than
  // the column from starting left of x.
  ImGui::SetCursorPosX(x + std::max(0.0f, (w_col - ImGui::CalcTextSize(word.c_str()).x) / 2));
  ImGui::TextColored(ui_theme().text_muted, "%s", "or");
  const char* label = "Continue with Google";
  // The progress labels need google_chosen as well as the flow's state, so a flow that wasn't
  // started from this screen leaves the button's usual label.
  if (w.google_chosen && flow.state == kGoogleOpening) label = "Opening Google...";
  if (w.google_chosen && flow.state == kGoogleWaiting) label = "Waiting for Google...";
  ImGui::SetCursorPosX(x);
  ImGui::BeginDisabled(account_running || account_google_busy(flow));
  if (ui_secondary_button(label, ImVec2(w_col, 0))) {
    // Both error sources are emptied, because form() shows the account error whenever the screen's
    // own is empty; an old message would otherwise stay above the new attempt.
    w.error.clear();
    sync_state(app).account_error.clear();
    w.google_chosen = true;
    account_google_start(app, false);
  }
  ImGui::EndDisabled();
  // Errors and the waiting hint belong to a flow chosen here; without that choice the part ends at
  // the button.
  if (!w.google_chosen) return;
  if (flow.state == kGoogleFailed && !flow.error.empty()) {
    ImGui::SetCursorPosX(x);
    ui_text_wrapped_colored(ui_theme().danger, flow.error.c_str());
  } else if (flow.state == kGoogleWaiting) {
    ImGui::SetCursorPosX(x);
    muted_wrapped("Choose your Google account in the browser, then come back here.");
    ImGui::SetCursorPosX(x);
    if (ui_ghost_button("Open the Google page again")) account_google_reopen(app);
    ImGui::SameLine();
    // ImGui shows only the text before "##"; the rest just makes the widget's ID distinct.
    if (ui_ghost_button("Cancel##google")) {
      account_google_cancel(app);
      // Dropping the choice hides the flow's messages and keeps welcome_draw from taking a later
      // idle state for a finished sign-in.
      w.google_chosen = false;
    }
  }
}

// Draws the log-in (mode 0) or sign-up (mode 1) form and starts the request through
// welcome_submit. The outcome isn't handled here: welcome_draw notices it in a later frame.
void form(App& app, WelcomeState& w, float x, float w_col) {
  const SyncState& sync = sync_state(app);
  const bool busy = welcome_busy(app);
  // A valid future means that an account request is still out. This picks the progress label,
  // while the wider `busy` locks the inputs.
  const bool account_running = sync.auth_result.valid();
  const ImGuiStyle& style = ImGui::GetStyle();

  ImGui::SetCursorPosX(x);
  const char* const modes[] = {"Log in", "Sign up"};
  if (ui_segmented("##mode", modes, 2, &w.mode, w_col / 2 - style.ItemSpacing.x / 2)) w.error.clear();
  gap(0.3f);

  bool enter = false;
  ImGui::BeginDisabled(busy);
  // Enter in the name field is ignored; only the password fields submit.
  field(x, w_col, "##name", "User name", w.name, ImGuiInputTextFlags_CharsNoBlank);
  enter |= field(x, w_col, "##pw", "Password", w.password, password_flags(w));
  if (w.mode == 1) {
    enter |= field(x, w_col, "##pw2", "Password again", w.password2, password_flags(w));
    // The invite field appears only once the server's info has come and asks for one.
    if (w.info_known && w.info.invite_required) field(x, w_col, "##invite", "Invite code", w.invite, 0);
    ImGui::SetCursorPosX(x);
    ui_checkbox("I'm 18 or older", &w.adult);
  }
  ImGui::SetCursorPosX(x);
  ui_checkbox("Show password", &w.show_password);
  ImGui::EndDisabled();

  // A notice says that the server can't do what the chosen mode needs. It waits for good info, so
  // an unreachable server brings no notice, and while it is set it blocks submitting.
  const char* notice = nullptr;
  if (w.info_known && w.info.ok) {
    if (w.mode == 1 && !w.info.registration)
      notice = "Sign-up is closed on this server - ask the person who runs it for an account.";
    if (w.mode == 0 && !w.info.login)
      notice = "This server is too old for password logins - update vizivudader-server, or continue as a guest "
               "for now.";
  }
  if (notice) {
    ImGui::SetCursorPosX(x);
    ui_text_wrapped_colored(ui_theme().warning, notice);
  }
  // The screen's own error goes before the account error kept in the sync state, so only one
  // message shows at a time.
  const std::string& message = w.error.empty() ? sync.account_error : w.error;
  if (!message.empty()) {
    ImGui::SetCursorPosX(x);
    ui_text_wrapped_colored(ui_theme().danger, message.c_str());
  }

  std::string label;
  if (account_running) {
    label = w.mode == 1 ? "Creating account..." : "Logging in...";
  } else {
    label = w.mode == 1 ? icon_label(Icon::create_account, "Create account") : icon_label(Icon::log_in, "Log in");
  }
  const bool can_submit = !busy && notice == nullptr;
  ImGui::SetCursorPosX(x);
  ImGui::BeginDisabled(!can_submit);
  const bool clicked = ui_primary_button(label.c_str(), ImVec2(w_col, 0));
  ImGui::EndDisabled();
  // can_submit is tested again because Enter comes from the fields, which stay enabled while a
  // notice is up; disabling the button alone would let Enter through.
  if (can_submit && (clicked || enter)) welcome_submit(app);

  if (w.info_known && w.info.ok && w.info.google) google_part(app, w, x, w_col, account_running);

  gap(0.6f);
  // "Not now" is for someone who got past this screen before and opened it again on request; on a
  // first run the same button reads "Continue as guest".
  const bool not_now = app.settings.welcome_done && w.asked_for;
  const std::string guest = not_now ? std::string("Not now") : icon_label(Icon::user, "Continue as guest");
  ImGui::SetCursorPosX(x);
  ImGui::BeginDisabled(busy);
  if (ui_secondary_button(guest.c_str(), ImVec2(w_col, 0))) {
    app.settings.welcome_done = true;
    app_save_settings(app);
    w.asked_for = false;
    // Typed passwords are dropped from the state when the screen is left; the same is done after a
    // successful login below.
    w.password.clear();
    w.password2.clear();
    w.error.clear();
  }
  ImGui::EndDisabled();
  ImGui::SetCursorPosX(x);
  muted_wrapped(
      "As a guest everything stays on this device. Log in later from Settings > Your account - what you did as a "
      "guest goes into your account.");
}

}  // namespace

// Runs once per frame. It first fills in defaults, lets the server probe advance and checks
// whether a sign-in has just succeeded, in which case it returns without drawing. Otherwise it
// draws the window with either the normal form or the Google user-name form.
void welcome_draw(App& app) {
  WelcomeState& w = welcome_state(app);
  GoogleSignInState& flow = google_sign_in(app);
  // Done once only, so that later frames don't overwrite what the user has typed.
  if (!w.first_draw_done) {
    w.first_draw_done = true;
    w.address = settings_default_server_url();
    if (!app.settings.account_name.empty()) w.name = app.settings.account_name;
  }
  // app.clock, when set, replaces the system time, so the probe's timing can be driven from
  // outside.
  welcome_probe_tick(w, app.clock ? app.clock() : time_now_ms());

  // An idle flow with a connected account means that the Google sign-in went through.
  // google_chosen is needed too: without it, a user who is already connected and opens this screen
  // would have it closed at once.
  if (w.google_chosen && settings_is_connected(app.settings) && flow.state == kGoogleIdle) {
    w.google_chosen = false;
    w.asked_for = false;
    w.password.clear();
    w.password2.clear();
    return;
  }
  // The flag is cleared on the first frame after the request ends, whatever the outcome. On
  // success the screen closes; on failure drawing goes on and form() shows the account error.
  if (!welcome_busy(app) && w.submitted) {
    w.submitted = false;
    if (sync_state(app).account_error.empty() && settings_is_connected(app.settings)) {
      w.asked_for = false;
      w.password.clear();
      w.password2.clear();
      return;
    }
  }

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(1.2f), ui_em(1.2f)));
  ImGui::Begin("##welcome", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  // ImGui reads the window padding in Begin, so it can be popped right after and doesn't reach
  // child windows.
  ImGui::PopStyleVar();

  const float avail = ImGui::GetContentRegionAvail().x;
  // The column is at most 24 em wide and centred: with 1000 available and a column of 360, x is
  // 320 past the cursor's start. On a narrow window it takes the full width.
  const float w_col = std::min(ui_em(24), avail);
  const float x = (avail - w_col) / 2 + ImGui::GetCursorPosX();
  ImGui::PushTextWrapPos(x + w_col);

  language_switch(app, x, w_col);
  gap(ui_is_narrow() ? 1.0f : 3.0f);
  title(x);
  ImGui::SetCursorPosX(x);
  muted_wrapped("Your flashcards, quizzes and study plan, on all your devices.");
  gap(0.8f);

  // The name form also stays up while a new account is being finished, so that its progress label
  // and any error appear in place. With flow.link set, finishing doesn't count as naming.
  const bool naming = flow.state == kGoogleNaming || (flow.state == kGoogleFinishing && !flow.link);
  if (w.google_chosen && naming) {
    welcome_google_name_form(app, x, w_col);
  } else {
    form(app, w, x, w_col);
    gap(1.2f);
    std::string line;
    copyright_line(line, tr_language() == "ar");
    ui_push_font(0, 0.82f);
    ImGui::SetCursorPosX(x);
    muted_wrapped(line.c_str());
    ui_pop_font();
  }
  ImGui::PopTextWrapPos();
  ImGui::End();
}

void welcome_google_name_form(App& app, float x, float width) {
  WelcomeState& w = welcome_state(app);
  GoogleSignInState& flow = google_sign_in(app);
  const bool busy = account_google_busy(flow);
  // Sets its own wrap position, so it doesn't depend on the caller having pushed one.
  ImGui::PushTextWrapPos(x + width);

  ImGui::SetCursorPosX(x);
  ui_heading("Choose your user name");
  const std::string intro = tr_string("Signed in with Google as") + " " + flow.email + ". " +
                            tr_string("Your user name is how your friends and study groups find you.");
  ImGui::SetCursorPosX(x);
  muted_wrapped(intro.c_str());

  ImGui::BeginDisabled(busy);
  const bool enter = field(x, width, "##gname", "User name", w.name, ImGuiInputTextFlags_CharsNoBlank);
  ImGui::SetCursorPosX(x);
  ui_checkbox("I'm 18 or older", &w.adult);
  ImGui::EndDisabled();

  const std::string& message = w.error.empty() ? flow.error : w.error;
  if (!message.empty()) {
    ImGui::SetCursorPosX(x);
    ui_text_wrapped_colored(ui_theme().danger, message.c_str());
  }

  const std::string label = busy ? std::string("Creating account...") : icon_label(Icon::create_account, "Create account");
  ImGui::SetCursorPosX(x);
  ImGui::BeginDisabled(busy);
  const bool clicked = ui_primary_button(label.c_str(), ImVec2(width, 0));
  ImGui::EndDisabled();
  // The name rule and the age tick are checked here first; the flow gets the name only when both
  // pass, which is why `true` can be handed on for the adult flag.
  if (!busy && (clicked || enter)) {
    w.error.clear();
    if (!welcome_name_ok(w.name)) {
      w.error = kWelcomeNameRule;
    } else if (!w.adult) {
      w.error = kWelcomeAdultsOnly;
    } else {
      account_google_choose_name(app, w.name, true);
    }
  }
  ImGui::SetCursorPosX(x);
  // Outside the disabled blocks, so it can still be pressed while the account is being created.
  if (ui_secondary_button("Cancel", ImVec2(width, 0))) {
    account_google_cancel(app);
    w.google_chosen = false;
    w.error.clear();
  }
  ImGui::PopTextWrapPos();
}
