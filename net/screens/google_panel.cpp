// The "Link your Google account" panel and the Protect-your-account prompt
// around it; both only draw and call the flow of net/google.h.
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "app/settings.h"
#include "net/account_status.h"
#include "net/google.h"
#include "net/screens/account_panels.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Google sign-in is offered and this device is signed in.
bool google_offered(App& app) {
  // Both conditions are asked again on each draw, so the panel and the prompt vanish as soon as
  // the device signs out or the account status stops offering Google.
  return settings_is_connected(app.settings) && account_status_google_on(account_status(app));
}

// The format must take exactly two strings, a then b. The colour is pushed and popped around the
// one text, so nothing drawn later inherits it.
void colored_wrapped(const ImVec4& color, const char* fmt, const char* a, const char* b) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ui_textf_wrapped(fmt, a, b);
  ImGui::PopStyleColor();
}

}  // namespace

// Draws nothing, the linked address alone, or the button with whatever the running flow adds below
// it. It opens no card, so it can sit inside another one, as the prompt does.
void account_google_link(App& app) {
  if (!google_offered(app)) return;
  const std::string linked = account_status_google(account_status(app));
  if (!linked.empty()) {
    colored_wrapped(ui_success_color(), "%s  Google account linked: %s", icon(Icon::google_linked), linked.c_str());
    return;
  }
  GoogleSignInState& flow = google_sign_in(app);
  // A login-mode flow (the welcome screen's) counts as idle here, though it
  // keeps the button disabled.
  const int state = flow.link ? flow.state : kGoogleIdle;
  // Holds the icon and text of the idle label; it has to outlive the button call that reads it.
  char buf[96];
  const char* label = state == kGoogleOpening   ? "Opening Google..."
                      : state == kGoogleWaiting ? "Waiting for Google..."
                                                : icon_text(buf, Icon::link_account, "Link your Google account");
  ImGui::BeginDisabled(account_google_busy(flow));
  if (ui_primary_button(label)) account_google_start(app, true);
  ImGui::EndDisabled();
  // A failed flow falls through to the "Link your Google account" label above, so the same button
  // serves as the retry, with the reason under it.
  if (state == kGoogleFailed) {
    ui_text_wrapped_colored(ui_danger_color(), flow.error.c_str());
  } else if (state == kGoogleWaiting) {
    ui_text_wrapped_colored(ui_theme().text_muted, "Choose your Google account in the browser, then come back here.");
    if (ui_ghost_button("Open the Google page again")) account_google_reopen(app);
    ImGui::SameLine();
    if (ui_ghost_button("Cancel##glink")) account_google_cancel(app);
  }
}

// Wraps account_google_link in a warning card while no Google account is linked. Once one is
// linked the whole card goes away, so the panel's "linked" line never shows here.
void account_protect_prompt(App& app) {
  GoogleSignInState& flow = google_sign_in(app);
  if (flow.prompt_dismissed || !google_offered(app) || !account_status_google(account_status(app)).empty()) return;
  ui_card_begin("protect");
  char buf[96];
  ui_push_font(2, 1.12f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_warning_color());
  ui_text(icon_text(buf, Icon::protect_account, "Protect your account"));
  ImGui::PopStyleColor();
  ui_pop_font();
  ui_text_ex(
      "Your account has no Google account linked. If you forget your password or lose this device, you could "
      "lose your account and all your study data. Link Google to always be able to get back in.",
      nullptr, true);
  account_google_link(app);
  // Hidden while a flow is busy, so the card with its waiting text and Cancel button can't be
  // dismissed midway. The flag takes effect on the next frame; this one still has to reach
  // ui_card_end.
  if (!account_google_busy(flow) && ui_ghost_button("Not now")) flow.prompt_dismissed = true;
  ui_card_end();
}
