// The Focus page's session pieces: the reflection dialog after a logged
// block, today's sessions and the manual log.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/toasts.h"
#include "cards/sched/topics.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"
#include "ui/cards.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Serves as both the popup's title and its ImGui name, so the open check, OpenPopup and the modal
// must use the same string.
constexpr const char* kReflectionTitle = "How did that go?";
constexpr int kMaxTopics = 3;

// The open task the session was for, or null.
json* open_task_of(App& app, const json& session) {
  const std::string task_id = json_get_string(session, "task_id", "");
  if (task_id.empty()) return nullptr;
  json* task = store_get(app.store, "tasks", task_id);
  // A finished task gives null just like a missing one, so the dialog offers no tick for it and
  // focus_reflection_save doesn't mark it done again.
  return task && !json_get_bool(*task, "done", false) ? task : nullptr;
}

// The common end of Save and Skip. The timer's reflect is cleared only when it still names this
// session, so the id of another logged session stays in place, and the state save then makes the
// change last.
void reflection_close(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusReflection& r = screen.ui.reflection;
  r.open = false;
  if (screen.state.reflect == r.session_id) screen.state.reflect.clear();
  focus_state_save(app);
}

// Draws a row of grade buttons per topic and rebuilds the list from those not graded in this
// frame. A clicked topic is graded at once, before Save, so a later Skip doesn't take it back. A
// topic no longer in the store is dropped without a row.
void draw_topics(App& app, FocusReflection& r) {
  static constexpr const char* kGrades[] = {"Blank", "Barely", "Hard", "OK", "Good", "Easy"};
  ui_section_label("How well did you recall these topics?");
  std::vector<std::string> left;
  for (const std::string& id : r.topic_ids) {
    const json* topic = store_get(app.store, "topics", id);
    if (!topic) continue;
    // The grade buttons have the same labels in each row, so the topic's id keeps their ImGui ids
    // apart.
    ImGui::PushID(id.c_str());
    ui_text(json_get_string(*topic, "title", "").c_str());
    int graded = -1;
    // The button's index is the grade itself: "Blank" gives 0 and "Easy" gives 5. The bound must
    // match the length of kGrades, and -1 stands for no click.
    for (int g = 0; g < 6; ++g) {
      if (g > 0) ImGui::SameLine();
      if (ui_small_button(kGrades[g])) graded = g;
    }
    ImGui::PopID();
    if (graded >= 0) {
      topic_grade(app.store, id, graded, app.today);
    } else {
      left.push_back(id);
    }
  }
  r.topic_ids = std::move(left);
}

}  // namespace

// Marks the topics as picked before looking up the session, so a missing session leaves an empty
// list and isn't tried again on each frame.
void focus_reflection_pick_topics(App& app) {
  FocusReflection& r = focus_screen(app).ui.reflection;
  r.topic_ids.clear();
  r.topics_picked = true;
  const json* session = store_get(app.store, "sessions", r.session_id);
  if (!session) return;
  const std::string subject = json_get_string(*session, "subject_id", "");
  const std::string task = json_get_string(*session, "task_id", "");
  for (const json* topic : topic_pick_for_focus(app.store, subject, task, app.today, kMaxTopics))
    r.topic_ids.push_back(json_get_string(*topic, "id", ""));
}

// Writes the notes first, then ticks off the task, and closes last, because reflection_close still
// needs the session id. A score of 0 is passed on as it is, meaning none was chosen.
void focus_reflection_save(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusReflection& r = screen.ui.reflection;
  records_set_session_notes(app.store, r.session_id, r.score, text_trim(r.note), focus_tag_words(r.tags));
  const json* session = store_get(app.store, "sessions", r.session_id);
  // The task is looked up again here, so a tick made earlier has no effect when the task has since
  // been finished or removed.
  if (r.task_finished && session && open_task_of(app, *session)) {
    const std::string task_id = json_get_string(*session, "task_id", "");
    records_set_task_done(app.store, task_id, true, app.today);
    // The timer lets go of the finished task, so the next block isn't logged for it; a different
    // task chosen meanwhile is kept.
    if (screen.state.task == task_id) screen.state.task.clear();
    app_show_toast(app.toasts, "Ticked off.", false, app.app_time);
  }
  reflection_close(app);
}

void focus_reflection_skip(App& app) { reflection_close(app); }

void focus_reflection_dialog(App& app) {
  FocusReflection& r = focus_screen(app).ui.reflection;
  // The open flag decides and the popup follows it: while the flag is set, a popup that isn't open
  // is opened again. Whatever closes the dialog must therefore clear the flag too. The topics are
  // picked once, so graded ones don't come back.
  if (r.open && !ImGui::IsPopupOpen(kReflectionTitle)) {
    ImGui::OpenPopup(kReflectionTitle);
    if (!r.topics_picked) focus_reflection_pick_topics(app);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The width is 30 em, or the work area less 1 em in a smaller window. A height of 0 lets the
  // content decide.
  ImGui::SetNextWindowSize(ImVec2(std::min(vp->WorkSize.x - ui_em(1), ui_em(30)), 0));
  bool keep = true;  // Escape or the close button: as Skip
  if (!ui_begin_modal(kReflectionTitle, &keep, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const json* session = r.open ? store_get(app.store, "sessions", r.session_id) : nullptr;
  // Reached when the flag was cleared elsewhere while the popup was showing, or when the session
  // is gone. EndPopup is still owed, since the modal was begun.
  if (!session) {
    r.open = false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  const int minutes = json_get_int(*session, "minutes", 0);
  const int blocked = json_get_int(*session, "blocked", 0);
  ui_text(tr_count(minutes, "%d min of focus", "%d min of focus").c_str());
  if (blocked > 0) {
    ImGui::SameLine(0, 0);
    const std::string guard = " -  " + tr_count(blocked, "the guard closed %d app", "the guard closed %d apps");
    ui_text(guard.c_str());
  }

  ui_text("How focused were you?");
  static constexpr const char* kScores[] = {"1", "2", "3", "4", "5"};
  // Scores run from 1 to 5 but segments from 0, so an unset score of 0 becomes -1 and selects
  // nothing; a click on the fourth segment gives index 3 and stores 4.
  int index = r.score - 1;
  if (ui_segmented("score", kScores, 5, &index)) r.score = std::clamp(index + 1, 1, 5);
  ui_muted_textf("1 = kept drifting off ... 5 = deep focus, time flew");

  ui_text("What did you get done?");
  ImGui::SetNextItemWidth(-1);
  ui_input_string("##note", "a few words (optional)", r.note);
  ImGui::SetNextItemWidth(-1);
  ui_input_string("##tags", "more #tags (optional)", r.tags);

  if (const json* task = open_task_of(app, *session)) {
    // ImGui takes the id from "###" onwards, so the checkbox keeps its identity whatever the
    // task's title is.
    const std::string label = "\"" + json_get_string(*task, "title", "") + "\" is finished###finished";
    ui_checkbox(label.c_str(), &r.task_finished);
  }
  if (!r.topic_ids.empty()) draw_topics(app, r);

  const bool save = ui_primary_button("Save");
  ImGui::SameLine();
  const bool skip = ui_button("Skip") || !keep;
  // The action runs inside the popup and at most one of the two is taken, with Save first.
  // CloseCurrentPopup has to come before EndPopup to act on this popup.
  if (save) {
    focus_reflection_save(app);
  } else if (skip) {
    focus_reflection_skip(app);
  }
  if (save || skip) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Returns a reference into the cache, which the next rebuild overwrites, so use it within the
// frame and don't keep it.
const std::vector<FocusTodayRow>& focus_today_rows(App& app) {
  FocusTodayCache& cache = focus_screen(app).ui.today;
  bool stale = cache.store != &app.store || cache.day != app.today;
  // A new generation alone doesn't force a rebuild: the changes since the cursor are walked, and
  // only sessions or subjects count, the latter because rows show course names. If they can't be
  // followed, the rows are rebuilt to be sure.
  if (!stale && cache.generation != app.store.generation) {
    const bool followed = store_follow(app.store, cache.cursor, [&](std::string_view collection, std::string_view) {
      stale |= collection == "sessions" || collection == "subjects";
    });
    stale |= !followed;
  }
  // Noted even when the rows are kept, so an unrelated change is examined only once.
  cache.generation = app.store.generation;
  if (!stale) return cache.rows;

  cache.store = &app.store;
  cache.day = app.today;
  cache.cursor = store_cursor(app.store);
  cache.rows.clear();
  store_for_each_live(app.store, "sessions", [&](const json& session) {
    if (json_get_int(session, "day", 0) != app.today) return;
    const int minutes = json_get_int(session, "minutes", 0);
    // Records without a plausible length, below one minute or above a full day of 1440, get no
    // row.
    if (minutes < 1 || minutes > 1440) return;
    FocusTodayRow row;
    row.at = json_get_int64(session, "at", 0);
    row.minutes = minutes;
    std::snprintf(row.time, sizeof row.time, "%s", time_hhmm_from_ms(row.at).c_str());
    const std::string course = records_subject_name(app.store, json_get_string(session, "subject_id", ""));
    if (!course.empty()) row.tail = "  -  " + course;
    // A score of 3 adds "***". Zero means not rated and adds nothing; other values outside 1 to 5
    // are held to that range.
    if (const int score = json_get_int(session, "score", 0); score != 0)
      row.tail += "  -  " + std::string(static_cast<size_t>(std::clamp(score, 1, 5)), '*');
    cache.rows.push_back(std::move(row));
  });
  std::stable_sort(cache.rows.begin(), cache.rows.end(),
                   [](const FocusTodayRow& a, const FocusTodayRow& b) { return a.at < b.at; });
  return cache.rows;
}

void focus_today_list(App& app) {
  if (ui_card_begin("today")) {
    ui_section_label("Today");
    const int64_t minutes = records_minutes_on_day(app.store, app.today);
    const int goal = app.settings.daily_goal;
    char label[64];
    std::snprintf(label, sizeof label, "%d / %d min", static_cast<int>(minutes), goal);
    // With 45 minutes of a goal of 120 the bar gets 0.375. A goal of 0 is divided as 1 to avoid a
    // division by zero, while the label still shows 0.
    ui_progress_bar(static_cast<float>(minutes) / static_cast<float>(std::max(goal, 1)), label, ui_em(1.3f));
    const std::vector<FocusTodayRow>& rows = focus_today_rows(app);
    if (rows.empty()) ui_muted_textf("No sessions yet today.");
    // Only the visible rows are formatted, which relies on each row being one line of equal
    // height.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const FocusTodayRow& row = rows[static_cast<size_t>(i)];
        ui_textf("%s  %d min%s", row.time, row.minutes, row.tail.c_str());
      }
    }
  }
  ui_card_end();
}

void focus_manual_log(App& app) {
  FocusUi& ui = focus_screen(app).ui;
  if (ui_card_begin("manual")) {
    ui_section_label("Log study time by hand");
    ui_muted_textf("Studied without the timer (class, library, group study)? Add it here.");
    ui.manual_minutes = std::clamp(ui.manual_minutes, 1, 600);
    ImGui::SetNextItemWidth(ui_em(7));
    ImGui::InputInt("minutes", &ui.manual_minutes, 5, 15);
    // Clamped again after the field, since typing or the step buttons can leave the range: 900
    // becomes 600 and 1 less 5 becomes 1 before Log can use it.
    ui.manual_minutes = std::clamp(ui.manual_minutes, 1, 600);
    ImGui::SameLine();
    if (ui_primary_button("Log")) focus_manual_log_write(app, ui.manual_minutes);
    ui_muted_textf("Uses the course, task and tags above.");
  }
  ui_card_end();
}
