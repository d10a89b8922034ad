// The Focus screen's "Distraction guard" tab (the switch, the lists of apps
// and websites, strictness and friction, what the helpers are doing) and the
// friction dialog that stands before a blocked app or a stop under the hard
// lock.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/toasts.h"
#include "core/text.h"
#include "core/timeid.h"
#include "focus/guard.h"
#include "focus/helpers/helpers.h"
#include "focus/hosts.h"
#include "focus/screens/focus_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// ImGui shows the part before "##" and uses the whole string as the id, so the open check, the
// opening and the modal must all use this constant.
constexpr const char* kFrictionPopup = "Are you sure?##friction";
// The shield of the running guard.
constexpr Icon kGuardIcon = Icon::check_database;

// One choice of friction: label is what the combo shows, value is what the profile stores and what
// the dialog compares with.
struct FrictionItem {
  const char* label;
  const char* value;
};
// The order matters: sites_card falls back to index 2, "breathe".
constexpr FrictionItem kFrictionItems[] = {
    {"No way round it", "none"}, {"Wait", "wait"}, {"Breathe", "breathe"}, {"Type a sentence", "type"}};

// A line in a colour: "%s <what> %s" with the icon and the state.
void state_line(const char* format, Icon i, const char* state, const ImVec4& colour) {
  ui_textf_colored(colour, format, icon(i), state);
}

// The card "apps": block or allow, the categories and the extra names.
bool apps_card(FocusGuard& guard, FocusUi& ui) {
  // Edits the caller's copy of the guard settings and only reports whether something changed;
  // focus_guard_draw does the saving.
  bool changed = false;
  ui_card_begin("apps");
  ui_section_label("Apps");
  static const char* const kModes[2] = {"Block these", "Allow only these"};
  // Any stored mode other than "allow" is handled as "block".
  int mode = guard.mode == "allow" ? 1 : 0;
  if (ui_segmented("gmode", kModes, 2, &mode)) {
    guard.mode = mode == 1 ? "allow" : "block";
    changed = true;
  }
  // Only the editors of the current mode are drawn. The lists of the other mode stay in the
  // profile, so switching there and back loses nothing.
  if (guard.mode != "allow") {
    for (const GuardCategory& category : guard_categories()) {
      auto& ids = guard.categories;
      bool on = std::find(ids.begin(), ids.end(), category.id) != ids.end();
      ImGui::PushID(category.id.c_str());
      // The tick is worked out from the id list each frame, so the list is the only state.
      // Unticking removes every copy of the id, even if it was stored twice.
      if (ui_checkbox(category.title.c_str(), &on)) {
        if (on)
          ids.push_back(category.id);
        else
          ids.erase(std::remove(ids.begin(), ids.end(), category.id), ids.end());
        changed = true;
      }
      // AllowWhenDisabled keeps the tooltip working while the hard lock has greyed out the card.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        std::string names;
        for (const std::string& name : category.names) {
          if (!names.empty()) names += ", ";
          names += guard_display_name(name);
        }
        // One line of at most 300 bytes, wrapped to the tooltip's width.
        const std::string tip = text_one_line(names, 300);
        TrOwnText own;
        if (ImGui::BeginTooltip()) {
          // At most 30 em, and 2 em less than the view on a narrow one.
          ImGui::PushTextWrapPos(std::min(ui_em(30), ImGui::GetMainViewport()->WorkSize.x - ui_em(2)));
          ImGui::TextUnformatted(tip.c_str());
          ImGui::PopTextWrapPos();
          ImGui::EndTooltip();
        }
      }
      ImGui::PopID();
    }
    ui_muted_textf("%s", "More apps to block (program names)");
    changed |= guard_list_editor("apps", guard.apps, ui.apps_input, "e.g. discord, steam", false);
  } else {
    ui_muted_textf("%s", "Apps that may stay open (Vardel Dedur and the system are always allowed)");
    changed |= guard_list_editor("allowed", guard.allowed, ui.allowed_input, "e.g. firefox, okular", false);
  }
  ui_card_end();
  return changed;
}

// The card "sites": the websites, strictness and the friction.
bool sites_card(FocusGuard& guard, FocusUi& ui) {
  bool changed = false;
  ui_card_begin("sites");
  ui_section_label("Websites");
  // The |= always runs the call on its right. Written with || the editor would vanish for a frame
  // after an earlier change.
  changed |= guard_list_editor("sites", guard.sites, ui.sites_input, "e.g. youtube.com", true);
  ImGui::PushTextWrapPos(0);
  ui_muted_textf("%s", "Blocked through the system's hosts file, which needs your password once per session.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ui_section_label("Strictness");
  changed |= ui_checkbox("Hard lock: no pausing during focus (an emergency stop stays)", &guard.strict);
  // A stored value that isn't in the table shows as "Breathe"; nothing is written until another
  // entry is picked.
  const FrictionItem* current = &kFrictionItems[2];
  for (const FrictionItem& item : kFrictionItems)
    if (guard.friction == item.value) current = &item;
  // The label above: beside the combo it wouldn't fit a narrow card.
  const char* combo = ui_field_label("Before a blocked app opens", 12);
  if (ui_begin_combo(combo, current->label)) {
    for (const FrictionItem& item : kFrictionItems) {
      // Picking the current entry again isn't a change and so causes no save.
      if (ImGui::Selectable(item.label, &item == current) && &item != current) {
        guard.friction = item.value;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  // With "none" no app can be let through, so there is no permit time to set.
  if (guard.friction != "none") {
    // A stored value outside a slider's range stays until it is dragged.
    changed |= ui_slider_int(ui_field_label("Seconds", 12), &guard.friction_seconds, 5, 120);
    changed |= ui_slider_int(ui_field_label("Then allowed for (min)", 12), &guard.permit_minutes, 1, 30);
  }
  ui_card_end();
  return changed;
}

// The card "status": the helpers, the recently closed apps, the last problem.
void status_card(App& app, const FocusProfile& profile) {
  // Takes the snapshot that focus_guard_seen keeps, so drawing this card each frame doesn't ask
  // the helpers each time.
  const FocusGuardSeen& seen = focus_guard_seen(app);
  ui_card_begin("status");
  ui_section_label("Right now");
  if (seen.companion)
    state_line("%s Background helper %s", Icon::done, "running", ui_success_color());
  else
    state_line("%s Background helper %s", Icon::skipped, "not running (it starts with the timer)", ui_muted_color());
  if (!profile.guard.sites.empty()) {
    if (seen.siteguard)
      state_line("%s Websites %s", Icon::done, "blocked", ui_success_color());
    else
      state_line("%s Websites %s", Icon::skipped, "not blocked right now", ui_muted_color());
  }
  if (!seen.recent.empty()) {
    ui_muted_textf("%s", "Recently closed:");
    TrOwnText own;  // program names and clock times
    // The name goes through "%s", so a percent sign in it isn't read as a format.
    for (const std::string& line : seen.recent) ImGui::BulletText("%s", line.c_str());
  }
  const std::string& status = focus_screen(app).ui.status_line;
  if (!status.empty()) ui_text_wrapped_colored(ui_warning_color(), status.c_str());
  ui_card_end();
}

}  // namespace

// Returns true only if the list grew. Blank input is left alone; anything else empties the field,
// also when the entry turns out to be a bad host or a duplicate. " Steam " is stored as "steam",
// and typing "STEAM" later adds nothing.
bool focus_guard_list_add(std::vector<std::string>& list, std::string& input, bool sites) {
  const std::string typed = text_trim(input);
  if (typed.empty()) return false;
  input.clear();
  std::string entry;
  if (sites) {
    if (!host_normalize(typed, entry)) return false;
  } else {
    entry = text_lower(typed);
  }
  if (entry.empty() || std::find(list.begin(), list.end(), entry) != list.end()) return false;
  list.push_back(std::move(entry));
  return true;
}

// Shows each entry as a button that removes it, then a field with "Add". The list is changed in
// place and the result says whether to save. `sites` selects how entries are shown and how typed
// ones are normalised.
bool guard_list_editor(const char* id, std::vector<std::string>& list, std::string& input, const char* hint,
                       bool sites) {
  ImGui::PushID(id);
  bool changed = false;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string shown = sites ? list[i] : guard_display_name(list[i]);
    const std::string label = shown + "  " + icon(Icon::close);
    // The index as id keeps buttons apart whose labels are the same.
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
      ImGui::SameLine();
      // The cursor is already on the same line here, so the room left can be measured; if the
      // button wouldn't fit, NewLine moves it to the next row.
      if (ImGui::GetContentRegionAvail().x < ui_em(3) + width + spacing) ImGui::NewLine();
    }
    bool clicked;
    {
      TrOwnText own;  // names and hosts as typed
      clicked = ui_secondary_button(label.c_str());
    }
    ImGui::PopID();
    if (clicked) {
      // The erase shifts the later entries, so the loop stops here. The remaining buttons are
      // missing for this one frame and are back in the next.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
      break;
    }
  }
  // 16 em, but never so wide that "Add" leaves the card.
  const float room = ImGui::GetContentRegionAvail().x - ui_em(5);
  // Off narrow layouts the width is kept between 6 and 16 em: room for 30 em gives 16, for 10
  // gives 10, for 4 gives 6.
  ImGui::SetNextItemWidth(ui_is_narrow() ? room : std::max(ui_em(6), std::min(ui_em(16), room)));
  const bool enter = ui_input_string("##add", hint, input, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  const bool add = ui_secondary_button("Add");
  if (enter || add) changed |= focus_guard_list_add(list, input, sites);
  ImGui::PopID();
  return changed;
}

// Walks the events from the end of the array and returns at most `count` lines, last entry first.
// A status that isn't an object or has no events array gives an empty list; entries that aren't
// objects are skipped and don't use up the count.
std::vector<std::string> focus_guard_recent_lines(const json& status, size_t count) {
  std::vector<std::string> lines;
  const auto events = status.is_object() ? status.find("events") : status.end();
  if (!status.is_object() || events == status.end() || !events->is_array()) return lines;
  for (auto it = events->rbegin(); it != events->rend() && lines.size() < count; ++it) {
    if (!it->is_object()) continue;
    const std::string hhmm = time_hhmm_from_ms(json_get_int64(*it, "at", 0));
    lines.push_back(hhmm + "  " + guard_display_name(json_get_string(*it, "app")));
  }
  return lines;
}

// Returns the snapshot stored in the screen's ui state and refreshes it at most about once a
// second, because this is called while drawing. The reference points to that stored object, so a
// later call may change what it shows.
const FocusGuardSeen& focus_guard_seen(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusGuardSeen& seen = screen.ui.guard_seen;
  const double now = app.app_time;
  // Taken at 10.0, the snapshot still serves at 10.6 and is renewed at 11.0. A negative `at` means
  // it was never filled. A clock that went back, another data folder or a new session start also
  // force a refresh.
  if (seen.at >= 0 && now - seen.at < 1.0 && now >= seen.at && seen.data_dir == app.data_dir &&
      seen.session_start == screen.state.session_start)
    return seen;
  seen.at = now;
  seen.data_dir = app.data_dir;
  seen.session_start = screen.state.session_start;
  // Without a data folder there is nothing to ask, so old values are cleared rather than left on
  // show.
  if (app.data_dir.empty()) {
    seen.companion = seen.siteguard = false;
    seen.closed = 0;
    seen.recent.clear();
    return seen;
  }
  seen.companion = companion_running(app.data_dir);
  seen.siteguard = siteguard_running(app.data_dir);
  // Counts only events since the current session began; with no session start the count is 0.
  seen.closed = seen.session_start > 0 ? companion_events_since(app.data_dir, seen.session_start) : 0;
  seen.recent = focus_guard_recent_lines(companion_status_read(app.data_dir), 5);
  return seen;
}

// Works on a local copy of the profile: the cards edit it, and it is saved once at the end if one
// of them reports a change.
void focus_guard_draw(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  // Read before any widget runs and used for the whole frame. So the click that turns the hard
  // lock on is still saved, and the lock takes hold from the next frame.
  const bool lock = focus_hard_lock(screen.state, profile);
  bool changed = false;

  ui_card_begin("about");
  ImGui::PushTextWrapPos(0);
  ui_text_ex(
      "The distraction guard is optional and off unless you switch it on. While a focus period runs it closes the "
      "apps you choose (or every app except the ones you allow) and can block websites. It stops when the timer "
      "stops and puts everything back.",
      nullptr, true);
  ImGui::PopTextWrapPos();
  ImGui::BeginDisabled(lock);
  changed |= ui_checkbox("Use the distraction guard during focus", &profile.guard.enabled);
  ImGui::EndDisabled();
  if (lock) {
    ImGui::PushTextWrapPos(0);
    ui_muted_textf("%s", "Hard lock: the guard's settings can't be changed until this focus period ends.");
    ImGui::PopTextWrapPos();
  }
  ui_card_end();

  if (profile.guard.enabled) {
    ui_columns_begin("guard", 0.5f);
    // Each card has its own disabled block, so the column calls stay outside and the status card
    // is never greyed out.
    ImGui::BeginDisabled(lock);
    changed |= apps_card(profile.guard, screen.ui);
    ImGui::EndDisabled();
    ui_columns_next();
    ImGui::BeginDisabled(lock);
    changed |= sites_card(profile.guard, screen.ui);
    ImGui::EndDisabled();
    ui_columns_end();
    status_card(app, profile);
  }
  // A second barrier beside the greyed widgets: while locked, nothing from this tab is written.
  if (changed && !lock) focus_profile_save(app, profile);
}

// Only records the request; focus_friction_dialog opens the popup when it next runs. Setting
// `since` starts the wait anew, and clearing `typed` means a sentence from an earlier request
// doesn't count.
void focus_friction_request(FocusFriction& friction, bool stop, const std::string& program, double now) {
  friction.pending = true;
  friction.stop = stop;
  friction.app = stop ? std::string() : program;
  friction.since = now;
  friction.typed.clear();
}

// The wait is never shorter than 5 seconds, whatever is stored: 0 gives 5, 45 stays 45.
int32_t focus_friction_wait(const FocusProfile& profile) { return std::max(5, profile.guard.friction_seconds); }

// Decides whether the danger button works. A stop needs both the sentence and the wait, whatever
// the mode is. For an app, "none" always refuses, "type" needs only the sentence, and any other
// mode needs only the wait.
bool focus_friction_allowed(const FocusFriction& friction, const FocusProfile& profile, double now) {
  const bool waited = now - friction.since >= focus_friction_wait(profile);
  const std::string& mode = profile.guard.friction;
  if (!friction.stop && mode == "none") return false;
  // Spaces around the typed text don't matter; everything else must match exactly, including
  // capitals.
  const bool sentence = text_trim(friction.typed) == kFrictionSentence;
  if (friction.stop) return sentence && waited;
  if (mode == "type") return sentence;
  return waited;
}

// Switches the hard lock off in the saved profile, not just for this session, and does so before
// the phase is stopped. The toast tells the user, because the lock stays off until it is switched
// on again.
void focus_friction_stop(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  profile.guard.strict = false;
  focus_profile_save(app, profile);
  focus_stop_phase(app);
  app_show_toast(app.toasts, "Stopped. The hard lock is off now - switch it on again in the guard's settings.", false,
                 app.app_time);
  screen.ui.friction.pending = false;
}

// Grants the app named in the request a permit of at least one minute, even if 0 is stored.
void focus_friction_open(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusFriction& friction = screen.ui.friction;
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const int32_t minutes = std::max(1, profile.guard.permit_minutes);
  if (!app.data_dir.empty() && !friction.app.empty()) focus_permit_grant(app.data_dir, friction.app, minutes);
  // The count goes up even when no permit could be written above; the save after it keeps it
  // across a restart.
  ++screen.state.permits;
  focus_state_save(app);
  const std::string text = guard_display_name(friction.app) + " may open for " + std::to_string(minutes) + " min.";
  app_show_toast(app.toasts, text, false, app.app_time);
  friction.pending = false;
}

// Runs once per frame. `pending` decides whether the dialog should exist and the ImGui popup
// follows it, so every way out has to clear `pending`, or the popup would open again in the next
// frame.
void focus_friction_dialog(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusFriction& friction = screen.ui.friction;
  if (friction.pending && !ImGui::IsPopupOpen(kFrictionPopup)) ImGui::OpenPopup(kFrictionPopup);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The height of 0 lets the dialog fit its content, which differs by mode.
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(28), vp->WorkSize.x - ui_em(1)), 0));
  bool keep = true;  // Escape or the close button: as "Back to focus"
  if (!ui_begin_modal(kFrictionPopup, &keep, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
    // The modal was closed in this frame. EndPopup must not be called here, because begin returned
    // false.
    if (!keep) friction.pending = false;
    return;
  }
  // Begin returned true on this path, so the popup has to be closed and ended before leaving. It
  // also covers a request that was cleared elsewhere while the dialog was open.
  if (!keep || !friction.pending) {
    friction.pending = false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const int32_t wait = focus_friction_wait(profile);
  const double elapsed = app.app_time - friction.since;
  const std::string what = friction.stop ? std::string("stop the hard lock") : "open " + guard_display_name(friction.app);
  ui_textf_wrapped("You chose to focus. Take a moment before you %s.", what.c_str());
  ImGui::Spacing();

  const std::string& mode = profile.guard.friction;
  // No input is offered in this case, and the danger button stays disabled because
  // focus_friction_allowed refuses.
  if (!friction.stop && mode == "none") {
    ImGui::PushTextWrapPos(0);
    ui_textf_colored(ui_danger_color(), "%s", "Blocked means blocked during focus.");
    ImGui::PopTextWrapPos();
  } else if (friction.stop || mode == "type") {
    ui_text("Type this:");
    {
      TrOwnText own;  // typed as it is shown, in every language
      ImGui::PushTextWrapPos(0);
      ui_textf_colored(ui_accent_color(), "%s", kFrictionSentence);
      ImGui::PopTextWrapPos();
    }
    // What is typed goes straight into the field.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui_input_string("##typed", nullptr, friction.typed);
    // The cast drops the fraction: with a wait of 20 and 12.4 seconds gone it shows 7.
    if (friction.stop && elapsed < wait) ui_muted_textf("...and wait %d s", static_cast<int>(wait - elapsed));
  } else {
    if (mode == "breathe") {
      // An eight-second cycle: seconds 0 to 3 breathe in, 4 to 7 breathe out. At 9.7 the floor is
      // 9, the remainder 1, so it is "in" again.
      const bool in = std::fmod(std::floor(std::max(elapsed, 0.0)), 8.0) < 4.0;
      ui_textf_colored(ui_success_color(), "%s", in ? "Breathe in..." : "...and out");
    }
    const double left = wait - elapsed;
    char label[32];
    // `left` goes below zero once the wait is over; everything under 1 shows as 0 s.
    std::snprintf(label, sizeof label, "%d s", left < 1 ? 0 : static_cast<int>(left));
    // The wait is at least 5, so the division can't be by zero; the clamp keeps the bar between
    // empty and full.
    ui_progress_bar(static_cast<float>(std::min(1.0, std::max(0.0, elapsed / wait))), label, ui_em(1.1f));
  }
  // The wait is counted on the app clock: keep frames coming until it is over.
  if (elapsed < wait) app_frame_due(app, friction.since + std::ceil(std::max(elapsed, 0.0) + 1e-3));

  ImGui::Spacing();
  // Asked after the input field was drawn, so the last letter typed enables the button in the same
  // frame.
  const bool allowed = focus_friction_allowed(friction, profile, app.app_time);
  bool act = false;
  ImGui::BeginDisabled(!allowed);
  act = ui_danger_button(friction.stop ? "Stop the session" : "Open it anyway");
  ImGui::EndDisabled();
  if (act && allowed) {
    // Both calls clear `pending`, so closing the popup below is final.
    if (friction.stop)
      focus_friction_stop(app);
    else
      focus_friction_open(app);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ui_primary_button("Back to focus")) {
    friction.pending = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
