// The Focus screen's page: the tabs, the timer page (what the time is for,
// the round clock, the controls, the daily goal, the sound switch, the mode),
// the phase-done prompt and the sidebar's running timer.
#include "focus/screens/focus_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cards/tags.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"
#include "focus/guard.h"
#include "focus/screens/focus_fullscreen.h"
#include "focus/tips.h"
#include "sound/ambient.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the Focus page from the screen's live state and passes clicks on to the App-level timer
// operations, which change that state and save it when asked. Small functions without any drawing
// decide the layout, captions, lock and tags, and the drawing code follows their answers. The
// profile is parsed again from the settings wherever it is needed, so a change must be saved
// before other parts see it. Full screen replaces the tabs, while the reflection and friction
// dialogs are drawn in both views. Away from this page, only the sidebar widget shows the running
// timer.
constexpr float kPi = 3.14159265358979f;

// The timer keeps only an id, which may be empty or name a record that is gone, so callers must be
// ready for null.
const json* live_subject(App& app, const std::string& id) {
  return id.empty() ? nullptr : store_get(app.store, "subjects", id);
}

const json* live_task(App& app, const std::string& id) {
  return id.empty() ? nullptr : store_get(app.store, "tasks", id);
}

void open_fullscreen(App& app, FocusUi& ui) {
  ui.fullscreen_open = true;
  // The platform hook is optional. Without it the full-screen view still opens, inside the window
  // as it is.
  if (app.platform.set_fullscreen) app.platform.set_fullscreen(true);
}

// With these two flags ImGui ignores the name and reports a popup at any level of the stack.
bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// A filled pill at `pos` (top left) with the label; its width.
float pill_at(ImDrawList* dl, ImVec2 pos, const char* label, const ImVec4& colour) {
  const float w = ImGui::CalcTextSize(label).x + ui_em(0.9f);
  const float h = ImGui::GetTextLineHeight() + 4;
  // The rounding is half the height, which makes the ends semicircles. The 0.85 opacity lets a
  // little of the background through.
  dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + h), ui_color_u32(ui_with_alpha(colour, 0.85f)), h / 2);
  // The insets are half of what was added to the size above: 0.45 of 0.9 em across and 2 of 4
  // pixels down, so the label sits in the middle.
  dl->AddText(ImVec2(pos.x + ui_em(0.45f), pos.y + 2), ui_theme().light ? IM_COL32_WHITE : IM_COL32_BLACK, label);
  return w;
}

// Text centred on `centre_x` with its top at `top`.
void text_centred(const char* text, float centre_x, float top, const ImVec4& colour) {
  const float w = ImGui::CalcTextSize(text).x;
  // This moves ImGui's cursor, so a caller that goes on laying out items has to put it back, as
  // focus_clock does.
  ImGui::SetCursorScreenPos(ImVec2(centre_x - w * 0.5f, top));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void pick_course_popup(App& app, FocusState& st) {
  // The name must match the OpenPopup call in focus_course_row, and both must run at the same ID
  // level, or the popup never shows.
  if (!ImGui::BeginPopup("pick_course")) return;
  if (ImGui::Selectable("No course", st.subject.empty())) {
    st.subject.clear();
    st.task.clear();
    focus_state_save(app);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (json* subject : store_list(app.store, "subjects")) {
    const std::string id = json_get_string(*subject, "id");
    // The record's id keeps two courses with the same name apart for ImGui.
    ImGui::PushID(id.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string tag = ui_subject_short_label(app.store, id);
    // Room for the pill, which is the text plus 0.9 em, and a gap of 0.5 em before the name.
    const float pill = ImGui::CalcTextSize(tag.c_str()).x + ui_em(1.4f);
    const std::string name = json_get_string(*subject, "name");
    ImGui::SetCursorScreenPos(ImVec2(at.x + pill, at.y));
    if (ImGui::Selectable(name.c_str(), id == st.subject)) {
      // The chosen task goes with the old course, so it is dropped when the course really changes
      // and kept when the same one is picked again.
      if (id != st.subject) st.task.clear();
      st.subject = id;
      focus_state_save(app);
    }
    // Drawn after the row, so the row's highlight can't cover it.
    pill_at(dl, ImVec2(at.x, at.y - 2), tag.c_str(), ui_subject_color(app.store, id));
    ImGui::PopID();
  }
  ImGui::EndPopup();
}

void goal_bar(App& app) {
  const int64_t done = records_minutes_on_day(app.store, app.today);
  // At least 1, since the goal is a divisor below.
  const int goal = std::max(1, app.settings.daily_goal);
  ImGui::TextUnformatted("Today");
  ImGui::SameLine();
  char text[64];
  // Capped before the cast, so an absurd total can't overflow the int.
  std::snprintf(text, sizeof text, "%d of %d minutes", static_cast<int>(std::min<int64_t>(done, 1000000)), goal);
  ui_text_right(ui_muted_color(), text);
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(0.35f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), ui_color_u32(ui_theme().border), h / 2);
  if (done > 0) {
    // With 30 of 120 minutes and a bar 400 wide, the fill is 100. It never passes the full width,
    // and it is at least as long as it is high, so a first minute shows as a dot rather than a
    // sliver.
    const float fill = std::max(h, w * std::min(1.0f, static_cast<float>(done) / static_cast<float>(goal)));
    dl->AddRectFilled(a, ImVec2(a.x + fill, a.y + h), ui_color_u32(focus_phase_color(app)), h / 2);
  }
  ImGui::Dummy(ImVec2(w, h));
}

void sound_checkbox(App& app) {
  FocusUi& ui = focus_screen(app).ui;
  FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  // While sound is off this is the remembered one, so the label names what ticking the box would
  // turn on.
  const std::string shown = focus_shown_sound(profile, ui);
  const AmbientSound* sound = sound_ambient_find(shown);
  char label[128];
  std::snprintf(label, sizeof label, "%s sounds while focusing", sound ? sound->name.c_str() : "Rain");
  bool on = profile.sound.name != "off";
  if (ui_checkbox(label, &on)) {
    // The toggle changes only the local profile and the ui; the save below is what puts the choice
    // in the settings.
    focus_sound_toggle(profile, ui, on);
    focus_profile_save(app, profile);
  }
}

void details(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusState& st = screen.state;
  FocusUi& ui = screen.ui;
  char label[96];
  std::snprintf(label, sizeof label, "%s  %s", icon(ui.details_open ? Icon::unfolded : Icon::forward),
                "Mode and details");
  if (ImGui::Selectable(label, false)) ui.details_open = !ui.details_open;
  if (!ui.details_open) return;
  FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const Settings& s = app.settings;
  // The stored lengths go in as well because the Custom mode takes its times from them.
  const FocusMode current = focus_mode_find(profile.mode, s.pomo_work, s.pomo_short, s.pomo_long, s.pomo_long_every);
  // Mode and phase can't be changed while the timer runs.
  ImGui::BeginDisabled(st.running);
  ImGui::SetNextItemWidth(ui_is_narrow() ? -1 : ui_em(15));
  if (ui_begin_combo("##mode", current.name.c_str())) {
    for (const FocusMode& mode : focus_modes()) {
      char custom[64];
      const char* name = mode.name.c_str();
      if (mode.id == "custom") {
        std::snprintf(custom, sizeof custom, "Custom (%d/%d)", s.pomo_work, s.pomo_short);
        name = custom;
      }
      ImGui::PushID(mode.id.c_str());
      // The tick follows the mode that was found, while the change test uses the stored id.
      if (ImGui::Selectable(name, mode.id == current.id) && mode.id != profile.mode) {
        profile.mode = mode.id;
        focus_profile_save(app, profile);
        // Gives a waiting focus phase the new mode's length at once. In a break the current phase
        // is left alone.
        if (st.phase == 0) focus_prepare_phase(app);
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (!st.stopwatch) {
    static const char* const kPhases[3] = {"Focus", "Short break", "Long break"};
    // A copy, so that st.phase changes only through focus_set_phase and not straight from the
    // widget.
    int phase = st.phase;
    if (ui_segmented("phase", kPhases, 3, &phase)) focus_set_phase(app, phase);
  }
  ImGui::EndDisabled();
  // In a narrow window the setup card is drawn here, and timer_page leaves it out of the second
  // column, so it appears only once.
  if (ui_is_narrow()) focus_setup_card(app);
}

// "Guard on", the apps closed this session, and a way to ask for a blocked app.
void guard_line(App& app, const FocusProfile& profile) {
  FocusUi& ui = focus_screen(app).ui;
  const FocusGuardSeen& seen = focus_guard_seen(app);
  char tail[96] = "";
  // With nothing closed the tail stays empty and the line reads just "Guard on".
  if (seen.closed > 0)
    std::snprintf(tail, sizeof tail, " - %d apps closed this session", static_cast<int>(seen.closed));
  char line[160];
  std::snprintf(line, sizeof line, "%s Guard on%s", icon(Icon::check_database), tail);
  ui_text(line);
  ImGui::SameLine();
  if (ui_ghost_button("Open a blocked app")) ImGui::OpenPopup("open_blocked");
  if (!ImGui::BeginPopup("open_blocked")) return;
  {
    TrOwnText own;  // program names
    // A program the list holds under two names ("steam", "steamwebhelper")
    // shows once, by its first.
    std::vector<std::string> shown;
    for (const std::string& name : guard_block_list(profile.guard)) {
      std::string label = guard_display_name(name);
      if (std::find(shown.begin(), shown.end(), label) != shown.end()) continue;
      shown.push_back(label);
      // ImGui shows the text before "##" and uses the whole string as the ID, so the program name
      // keeps the row unique without being seen.
      label += "##" + name;
      // The click doesn't open the program. It files a request, which focus_friction_dialog
      // handles; the `false` sets it apart from the emergency stop, which passes true.
      if (ImGui::Selectable(label.c_str())) focus_friction_request(ui.friction, false, name, app.app_time);
    }
  }
  ImGui::EndPopup();
}

void timer_page(App& app) {
  FocusScreen& screen = focus_screen(app);
  ui_columns_begin("ftimer", 0.58f);
  ui_card_begin("clock");
  focus_course_row(app);
  const float w = ImGui::GetContentRegionAvail().x;
  // The radius follows the column's width up to a limit: 300 wide gives 102, unless 8.5 em is
  // less.
  focus_clock(app, std::min(0.34f * w, ui_em(8.5f)), false);
  focus_controls(app, ImGui::GetContentRegionAvail().x);
  if (!screen.ui.status_line.empty()) ui_text_wrapped_colored(ui_warning_color(), screen.ui.status_line.c_str());
  ImGui::Spacing();
  goal_bar(app);
  ImGui::Spacing();
  sound_checkbox(app);
  details(app);
  ui_card_end();
  ui_columns_next();
  if (!ui_is_narrow()) focus_setup_card(app);
  focus_today_list(app);
  focus_manual_log(app);
  ui_columns_end();
}

}  // namespace

// A break has one colour whatever the course. Focus takes the course's colour, or the accent when
// no course is chosen or its record is gone.
ImVec4 focus_phase_color(App& app) {
  const FocusState& st = focus_screen(app).state;
  if (st.phase != 0) return ui_success_color();
  if (live_subject(app, st.subject)) return ui_subject_color(app.store, st.subject);
  return ui_accent_color();
}

// Fits equal buttons into the width. Four buttons of 100 with gaps of 8 need 424. With 300
// available they go two to a row, each taking its full share of 146. With 500 they stay in one
// row, but a `least` of 128 would overflow it, so they shrink to the share of 119. A count below 1
// is treated as 1, which keeps the division valid.
FocusButtons focus_buttons_layout(int count, float natural, float avail, float gap, float least) {
  FocusButtons out;
  count = std::max(count, 1);
  out.per_row = count;
  // When one row is too narrow it goes straight to two per row, or to one if even two don't fit.
  if (count * natural + (count - 1) * gap > avail) out.per_row = std::min(count, 2 * natural + gap <= avail ? 2 : 1);
  const float share = (avail - (out.per_row - 1) * gap) / out.per_row;
  out.width = std::max(natural, least);
  if (out.per_row < count || share < out.width) out.width = share;
  return out;
}

// Holds only during a running focus phase, so breaks and a stopped timer are never locked.
bool focus_hard_lock(const FocusState& st, const FocusProfile& profile) {
  return st.running && st.phase == 0 && profile.guard.enabled && profile.guard.strict;
}

// Picks the action by how much time would be lost. For a 1500-second countdown, 1440 remaining
// still gives Reset and 1439 gives stop and log. Counting up offers Finish from 60 seconds on.
// Breaks can only be reset.
FocusSecond focus_second_button(const FocusState& st) {
  if (st.phase == 0 && st.stopwatch && st.elapsed >= 60) return FocusSecond::finish;
  if (st.phase == 0 && !st.stopwatch && st.remaining < st.total - 60) return FocusSecond::stop_and_log;
  return FocusSecond::reset;
}

std::string focus_clock_caption(const FocusState& st) {
  std::string text;
  if (st.phase == 0 && st.stopwatch)
    text = tr_string("Focus (counting up)");
  else if (st.phase != 0)
    text = tr_string(focus_phase_name(st.phase));
  else
    text = tr_count(static_cast<int>(std::lround(st.total / 60)), "of %d minute", "of %d minutes");
  // Tells a paused timer from one not yet begun, which gets no "paused" note.
  const bool partly = st.stopwatch ? st.elapsed > 0 : st.total > st.remaining;
  if (!st.running && partly) text += " - " + tr_string("paused");
  return text;
}

std::string focus_shown_sound(const FocusProfile& profile, const FocusUi& ui) {
  return profile.sound.name == "off" ? ui.remembered_sound : profile.sound.name;
}

void focus_sound_toggle(FocusProfile& profile, FocusUi& ui, bool on) {
  if (on) {
    profile.sound.name = ui.remembered_sound;
  } else {
    // The name must be remembered before it is overwritten. The test keeps "off" itself from being
    // remembered when sound is already off, which would leave nothing to turn back on.
    if (profile.sound.name != "off") ui.remembered_sound = profile.sound.name;
    profile.sound.name = "off";
  }
}

std::vector<std::string> focus_tag_words(std::string_view text) {
  std::vector<std::string> tags;
  for (const std::string& word : tag_parse_list(text)) {
    // Leading hash signs are dropped, so "##Reading" becomes "reading", and a word made only of
    // them gives no tag.
    const size_t start = word.find_first_not_of('#');
    if (start != std::string::npos) tags.push_back(text_lower(std::string_view(word).substr(start)));
  }
  return tags;
}

void focus_tags_add(FocusState& st, std::string_view text) {
  // Each tag is added before the next is compared, so a repeat within the same text is skipped as
  // well as one already on the list.
  for (std::string& tag : focus_tag_words(text))
    if (std::find(st.tags.begin(), st.tags.end(), tag) == st.tags.end()) st.tags.push_back(std::move(tag));
}

void focus_screen_draw(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusUi& ui = screen.ui;
  // Full screen returns before the header and tabs, so it has to draw the two dialogs itself or
  // they couldn't appear there.
  if (ui.fullscreen_open) {
    focus_fullscreen_draw(app);
    focus_reflection_dialog(app);
    focus_friction_dialog(app);
    return;
  }
  ui_page_header(icon(Icon::focus), "Focus", "Focused blocks with breaks - finished blocks count as study time");
  static const char* const kWide[4] = {"Timer", "Options", "Distraction guard", "Analytics"};
  // Both label sets must keep the same order, since the index selects the page below and stays
  // valid when the window changes width.
  static const char* const kNarrow[4] = {"Timer", "Options", "Guard", "Stats"};
  int tab = ui.tab;
  ui_segmented("ftabs", ui_is_narrow() ? kNarrow : kWide, 4, &tab);
  ui.tab = std::clamp(tab, 0, 3);
  ImGui::Spacing();
  if (ui.tab == 0)
    timer_page(app);
  else if (ui.tab == 1)
    focus_options_draw(screen, app);
  else if (ui.tab == 2)
    focus_guard_draw(app);
  else
    focus_analytics_tab_draw(app);
  // Drawn after the tab's content and outside the branches, so the prompt and dialogs appear
  // whichever tab is open.
  focus_phase_done_prompt(app);
  focus_reflection_dialog(app);
  focus_friction_dialog(app);
}

void focus_course_row(App& app) {
  FocusState& st = focus_screen(app).state;
  const ThemeColors& theme = ui_theme();
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(2.6f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::BeginDisabled(st.running);
  // The invisible button supplies the click area and the layout space; everything visible in the
  // row is painted over it through the draw list.
  if (ImGui::InvisibleButton("##course", ImVec2(w, h))) ImGui::OpenPopup("pick_course");
  const bool hovered = ImGui::IsItemHovered();
  ImGui::EndDisabled();
  // This refers to the last item, so it must be read before another item is submitted.
  const ImVec2 b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui_color_u32(hovered ? theme.surface_alt : theme.surface), ui_em(0.6f));
  dl->AddRect(a, b, ui_color_u32(theme.border), ui_em(0.6f), 0, 1.0f);

  const json* subject = live_subject(app, st.subject);
  float x = a.x + ui_em(0.7f);
  const float line = ImGui::GetTextLineHeight();
  if (subject) {
    const std::string tag = ui_subject_short_label(app.store, st.subject);
    x += pill_at(dl, ImVec2(x, a.y + (h - line - 4) * 0.5f), tag.c_str(), ui_subject_color(app.store, st.subject)) +
         ui_em(0.5f);
  }
  std::string label;
  // A course that is gone reads as none chosen, and the task's title appears only after a live
  // course.
  if (subject) {
    label = json_get_string(*subject, "name");
    if (const json* task = live_task(app, st.task)) label += ": " + json_get_string(*task, "title");
  } else {
    label = tr_string("Choose what it's for");
  }
  const char* change = "Change";
  const float change_w = ImGui::CalcTextSize(change).x;
  const float y = a.y + (h - line) * 0.5f;
  dl->AddText(ImVec2(b.x - ui_em(0.7f) - change_w, y), ui_color_u32(theme.text_muted), change);
  ImFont* semibold = ui_font(1);
  // The text ends 1.4 em plus the width of "Change" from the right edge: 0.7 em of margin and 0.7
  // em between the two. Longer names are cut with an ellipsis.
  ui_text_ellipsis(dl, semibold, ImGui::GetFontSize(), ImVec2(x, y), b.x - ui_em(1.4f) - change_w,
                   ui_color_u32(theme.text), label.c_str());
  pick_course_popup(app, st);
}

void focus_clock(App& app, float r, bool full_view) {
  const FocusState& st = focus_screen(app).state;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 c(top.x + avail * 0.5f, top.y + ui_em(0.6f) + r);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float thick = 0.06f * r;
  dl->AddCircle(c, r, ui_color_u32(ui_muted_color(), full_view ? 0.12f : 0.18f), 128, thick);
  // A countdown fills as time passes: 375 of 1500 seconds remaining gives 0.75. Counting up goes
  // round once an hour, so 5400 seconds gives 0.5. The floor of 1 on the total prevents a division
  // by zero.
  const double fraction =
      st.stopwatch ? std::fmod(std::max(st.elapsed, 0.0), 3600.0) / 3600.0 : 1.0 - st.remaining / std::max(st.total, 1.0);
  if (fraction > 0.001) {
    // Screen y grows downwards, so -pi/2 is the top of the circle and growing angles run
    // clockwise. A quarter ends at the right.
    const float start = -kPi / 2;
    dl->PathArcTo(c, r, start, start + static_cast<float>(std::min(fraction, 1.0)) * 2 * kPi, 128);
    dl->PathStroke(ui_color_u32(focus_phase_color(app)), 0, thick);
  }
  const std::string time = focus_time_text(st.stopwatch ? st.elapsed : st.remaining);
  float size = 0.42f * r;
  // Six characters or more would crowd the ring at full size.
  if (time.size() >= 6) size *= 0.8f;
  // The size is passed as a multiple of the base font size, which is held to at least 1 so the
  // division stays valid.
  ui_push_font(2, size / std::max(ImGui::GetStyle().FontSizeBase, 1.0f));
  const float time_h = ImGui::GetTextLineHeight();
  text_centred(time.c_str(), c.x, c.y - 0.62f * time_h, ui_theme().text);
  ui_pop_font();
  const std::string caption = focus_clock_caption(st);
  text_centred(caption.c_str(), c.x, c.y + 0.45f * time_h, ui_muted_color());
  // The centred texts moved the cursor. It goes back to the top, and the dummy then reserves the
  // ring's whole area for what follows.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, 2 * r + ui_em(1.4f)));
}

void focus_controls(App& app, float w) {
  FocusScreen& screen = focus_screen(app);
  FocusState& st = screen.state;
  FocusUi& ui = screen.ui;
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const bool lock = focus_hard_lock(st, profile);

  char first[64], second[64], skip[64], full[64];
  if (st.running)
    icon_text(first, Icon::timer_pause, "Pause");
  else
    icon_text(first, Icon::timer_start, focus_untouched(st) ? "Start" : "Resume");
  const FocusSecond kind = focus_second_button(st);
  if (kind == FocusSecond::finish)
    icon_text(second, Icon::timer_finish, "Finish");
  else if (kind == FocusSecond::stop_and_log)
    icon_text(second, Icon::timer_stop, "Stop & log");
  else
    icon_text(second, Icon::timer_reset, "Reset");
  icon_text(skip, Icon::timer_skip, "Skip");
  icon_text(full, Icon::full_screen, "Full");
  const char* labels[4] = {first, second, skip, full};
  // The "Full" button comes last, so leaving it out in full screen doesn't shift the other
  // indices.
  const int n = ui.fullscreen_open ? 3 : 4;

  const ImGuiStyle& style = ImGui::GetStyle();
  ui_push_font(1);
  // Measured in the semibold font, and the widest label sets the size for all, so the buttons are
  // equal.
  float widest = 0;
  for (int i = 0; i < n; ++i) widest = std::max(widest, ImGui::CalcTextSize(labels[i]).x);
  ui_pop_font();
  const float gap = style.ItemSpacing.x;
  const FocusButtons layout =
      focus_buttons_layout(n, 2 * style.FramePadding.x + ui_em(0.6f) + widest, w, gap, ui_em(8));
  const ImVec2 size(layout.width, ui_em(2.4f));
  const float left = ImGui::GetCursorPosX();

  bool toggle = false, finish = false, reset = false, skipped = false, fullscreen = false;
  for (int i = 0; i < n; ++i) {
    const int col = i % layout.per_row;
    if (col == 0) {
      // The last row may be shorter: three buttons at two per row leave one, which is centred by
      // its own width.
      const int in_row = std::min(layout.per_row, n - i);
      const float row_w = in_row * layout.width + (in_row - 1) * gap;
      ImGui::SetCursorPosX(left + std::max(0.0f, (w - row_w) * 0.5f));
    } else {
      ImGui::SameLine(0, gap);
    }
    // Hard lock disables Pause, the second button and Skip, but leaves "Full" usable.
    ImGui::BeginDisabled(lock && i < 3);
    switch (i) {
      case 0: toggle = ui_primary_button(labels[i], size); break;
      // Finish and "Stop & log" share one flag, as both end the phase through focus_finish_phase.
      case 1: (kind == FocusSecond::reset ? reset : finish) = ui_secondary_button(labels[i], size); break;
      case 2: skipped = ui_secondary_button(labels[i], size); break;
      default: fullscreen = ui_secondary_button(labels[i], size); break;
    }
    ImGui::EndDisabled();
  }
  // Space does the same as the first button, so it needs the lock test too, or it would pause a
  // locked session. It is ignored while text is typed or a popup is open.
  if (!lock && !ImGui::GetIO().WantTextInput && !any_popup_open() && ui_page_key_pressed(ImGuiKey_Space))
    toggle = true;

  if (toggle) {
    if (st.running) {
      focus_pause(app);
    } else {
      focus_start(app);
      if (st.phase == 0 && profile.fullscreen && !ui.fullscreen_open) open_fullscreen(app, ui);
    }
  } else if (finish) {
    // Ending a count-up passes true for completed; stopping a countdown early passes false.
    focus_finish_phase(app, st.stopwatch);
    // `st` refers to the live state, so this sees the session id left by the call above. An empty
    // id means there is nothing to reflect on.
    if (profile.reflect && !st.reflect.empty()) focus_reflection_open(ui, st.reflect);
  } else if (reset) {
    focus_reset(app);
  } else if (skipped) {
    focus_skip(app);
  } else if (fullscreen) {
    open_fullscreen(app, ui);
  }

  if (lock) {
    ui_muted_textf("%s", "Hard lock is on until this focus period ends.");
    char stop[64];
    if (ui_ghost_button(icon_text(stop, Icon::warning, "Emergency stop")))
      focus_friction_request(ui.friction, true, std::string(), app.app_time);
  }
  if (st.running && st.phase == 0 && profile.guard.enabled) guard_line(app, profile);
}

void focus_setup_card(App& app) {
  FocusState& st = focus_screen(app).state;
  FocusUi& ui = focus_screen(app).ui;
  ui_card_begin("purpose");
  ui_section_label("What it's for");
  // At most the card's width less the label's room, so a narrow column
  // doesn't cut the labels off.
  const float width = std::max(ui_em(6), std::min(ui_em(14), ImGui::GetContentRegionAvail().x - ui_em(5)));
  ui_subject_picker(app.store, "Course", &st.subject, width);

  const json* task = live_task(app, st.task);
  const std::string preview = task ? json_get_string(*task, "title") : std::string("No task");
  ImGui::SetNextItemWidth(width);
  if (ui_begin_combo("Task", preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    if (ImGui::Selectable("No task", st.task.empty())) st.task.clear();
    for (json* t : store_list(app.store, "tasks")) {
      if (json_get_bool(*t, "done", false)) continue;
      const std::string subject = json_get_string(*t, "subject_id");
      // With a course chosen only its own tasks are listed; with none, the open tasks of all
      // courses are.
      if (!st.subject.empty() && subject != st.subject) continue;
      const std::string id = json_get_string(*t, "id");
      const std::string label = json_get_string(*t, "title") + "##" + id;
      if (ImGui::Selectable(label.c_str(), id == st.task)) {
        st.task = id;
        // Picking a task first fills in its course, but never replaces one already chosen.
        if (st.subject.empty()) st.subject = subject;
      }
    }
    ImGui::EndCombo();
  }

  if (!st.tags.empty()) {
    int removed = -1;
    for (size_t i = 0; i < st.tags.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const std::string chip = "#" + st.tags[i] + "  " + icon(Icon::close);
      if (i > 0) ImGui::SameLine();
      if (ui_ghost_button(chip.c_str())) removed = static_cast<int>(i);
      ImGui::PopID();
    }
    // Removed after the loop, so the indices stay valid while the chips are drawn.
    if (removed >= 0) {
      st.tags.erase(st.tags.begin() + removed);
      focus_state_save(app);
    }
  }
  ImGui::SetNextItemWidth(width);
  // True only on Enter, so half-typed tags aren't added.
  if (ui_input_string("Tags", "#reading #practice", ui.tag_input, ImGuiInputTextFlags_EnterReturnsTrue)) {
    focus_tags_add(st, ui.tag_input);
    ui.tag_input.clear();
    focus_state_save(app);
  }
  ui_card_end();
}

void focus_phase_done_prompt(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusState& st = screen.state;
  // Waits until the reflection dialog is closed, so the two don't overlap. The flag is cleared on
  // opening, which makes each finished phase prompt once; after that ImGui keeps the popup open.
  if (st.phase_done_pending && !screen.ui.reflection.open) {
    ImGui::OpenPopup("phase_done");
    st.phase_done_pending = false;
  }
  if (!ui_begin_modal("phase_done", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) return;
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const int minutes = static_cast<int>(std::lround(st.total / 60));
  // The state already holds the next phase here, so a nonzero phase means focus has just ended and
  // a break is waiting. Its total gives the minutes shown.
  if (st.phase != 0) {
    ui_heading("Nice work - focus block done!");
    ui_textf("Take a %d-minute %s.", minutes, st.phase == 2 ? "long break" : "break");
    if (profile.break_tips) ui_textf_wrapped("Idea: %s", focus_break_tip(st.pomos).c_str());
  } else {
    ui_heading("Break's over");
    if (st.stopwatch)
      ui_text("Ready for another focus session?");
    else
      ui_textf("Ready for another %d-minute focus block?", minutes);
  }
  ImGui::Spacing();
  // Side by side when both fit, else one under the other, each the full width.
  const bool stack = ImGui::GetContentRegionAvail().x < ui_em(17) + ImGui::GetStyle().ItemSpacing.x && ui_is_narrow();
  if (ui_primary_button(st.phase != 0 ? "Start the break" : "Start focusing", ImVec2(stack ? -1 : ui_em(10), 0))) {
    focus_start(app);
    ImGui::CloseCurrentPopup();
  }
  if (!stack) ImGui::SameLine();
  if (ui_secondary_button("Not now", ImVec2(stack ? -1 : ui_em(7), 0))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void focus_sidebar_widget(App& app) {
  const FocusState& st = focus_screen(app).state;
  // The Focus screen has its own clock, so the widget appears only on other screens and only while
  // the timer runs.
  if (!st.running || app_current_screen_is(app, "focus")) return;
  ImGui::Dummy(ImVec2(0, ui_em(0.5f)));
  const bool brk = st.phase != 0;
  const std::string time = focus_time_text(st.stopwatch ? st.elapsed : st.remaining);
  const std::string text = "   " + tr_string(brk ? "Break" : "Focus") + " " + time;
  ImGui::PushStyleColor(ImGuiCol_Text, brk ? ui_success_color() : ui_accent_color());
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}
