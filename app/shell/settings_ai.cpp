// Page 9 of the Settings screen, its AI part: where AI requests go, the
// on-device models (download, use, delete) and the AI test. The download and
// the test run on workers of their own; this page only reads their state.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "ai/activity.h"
#include "ai/assistant/engine.h"
#include "ai/local/local_ai.h"
#include "app/app.h"
#include "app/settings.h"
#include "app/shell/settings_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the choice of where AI requests go, the model list and the test button, and turns clicks
// into settings changes and calls to the local AI. For the model list, one snapshot of catalogue,
// installed flags, download state and free space is taken per draw, and each row is drawn from it.
// Clicks go the other way: they start, stop or delete through the local AI and save the chosen
// model's id, and a later snapshot shows the effect. This constant is the room that must stay free
// beyond a download's own size.
constexpr uint64_t kSpareBytes = 300'000'000;

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

// Each change is saved at once; an empty id means that no model is chosen.
void set_local_model(App& app, const std::string& id) {
  app.settings.ai_local_model = id;
  app_save_settings(app);
}

// After the heading a row takes one of three forms, each ending before the next: this model's
// download in progress, installed, or on offer.
void draw_one_model(App& app, const ModelEntry& model, bool installed, const LocalModelView& view) {
  const ThemeColors& theme = ui_theme();
  const ModelDownloadState& dl = view.download;
  const uint64_t size = localai_model_download_size(model);
  const std::string size_text = settings_size_text(size);
  // The id alone isn't enough: settings_screen_download_model may choose a model before its
  // download is done.
  const bool in_use = installed && app.settings.ai_local_model == model.id;

  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  {
    TrOwnText own;  // the catalogue's name
    ui_heading(model.name.c_str());
  }
  ImGui::SameLine();
  ui_badge(size_text.c_str(), theme.text_muted, false);
  if (!model.projector.file.empty()) {
    ImGui::SameLine();
    ui_badge("Reads pictures", theme.accent, false);
  }
  if (in_use) {
    ImGui::SameLine();
    ui_badge("In use", theme.success, true);
  }
  ui_text_ex(model.description.c_str(), nullptr, true);
  muted_wrapped(model.licence.c_str());

  if (dl.running && dl.model_id == model.id) {
    // The total can be 0, which would make the division meaningless, so the bar stays empty then.
    // The cast comes before the division, as whole numbers would give 0 until the end: 150 MB of
    // 600 MB gives 0.25.
    const float fraction = dl.total == 0 ? 0.0f : static_cast<float>(static_cast<double>(dl.done) / dl.total);
    const std::string overlay = tr_string(dl.status) + "  " + tr_string(settings_size_text(dl.done)) + " / " +
                                tr_string(settings_size_text(dl.total));
    // A width of -FLT_MIN makes ImGui stretch the bar to the right edge.
    ImGui::ProgressBar(fraction, ImVec2(ui_is_narrow() ? -FLT_MIN : ui_em(22), 0), overlay.c_str());
    ui_same_line_wide();
    if (ui_button("Stop")) localai_download_cancel();
    muted_wrapped("You can keep using the app; if it stops, it carries on from where it was.");
    return;
  }

  if (installed) {
    if (!in_use) {
      if (ui_primary_button("Use this one")) settings_screen_use_model(app, model);
      ImGui::SameLine();
    }
    // Locked during a download of any model, not just this one, and while the local AI is busy.
    ImGui::BeginDisabled(dl.running || localai_busy());
    if (ui_button("Delete")) settings_screen_delete_model(app, model);
    ImGui::EndDisabled();
    return;
  }

  const bool fits = settings_model_fits(view.free_space, size);
  // One download at a time: while another model's runs, this button is disabled too.
  ImGui::BeginDisabled(dl.running || !fits);
  const std::string label = "Download (" + size_text + ")";
  if (ui_primary_button(label.c_str())) settings_screen_download_model(app, model);
  ImGui::EndDisabled();
  if (fits) {
    muted_wrapped("Best over Wi-Fi. It's checked when it's done, then works with no internet.");
  } else {
    const std::string warning = "Not enough free space: " + settings_size_text(view.free_space) + " free.";
    ui_text_wrapped_colored(theme.warning, warning.c_str());
  }
  // The error belongs to the model last tried, so it shows in that row alone and goes away once a
  // new download runs.
  if (!dl.running && dl.model_id == model.id && !dl.error.empty()) {
    ui_text_wrapped_colored(theme.danger, dl.error.c_str());
  }
}

}  // namespace

// Counts in decimal units: 1'500'000'000 gives "1.5 GB" and 350'000'000 gives "350 MB".
std::string settings_size_text(uint64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

// A model of 2'000'000'000 bytes needs more than 2'300'000'000 free; exactly that much is refused.
// A free space of 0 passes instead of counting as a full disk.
bool settings_model_fits(uint64_t free_space, uint64_t size) {
  return free_space == 0 || free_space > size + kSpareBytes;
}

void settings_screen_use_model(App& app, const ModelEntry& model) { set_local_model(app, model.id); }

// With no model chosen yet, this one is chosen right away, so it is in use once installed without
// another click. An earlier choice is kept.
void settings_screen_download_model(App& app, const ModelEntry& model) {
  localai_download_start(model.id);
  if (app.settings.ai_local_model.empty()) set_local_model(app, model.id);
}

// Deletes first: if that fails, the choice stays as it was and no toast is shown. Otherwise a
// choice of this model is cleared, so the settings don't point at a deleted one.
bool settings_screen_delete_model(App& app, const ModelEntry& model) {
  if (!localai_delete_model(model.id)) return false;
  if (app.settings.ai_local_model == model.id) set_local_model(app, std::string());
  app_show_toast(app.toasts, "Deleted " + model.name + ".", false, app.app_time);
  return true;
}

LocalModelView settings_local_model_view() {
  LocalModelView view;
  view.models = localai_model_catalogue();
  // Filled in the catalogue's order, so installed[i] belongs to models[i].
  for (const ModelEntry& m : view.models) view.installed.push_back(localai_model_installed(m.id));
  view.download = localai_download_state();
  view.free_space = localai_free_disk_space();
  view.status = localai_status_text();
  return view;
}

void settings_screen_local_model(SettingsScreen& screen, App& app) {
  settings_screen_local_model_draw(screen, app, settings_local_model_view());
}

void settings_screen_local_model_draw(SettingsScreen& screen, App& app, const LocalModelView& view) {
  muted_wrapped(
      "Runs on this device's own processor. Replies take longer than online AI - from several seconds to a few "
      "minutes on slower computers and phones.");
  for (size_t i = 0; i < view.models.size(); ++i) {
    const ModelEntry& model = view.models[i];
    // The rows repeat labels such as "Delete", and ImGui tells widgets apart by label and id
    // stack, so each row needs its model's id.
    ImGui::PushID(model.id.c_str());
    // A view with fewer flags than models counts the rest as not installed.
    draw_one_model(app, model, i < view.installed.size() && view.installed[i], view);
    ImGui::PopID();
  }
  const ModelDownloadState& dl = view.download;
  // The finished state can still be there on later frames; remembering the announced id keeps the
  // toast from coming again on each of them.
  if (dl.finished_ok && !dl.model_id.empty() && dl.model_id != screen.last_announced_model) {
    screen.last_announced_model = dl.model_id;
    if (const auto model = localai_find_model(dl.model_id)) {
      app_show_toast(app.toasts, model->name + " is ready - the AI now works with no internet.", false,
                     app.app_time);
    }
  }
  ImGui::Spacing();
  if (!view.status.empty()) muted_wrapped(view.status.c_str());
}

void settings_screen_ai_page(SettingsScreen& screen, App& app) {
  Settings& s = app.settings;
  ui_card_begin("ai");
  // The radio writes the provider into the settings itself; the result only tells whether to save.
  bool clicked = ui_radio_int("My Vardel Dedur server", &s.ai_provider, 0);
  ui_help_marker(
      "The server owner sets up the AI key once (vizivudader-server --ai-key ...). Students don't need their own "
      "key.");
  if (localai_supported()) {
    ui_same_line_wide();
    // With || in place of |= the second radio would not be drawn in the frame where the first is
    // clicked.
    clicked |= ui_radio_int("On this device", &s.ai_provider, 3);
    ui_help_marker("A model downloaded into Vardel Dedur, run by this device itself: no internet, nothing leaves the "
                   "device.");
  }
  if (clicked) app_save_settings(app);
  if (s.ai_provider == 0) {
    muted_wrapped("Uses your account from Settings > Your account.");
  } else if (s.ai_provider == 3) {
    settings_screen_local_model(screen, app);
  }

  AssistantState& assistant = assistant_state(app);
  // Read once before the button, so the label and the disabled state agree even when the click
  // starts a test.
  const bool testing = assistant.pending_test.valid();
  ImGui::BeginDisabled(testing);
  if (ui_button(testing ? "Testing..." : "Test AI")) ai_test_start(assistant, s);
  ImGui::EndDisabled();
  ImGui::SameLine();
  static const std::string activity_label = icon_label(Icon::ai_activity, "AI activity");
  if (ui_ghost_button(activity_label.c_str())) assistant_request_activity_screen();
  if (!assistant.test_status.empty()) {
    ImGui::SameLine();
    ui_textf_wrapped("%s", assistant.test_status.c_str());
  }
  ui_card_end();
  settings_screen_voices_part(screen, app);
}
