// The Focus screen's "Options" tab: the breaks card (how the timer moves on,
// the break ideas, the reflection, the Custom mode's lengths) and the sound
// card (the ambient sound and its preview, Do Not Disturb, full screen).
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/toasts.h"
#include "focus/os_services.h"
#include "focus/screens/focus_screen.h"
#include "sound/ambient.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/widgets.h"

namespace {

// Draws two cards of settings over one FocusProfile, which is parsed from the stored preferences
// on each draw, edited by the widgets and written back only when one of them reports a change. The
// Custom lengths sit directly in Settings, so they need a save but no profile write. The sound
// preview runs beside this: a detached thread makes the audio file, a future brings back its path,
// and drawing polls that future, so the page doesn't wait for the file.
constexpr const char* kNoPlayer = "No sound player was found on this computer (pw-play, paplay, aplay...).";

// One of the Custom mode's lengths, held to the settings record's own ranges
// so that the next load keeps what the student set.
struct LengthField {
  const char* label;
  // A pointer to member, so one loop can edit and clamp different Settings fields.
  int32_t Settings::*value;
  int step, fast;
  int32_t lo, hi;
};
constexpr LengthField kLengths[] = {
    {"Focus minutes", &Settings::pomo_work, 5, 10, 5, 120},
    {"Short break", &Settings::pomo_short, 1, 5, 1, 30},
    {"Long break", &Settings::pomo_long, 5, 10, 5, 60},
    {"Long break every", &Settings::pomo_long_every, 1, 1, 2, 8},
};

// The left card; true when a profile control changed. `lengths` is set when
// a length changed.
bool breaks_card(FocusProfile& profile, Settings& settings, bool& lengths) {
  bool changed = false;
  ui_card_begin("breaks");
  ui_section_label("Breaks");
  changed |= ui_checkbox("Start the break by itself when focus ends", &profile.auto_breaks);
  changed |= ui_checkbox("...and the next focus period after the break", &profile.auto_focus);
  if (profile.auto_focus)
    changed |= ui_slider_int(ui_field_label("Focus periods in a row, at most", 7), &profile.cycles, 1, 12, "%d");
  changed |= ui_checkbox("Screen-free break ideas", &profile.break_tips);
  changed |= ui_checkbox("A few questions after each focus period", &profile.reflect);
  ImGui::Spacing();
  ui_section_label("Custom lengths (the Custom mode)");
  for (const LengthField& field : kLengths) {
    int value = settings.*field.value;
    if (ImGui::InputInt(ui_field_label(field.label, 7), &value, field.step, field.fast)) {
      settings.*field.value = value;
      lengths = true;
    }
  }
  // Runs on every draw, after the inputs, so a typed value is in range before it is saved: 9 for
  // "Long break every" becomes 8, and 3 focus minutes become 5.
  for (const LengthField& field : kLengths)
    settings.*field.value = std::clamp(settings.*field.value, field.lo, field.hi);
  ui_card_end();
  return changed;
}

// The preview button and the result of its job.
void preview_controls(App& app, const FocusProfile& profile) {
  FocusPreview& preview = focus_preview();
  const bool off = profile.sound.name == "off";
  char label[64];
  // Choosing Off silences a preview that is already playing; one still being made is dropped by
  // the poll at the end.
  if (off) {
    focus_preview_stop(preview);
  } else if (!focus_preview_playing(preview)) {
    // A valid job means the thread hasn't delivered its file yet. The button stays disabled until
    // then, so a second click can't start another job over the first.
    const bool pending = preview.job.valid();
    ImGui::BeginDisabled(pending);
    const char* text = pending ? "Making the sound..." : icon_text(label, Icon::timer_start, "Listen");
    if (ui_ghost_button(text) && !pending &&
        !focus_preview_start(preview, app.data_dir, profile.sound.name, profile.sound.volume))
      app_show_toast(app.toasts, kNoPlayer, true, app.app_time);
    ImGui::EndDisabled();
  } else if (ui_ghost_button(icon_text(label, Icon::timer_stop, "Stop"))) {
    focus_preview_stop(preview);
  }
  // A file made after the sound was set to Off is not played.
  if (focus_preview_take(preview, !off)) app_show_toast(app.toasts, kNoPlayer, true, app.app_time);
}

// The right card; true when a profile control changed.
bool sound_card(App& app, FocusProfile& profile) {
  bool changed = false;
  ui_card_begin("sound");
  ui_section_label("Sound");
  const AmbientSound* current = sound_ambient_find(profile.sound.name);
  if (ui_begin_combo(ui_field_label("Sound", 14), current ? current->name.c_str() : "Off")) {
    if (ImGui::Selectable("Off", current == nullptr) && current != nullptr) {
      profile.sound.name = "off";
      changed = true;
    }
    for (const AmbientSound& sound : sound_ambient_table()) {
      // The current entry is recognised by address, so sound_ambient_find must return a pointer
      // into this same table. Choosing the current sound again doesn't count as a change.
      if (ImGui::Selectable(sound.name.c_str(), &sound == current) && &sound != current) {
        profile.sound.name = sound.id;
        changed = true;
      }
      ImGui::SetItemTooltip("%s", sound.description.c_str());
    }
    ImGui::EndCombo();
  }
  changed |= ui_slider_int(ui_field_label("Volume", 14), &profile.sound.volume, 0, 100, "%d%%");
  changed |= ui_checkbox("Play it in breaks too", &profile.sound.in_breaks);
  preview_controls(app, profile);
  const std::string player = sound_loop_player_name();
  if (!player.empty())
    ui_muted_textf("Plays during focus through %s, from the background helper.", player.c_str());
  else
    ui_text_wrapped_colored(ui_warning_color(), "No sound player found on this computer.");

  ImGui::Spacing();
  ui_section_label("Do Not Disturb");
  changed |= ui_checkbox("Silence notifications during focus", &profile.dnd);
  if (profile.dnd) ui_muted_textf("%s", dnd_help_text().c_str());

  ImGui::Spacing();
  ui_section_label("Full screen");
  changed |= ui_checkbox("Open the full-screen timer when focus starts", &profile.fullscreen);
  ui_card_end();
  return changed;
}

}  // namespace

// One preview for the whole process, which lets FocusScreen::on_leave stop a sound that was
// started on this tab.
FocusPreview& focus_preview() {
  static FocusPreview preview;
  return preview;
}

// True means the thread was started, not that a file exists; the outcome arrives through
// preview.job. If preview.make is set, it replaces the ambient sound maker.
bool focus_preview_start(FocusPreview& preview, const std::string& data_dir, const std::string& name, int volume) {
  std::promise<std::string> promise;
  std::future<std::string> result = promise.get_future();
  auto make = preview.make ? preview.make : [](const std::string& folder, const std::string& id, int percent) {
    return sound_ambient_file(folder, id, percent);
  };
  try {
    // The thread is detached and may outlive this call, so it owns its promise, its maker and
    // copies of the folder, name and volume. It never touches the preview itself.
    std::thread([promise = std::move(promise), make = std::move(make), folder = data_dir + "/sounds", name,
                 volume]() mutable {
      // A file that can't be made (a full disk, no memory) ends as no file.
      std::string path;
      // An exception that left the thread function would end the whole program.
      try {
        path = make(folder, name, volume);
      } catch (...) {
        path.clear();
      }
      promise.set_value(std::move(path));
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  // Stored only once the thread runs, so a failed start leaves the preview's job as it was.
  preview.job = std::move(result);
  return true;
}

// True reports a failure: no file was made, or the player wouldn't start. False covers the rest,
// including a job that isn't ready, one dropped because `play` is false, and a sound that now
// plays.
bool focus_preview_take(FocusPreview& preview, bool play) {
  if (!preview.job.valid() || preview.job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  // get() can be called only once for a result, so the job is emptied right after it and the next
  // poll returns early.
  const std::string path = preview.job.get();
  preview.job = std::future<std::string>();
  if (!play) return false;
  if (path.empty()) return true;
  // The player is created at the first file to play, so a null player simply means nothing has
  // been played yet.
  if (!preview.player) preview.player = std::make_unique<AmbientPlayer>();
  return !sound_ambient_play(*preview.player, path, kAmbientSeconds);
}

bool focus_preview_playing(FocusPreview& preview) {
  return preview.player && sound_ambient_is_playing(*preview.player);
}

// Stops only what is playing. A job under way goes on, and its result waits for
// focus_preview_take.
void focus_preview_stop(FocusPreview& preview) {
  if (focus_preview_playing(preview)) sound_ambient_stop(*preview.player);
}

void focus_options_draw(FocusScreen&, App& app) {
  FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  bool lengths = false;
  ui_columns_begin("fopt", 0.5f);
  bool changed = breaks_card(profile, app.settings, lengths);
  ui_columns_next();
  changed |= sound_card(app, profile);
  ui_columns_end();
  // Written after both cards have run, so changes from either one go into a single write and a
  // single save.
  if (changed) app.settings.focus_prefs = focus_profile_write(profile);
  if (changed || lengths) app_save_settings(app);
}
