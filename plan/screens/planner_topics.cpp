// The Planner's topics tab: the topics due today with their ratings, and
// each course's list of topics, added by hand or from its syllabus.
#include "plan/screens/planner_topics.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "cards/sched/topics.h"
#include "core/files.h"
#include "core/records.h"
#include "core/text.h"
#include "docs/extract.h"
#include "plan/day_text.h"
#include "plan/links.h"
#include "plan/screens/planner_screen.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// The topics the tab lists, copied out of the Store for one generation, day
// and chosen course.
struct PlannerTopicCache {
  // Serves both lists; course_name is filled in just for the due ones, which mix courses.
  struct Row {
    std::string id;
    std::string subject_id;
    std::string course_name;
    std::string title;
    // Negative while the topic has no review day; the table then says "not studied yet".
    int due = -1;
    int interval = 0;
    double ease = 2.5;
    std::string due_label;  // plan_day_label of "due"
  };
  int64_t generation = -1;
  // Part of the key because the due list and the day labels change at midnight even when the Store
  // doesn't.
  int today = INT_MIN;
  std::string course;
  std::vector<Row> due;     // due today or earlier, over every course
  std::vector<Row> topics;  // the chosen course's
};

namespace {

constexpr const char* kFromSyllabus = "fromsyl";

// Leaves due_label empty for a topic without a review day, and course_name for the caller to fill.
PlannerTopicCache::Row topic_row(const json& topic, int today) {
  PlannerTopicCache::Row row;
  row.id = json_get_string(topic, "id");
  row.subject_id = json_get_string(topic, "subject_id");
  row.title = json_get_string(topic, "title");
  row.due = json_get_int(topic, "due", -1);
  row.interval = json_get_int(topic, "interval", 0);
  row.ease = json_get_double(topic, "ease", 2.5);
  if (row.due >= 0) row.due_label = plan_day_label(row.due, today);
  return row;
}

// The tab calls this twice in a frame and gets the same object both times. The second call may
// clear and refill the vectors, so no reference to a row may be held across it.
const PlannerTopicCache& topics_cached(PlannerScreenState& st, App& app) {
  if (!st.topic_cache) st.topic_cache = std::make_shared<PlannerTopicCache>();
  PlannerTopicCache& c = *st.topic_cache;
  if (c.generation == app.store.generation && c.today == app.today && c.course == st.topic_course) return c;
  c.generation = app.store.generation;
  c.today = app.today;
  c.course = st.topic_course;
  c.due.clear();
  c.topics.clear();
  for (const json* t : topic_list_due(app.store, app.today, "")) {
    c.due.push_back(topic_row(*t, app.today));
    // Looked up once per rebuild, so that drawing the list doesn't search for the course in each
    // frame.
    c.due.back().course_name = records_subject_name(app.store, c.due.back().subject_id);
  }
  for (const json* t : topic_list_of_subject(app.store, st.topic_course))
    c.topics.push_back(topic_row(*t, app.today));
  return c;
}

// Grades 0 and 1 share the danger colour, and 4 and 5 the success colour.
ImVec4 grade_color(int grade) {
  if (grade <= 1) return ui_danger_color();
  if (grade == 2) return ui_warning_color();
  if (grade == 3) return ui_accent_color();
  return ui_success_color();
}

// Walks the cached copies, so a rating that changes the Store in the middle of the loop doesn't
// disturb it. The clipper needs rows of equal height.
void due_list(App& app, const PlannerTopicCache& c) {
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(c.due.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const PlannerTopicCache::Row& row = c.due[static_cast<size_t>(i)];
      ImGui::PushID(row.id.c_str());
      ui_textf_colored(ui_subject_color(app.store, row.subject_id), "%s", row.course_name.c_str());
      ImGui::SameLine();
      ui_text(row.title.c_str());
      // A topic due on day 100 reads "3 days late" on day 103; one due today gets no mark.
      if (row.due >= 0 && row.due < app.today) {
        ImGui::SameLine();
        ui_textf_colored(ui_warning_color(), "(%d days late)", app.today - row.due);
      }
      // Looked up anew by id, since the cached row can outlive its record within the frame.
      if (const json* topic = store_get(app.store, "topics", row.id))
        planner_topic_grade_row(app, *topic);
      else
        ImGui::NewLine();  // rated away this frame: the row keeps its height
      ImGui::Separator();
      ImGui::PopID();
    }
  }
}

// The picker writes the chosen course straight into st.topic_course, so a list fetched before this
// call may belong to the previous course.
void course_row(PlannerScreenState& st, App& app) {
  ui_subject_picker(app.store, "##course", &st.topic_course, ui_em(14));
  ImGui::SameLine();
  ui_flow_wrap(ui_em(16));
  ImGui::SetNextItemWidth(ui_em(16));
  // True only when Enter is pressed. Blank text adds no topic, but the field is cleared either
  // way.
  if (ui_input_string("##new", "+ Topic (Enter)", st.new_topic_text, ImGuiInputTextFlags_EnterReturnsTrue)) {
    const std::string title = text_trim(st.new_topic_text);
    if (!title.empty()) topic_add(app.store, st.topic_course, title, "");
    st.new_topic_text.clear();
  }
}

// Continues the line that course_row began, so it has to be called right after it. The button
// fills the shared list of lines, and the popup then shows and edits that list until the topics
// are added.
void syllabus_button(PlannerScreenState& st, App& app) {
  const json* course = store_get(app.store, "subjects", st.topic_course);
  // A course whose record is gone is treated like one without a syllabus, which leaves the button
  // disabled.
  const Link syllabus = course ? task_syllabus_read(*course) : Link{};
  ImGui::SameLine();
  ImGui::BeginDisabled(syllabus.kind.empty());
  if (ui_button("From the syllabus")) {
    // Read once per click: the syllabus may be a file, too slow to read in every frame, and a
    // fresh list each frame would also undo the user's ticks.
    planner_syllabus_lines() = planner_syllabus_candidates(app.store, st.topic_course);
    ImGui::OpenPopup(kFromSyllabus);
  }
  ImGui::EndDisabled();
  // ImGui reports no hover for a disabled item without this flag, and the hint is meant for just
  // that state.
  if (syllabus.kind.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Set the course's syllabus first (Tasks > the course)");
  if (!ImGui::BeginPopup(kFromSyllabus)) return;
  std::vector<PlannerSyllabusLine>& lines = planner_syllabus_lines();
  if (lines.empty()) ui_textf_disabled("No headings or bullet points found in the syllabus.");
  // One row of height more than there are lines, up to 20 em; a longer list scrolls inside the
  // child. Three lines get four rows.
  const float height = std::min(static_cast<float>(lines.size() + 1) * ImGui::GetFrameHeightWithSpacing(), ui_em(20));
  int checked = 0;
  if (ImGui::BeginChild("lines", ImVec2(ui_em(26), height))) {
    for (size_t i = 0; i < lines.size(); ++i) {
      // The index is the id because two syllabus lines can have the same text.
      ImGui::PushID(static_cast<int>(i));
      ui_checkbox(lines[i].text.c_str(), &lines[i].checked);
      ImGui::PopID();
    }
  }
  // Has to be called even when BeginChild returned false, unlike EndPopup and EndTable.
  ImGui::EndChild();
  // Counted after the checkboxes, so a tick made in this frame is already in the button's label.
  for (const PlannerSyllabusLine& line : lines) checked += line.checked ? 1 : 0;
  char label[48];
  std::snprintf(label, sizeof label, "Add %d topics", checked);
  if (ui_primary_button(label)) {
    // With nothing ticked this adds no topic and the popup simply closes.
    for (const PlannerSyllabusLine& line : lines)
      if (line.checked) topic_add(app.store, st.topic_course, line.text, "");
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Draws from the cached rows while its buttons change the Store, so a deleted or rated topic keeps
// its old row until the cache is next refilled.
void topics_table(PlannerScreenState& st, App& app, const PlannerTopicCache& c) {
  if (c.topics.empty()) {
    ui_textf_disabled("%s", st.topic_course.empty() ? "Pick a course to see its topics." : "No topics yet for this course.");
    return;
  }
  if (!ImGui::BeginTable("topics", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) return;
  // Weights of their own for every column: a table's first frame has no
  // measured widths to take them from, and would cut the headers. The names
  // go in translated: a header cut to its column can't be looked up.
  ImGui::TableSetupColumn(tr_string("Topic").c_str(), ImGuiTableColumnFlags_WidthStretch, 3.0f);
  ImGui::TableSetupColumn(tr_string("Next review").c_str(), ImGuiTableColumnFlags_WidthStretch, 1.4f);
  ImGui::TableSetupColumn(tr_string("Every").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.7f);
  ImGui::TableSetupColumn(tr_string("Ease").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.7f);
  ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch, 1.4f);
  ImGui::TableHeadersRow();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(c.topics.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // A copy held by the cache, so it can still be read after Delete has removed the record
      // further down.
      const PlannerTopicCache::Row& row = c.topics[static_cast<size_t>(i)];
      ImGui::TableNextRow();
      ImGui::PushID(row.id.c_str());
      ImGui::TableNextColumn();
      ui_text(row.title.c_str());
      ImGui::TableNextColumn();
      // Three cases: never scheduled, still to come, and today or overdue, which is drawn in the
      // warning colour.
      if (row.due < 0)
        ui_textf_disabled("not studied yet");
      else if (row.due > app.today)
        ui_text(row.due_label.c_str());
      else
        ui_textf_colored(ui_warning_color(), "%s", row.due_label.c_str());
      ImGui::TableNextColumn();
      // "5 d"; translated, the day mark's own entry ("%dd") gives the unit.
      ui_textf(tr_is_active() ? "%dd" : "%d d", row.interval);
      ImGui::TableNextColumn();
      ui_textf("%.2f", row.ease);
      ImGui::TableNextColumn();
      // The popup's id includes the row's PushID, so the same name "rate" gives each topic its own
      // popup.
      if (ui_small_button("Rate")) ImGui::OpenPopup("rate");
      ImGui::SameLine();
      if (ui_small_button("Delete")) store_remove(app.store, "topics", row.id);
      if (ImGui::BeginPopup("rate")) {
        // The lookup finds nothing if Delete was pressed in this frame; the popup then stays empty
        // instead of using a removed record.
        if (const json* topic = store_get(app.store, "topics", row.id)) planner_topic_grade_row(app, *topic);
        ImGui::EndPopup();
      }
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

}  // namespace

// One list for the whole program, handed out by reference so that the checkboxes change it in
// place. Each click on the syllabus button replaces it.
std::vector<PlannerSyllabusLine>& planner_syllabus_lines() {
  // Widget state of the popup, like the kit's per-widget state.
  static std::vector<PlannerSyllabusLine> lines;
  return lines;
}

// Gets the syllabus text from a file or a note, splits it into possible topics and ticks those the
// course doesn't have yet. A missing course gives an empty list; an unreadable file, a missing
// note or another kind of link leaves the text empty.
std::vector<PlannerSyllabusLine> planner_syllabus_candidates(Store& s, std::string_view course_id) {
  const json* course = store_get(s, "subjects", course_id);
  if (!course) return {};
  const Link syllabus = task_syllabus_read(*course);
  std::string text;
  // What ref means depends on the kind: a path for "file", a note's id for "material".
  if (syllabus.kind == "file") {
    std::string bytes;
    if (file_read_all(syllabus.ref, bytes)) text = doc_read_text(bytes, syllabus.ref, false).text;
  } else if (syllabus.kind == "material") {
    if (const json* note = store_get(s, "notes", syllabus.ref)) text = json_get_string(*note, "body");
  }
  std::unordered_set<std::string> known;
  // Titles are compared in lower case, so with a topic "Heart" in the course, the line "heart" is
  // offered unticked.
  for (const json* topic : topic_list_of_subject(s, course_id)) known.insert(text_lower(json_get_string(*topic, "title")));
  std::vector<PlannerSyllabusLine> lines;
  for (std::string& line : plan_topic_lines(text)) {
    // Worked out before the push below, which moves the text out of line.
    const bool checked = known.find(text_lower(line)) == known.end();
    lines.push_back({std::move(line), checked});
  }
  return lines;
}

// An interval of 1 gives "Heart: next review in 1 day", 6 gives "6 days".
std::string planner_topic_rated_text(std::string_view title, int interval_days) {
  std::string text(title);
  text += ": next review in " + std::to_string(interval_days) + (interval_days == 1 ? " day" : " days");
  return text;
}

// Draws the six grade buttons on one line and applies a click at once. The intervals, id and title
// are copied out first, as topic_grade changes the Store and the loop goes on afterwards; topic
// isn't read again after that.
void planner_topic_grade_row(App& app, const json& topic) {
  const std::array<int32_t, 6> preview = topic_preview_intervals(topic);
  const std::string id = json_get_string(topic, "id");
  const std::string title = json_get_string(topic, "title");
  // The grade is also the index into preview, so this range and the array's six entries have to
  // change together.
  for (int g = 0; g <= 5; ++g) {
    if (g > 0) ImGui::SameLine(0, 4);
    ImGui::PushID(g);
    const ImVec4 colour = grade_color(g);
    // Tints the button only while it is hovered or pressed. The two colours pushed here are popped
    // together after the button.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_with_alpha(colour, 0.35f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_with_alpha(colour, 0.55f));
    // The number stays a number; only the word is translated.
    const std::string label = std::to_string(g) + " " + tr_string(topic_grade_short_label(g));
    if (ui_button(label.c_str())) {
      const TopicGradeResult result = topic_grade(app.store, id, g, app.today);
      // Shows the interval the rating really gave, not the previewed one.
      app_show_toast(app.toasts, planner_topic_rated_text(title, result.interval), false, app.app_time);
    }
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\nBack in %d day(s)", topic_grade_label(g), preview[static_cast<size_t>(g)]);
    ImGui::PopID();
  }
}

// The due list is drawn before any control that can change the course. A rating made in it leaves
// the heading's count as it was until the next frame.
void planner_topics_tab(PlannerScreenState& st, App& app) {
  const PlannerTopicCache& c = topics_cached(st, app);
  if (c.due.empty()) {
    ui_heading("Nothing to revise today");
  } else {
    char heading[64];
    std::snprintf(heading, sizeof heading, "To revise today (%d)", static_cast<int>(c.due.size()));
    ui_heading(heading);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  ui_textf_wrapped(
      "Rate how well it came back: 0 blank ... 5 instant. It returns after 1 day, 6 days, then longer each time "
      "you know it.");
  ImGui::PopStyleColor();
  due_list(app, c);
  ImGui::Spacing();
  ui_heading("Topics by course");
  course_row(st, app);
  // Without a chosen course neither the button nor its popup is drawn.
  if (!st.topic_course.empty()) syllabus_button(st, app);
  // The course row may have changed the course or the Store.
  topics_table(st, app, topics_cached(st, app));
}
