// The Calendar screen ("calendar"): its one state record, shared by every
// view and dialog of the screen, and the operations the views, panels and
// dialogs offer each other. Main thread, inside the screen's draw and tick.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "app/screen.h"
#include "core/json_util.h"
#include "plan/agenda.h"
#include "plan/calexchange/calsync_jobs.h"
#include "plan/cal_blocks.h"
#include "plan/day_load.h"
#include "plan/events.h"
#include "plan/planner.h"
#include "plan/links.h"
#include "plan/prefs.h"
#include "plan/screens/calsync_model.h"
#include "plan/steps.h"

struct ChartBar;
struct ImDrawList;
struct ImVec2;
struct ImVec4;
struct CalendarGridCache;

// The "Event" popup (event_editor.cpp).
struct EventEditorState {
  bool open_request = false;
  std::string editing_id;  // empty while adding
  CalendarEvent edited;
  int repeat_choice = 0;
  std::string custom_rule;
  int until_day = -1;
  bool all_day = false;
  // The rule the choices gave on opening: saved unchanged while they still
  // give it, so a stored rule is rewritten only when the student changes it.
  std::string opened_rule;
  // The event belongs to a subscribed calendar and is only shown.
  bool read_only = false;
};

// A finished run's changed records being written to the live Store, a
// slice of them per frame (calsync_jobs.cpp).
struct CalSyncApplying {
  struct Record {
    const char* collection;
    std::string id;
    const json* before;  // in batch; null when the run created it
    const json* after;
  };
  CalSyncBatch batch;
  std::vector<Record> records;
  size_t next = 0;
};

// The sync run of other calendars (calsync_jobs.cpp): at most one at a time,
// going from its start until the last of its records is written.
struct CalSyncState {
  std::future<CalSyncBatch> task;             // the run on its worker; empty when idle
  std::unique_ptr<CalSyncApplying> applying;  // the finished run being written
  bool silent = false;                        // the running run reports errors only
  double last_auto_sync = -1e9;               // app time the last automatic run was considered
};

// The side panel's small month, and what the side panel, the tray, the
// workload dialog and the place-it dialog keep per Store generation
// (side_panel.cpp, tray.cpp).
struct CalendarSideState {
  int32_t month_shown = -1;  // a day of the month the small month shows
  int32_t seen_anchor = -1;  // the focused day the small month saw last frame
  int64_t load_generation = -1;
  std::unordered_map<int32_t, int32_t> load_levels;  // day -> load level
  int64_t tray_generation = -1;
  int32_t tray_day = -1;
  int32_t tray_minute = -1;
  std::vector<TrayItem> tray;
  int64_t workload_generation = -1;
  int32_t workload_today = -1;
  std::vector<DayLoad> workload_days;  // today .. today + 13
  std::map<int, int> focus_minutes;    // day -> minutes of focus sessions
  int64_t conflicts_generation = -1;
  std::array<int32_t, 3> conflicts_key = {-1, -1, -1};  // day, start, minutes
  std::vector<std::string> conflicts;
};

struct CalendarScreenState {
  int32_t view = 1;  // 0 Day, 1 Week (3 days when compact), 2 Month, 3 Agenda (two weeks)
  bool initialised = false;
  // What the last draw chose from the room it had (calendar_layout): the
  // compact form (three-day week, small month, tray and a menu in the
  // toolbar) and the side panel; and the first weekday of every view's weeks
  // (Settings' "week_start", 0 Monday .. 6 Sunday).
  bool compact = false;
  bool side_shown = true;
  int32_t week_start = 0;
  int32_t picked_day = -1;
  int32_t anchor = -1;
  float content_top = 0;
  bool tray_open = false;
  bool clock_ticking = false;
  std::vector<AgendaItem> agenda_cache;
  int64_t cache_generation = 0;
  int32_t cache_first = 0;
  int32_t cache_last = -1;
  int32_t cache_minute = -1;
  // The item cache's second slot, so that two day ranges asked in turn (a
  // view and the item panel) both stay cached; cache_recent is the slot used
  // last (0 the first, 1 this one).
  std::vector<AgendaItem> agenda_cache2;
  int64_t cache2_generation = 0;
  int32_t cache2_first = 0;
  int32_t cache2_last = -1;
  int32_t cache2_minute = -1;
  int32_t cache_recent = 0;
  // Day loads of load_first..load_last for the Store generation load_generation
  // (calendar_loads_cached), and the tray's count for the toolbar.
  std::vector<DayLoad> load_cache;
  int64_t load_generation = 0;
  int32_t load_first = 0;
  int32_t load_last = -1;
  int32_t tray_count = 0;
  int64_t tray_count_generation = 0;
  int32_t tray_count_minute = -1;
  // The countdown strip's items, per Store generation, day and minute.
  std::vector<CountdownItem> countdown_cache;
  int64_t countdown_generation = 0;
  int32_t countdown_day = -1;
  int32_t countdown_minute = -1;
  AgendaItem selected;
  bool has_selected = false;
  int32_t log_minutes = 30;
  std::string drag_id;
  bool drag_resize = false;
  int32_t drag_day = 0;
  int32_t drag_start = 0;
  int32_t drag_end = 0;
  float drag_grab = 0;
  bool dragging = false;
  std::shared_ptr<CalendarGridCache> grid;  // the time grid's layout (time_grid.h)
  std::string place_task_id;
  int32_t place_day = -1;
  int32_t place_start = -1;
  int32_t place_minutes = 60;
  bool place_open = false;
  EventEditorState editor;
  bool settings_open = false;
  bool workload_open = false;
  OtherCalendarsDialog calendars;
  CalSyncState sync;
  double last_replan_check = -1e9;
  // Item panel: the item `log_minutes` was set for, and the month shown by
  // its "moveto" day picker.
  std::string panel_minutes_for;
  int32_t panel_move_month = -1;
  CalendarSideState side;
};

class CalendarScreen : public Screen {
 public:
  CalendarScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  void tick(App& app) override;
  int badge(App& app) override;
  bool badge_is_warning(App&) override { return true; }
  bool busy(App& app) override;
  CalendarScreenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// Frame, toolbar and view state (calendar_screen.cpp).
void calendar_draw(CalendarScreenState& st, App& app);
void calendar_toolbar(CalendarScreenState& st, App& app);
void calendar_countdown_strip(CalendarScreenState& st, App& app);
// The days the view shows, first..last.
struct CalendarRange {
  int first = 0;
  int last = 0;
};
// The week view's weeks start on `st.week_start`.
CalendarRange calendar_shown_range(const CalendarScreenState& st, bool narrow);
// The whole weeks a month grid of the anchor's month shows, starting on the
// first weekday: 4 to 6 rows of seven days.
CalendarRange calendar_month_grid_range(int anchor, int week_start);
// The screen's layout for a content width: the full form while seven day
// columns of `column` pixels fit beside the hour labels (`hours` pixels),
// with the side panel (`side` pixels with its spacing) while they fit beside
// it too; the compact form when they don't fit at all or the window uses its
// narrow layout.
struct CalendarLayout {
  bool compact = false;
  bool side = true;
};
CalendarLayout calendar_layout(float width, bool narrow, float hours, float column, float side);
// The narrowest day column of the time grid at the current text size: its
// shortest header with the weekday ("W 28") and margins, at least 3.5 em.
float calendar_min_column();
// Draws the text at pos, cut with "…" to end before max_x; true when it was cut.
bool calendar_text_fit(ImDrawList* draw_list, ImFont* font, const ImVec2& pos, float max_x, ImU32 color,
                       const char* text);
// "Earlier" (-1) and "Later" (+1): a day, a week (3 days when narrow), a
// month (to its first day) or two weeks.
void calendar_step(CalendarScreenState& st, int direction, bool narrow);
std::string calendar_range_label(const CalendarScreenState& st, bool narrow);
// The day of a new event from the toolbar: the focused day, but today when a
// view other than Day focuses a past day.
int calendar_new_event_day(const CalendarScreenState& st, int today);
// Runs the planner from today and the current minute with the stored
// preferences (the Calendar's and the Planner's "Plan my study time").
PlanResult calendar_plan_now(App& app);
// "Plan my study time": runs the planner and shows its toast.
void calendar_plan_study_time(App& app);
// "Planned 4 blocks (3h 30m) - 2 won't fit before their deadlines".
std::string calendar_plan_summary(const PlanResult& result);
// The overloaded days of the shown range from today on, at most four.
std::vector<int> calendar_overload_days(CalendarScreenState& st, App& app, const PlanPrefs& prefs);
// The warning's day list: the short texts of the first four days, ", ".
std::string calendar_overload_days_text(const std::vector<int>& days);
// A countdown chip's text at now_ms: days, hours and minutes more than a day
// ahead, "HH:MM:SS" within a day (then *ticking is set), the item's own text
// without a time.
std::string calendar_countdown_clock(const CountdownItem& item, int64_t now_ms, bool* ticking);
void calendar_tick(CalendarScreenState& st, App& app);
int calendar_badge(App& app);
bool calendar_busy(const CalendarScreenState& st);
void calendar_select_item(CalendarScreenState& st, const AgendaItem& item);
bool calendar_is_synced_calendar(const json& record);
bool calendar_is_caldav_calendar(const json& record);
// The minute of the day now, local time.
int calendar_now_minute();

// Day and week time grid (time_grid.cpp).
void calendar_time_grid(CalendarScreenState& st, App& app, int first_day, int days);
void calendar_draw_chip(ImDrawList* draw_list, const AgendaItem& item, const ImVec2& min, const ImVec2& max,
                        const ImVec4& colour, bool selected, float alpha);

// The time grid's hour-label column: 3.4 em, or wider for its "all day" label.
float calendar_hour_column();
// A day column's header: the longest of the long date (`long_form`), the
// short date, the weekday with the day of the month, the weekday's initial
// with it and that day alone that fits in `width`, cut with "…" when even
// that doesn't.
std::string calendar_day_header(int day, bool long_form, float width);

// Month and two-week views (month_views.cpp).
const std::vector<AgendaItem>& calendar_items_cached(CalendarScreenState& st, App& app, int first_day,
                                                     int last_day);
int cal_item_kind_rank(const AgendaItem& item);
// The dots of a day in the small month: the distinct course colours of its
// items in item order, and one neutral dot (-1) for the items without a
// colour, at most three; gives how many were written to `out`.
int calendar_day_dots(const std::vector<const AgendaItem*>& items, int out[3]);
// Day loads of first..last, kept while the Store doesn't change and a later
// request lies inside the kept range; index 0 is `first`.
const DayLoad* calendar_loads_cached(CalendarScreenState& st, App& app, int first_day, int last_day,
                                     const PlanPrefs& prefs);
// Plans a study block of the task on the day at its first free time (tray
// work dropped on a month cell) and tells the result in a toast.
void calendar_drop_task(App& app, const std::string& task_id, int day);
void calendar_month_view(CalendarScreenState& st, App& app);
void calendar_month_view_narrow(CalendarScreenState& st, App& app);
void calendar_two_weeks_view(CalendarScreenState& st, App& app);

// Event editor (event_editor.cpp).
void cal_editor_new(CalendarScreenState& st, App& app, int day, int start, int end);
void cal_editor_edit(CalendarScreenState& st, App& app, const std::string& event_id);
void cal_event_editor(CalendarScreenState& st, App& app);
// The rule text the editor's choices give now; empty for none.
std::string cal_editor_rule_text(const EventEditorState& ed);
// Whether Add or Save may be pressed.
bool cal_editor_acceptable(const EventEditorState& ed);
// Chooses the kind of event_kinds() at that index and adjusts the priority.
void cal_editor_choose_kind(EventEditorState& ed, int kind_index);
// Add and Save; false (nothing done) for input that isn't acceptable. Delete
// removes the whole series and closes the item panel.
bool cal_editor_save(CalendarScreenState& st, App& app);
void cal_editor_delete(CalendarScreenState& st, App& app);
// An event of a subscribed ("ics") calendar: every sync fetches it again, so
// it is shown, not edited.
bool cal_event_read_only(Store& store, const json& event);

// Item panel and item links (item_panel.cpp).
void cal_item_panel(CalendarScreenState& st, App& app);
void cal_open_related(App& app, const RelatedItem& item);
void cal_links_editor(App& app, const std::string& collection, const std::string& record_id);
// The length a block is worked for: end - start, or 5 when below 6.
int cal_panel_block_minutes(const json& block);
// Minutes of "Focus on it now" for an event item: 25 without a time, else
// its length, at least 15.
int cal_panel_event_focus_minutes(const AgendaItem& item);
// "I did it - log the minutes": the session goes on today, or on the
// block's day when that is earlier.
void cal_panel_log_block(CalendarScreenState& st, App& app, int minutes);
// Moves the selected block to the first free time of the day that holds it.
void cal_panel_move_block(CalendarScreenState& st, App& app, int day);
// The attach form's fields: one form for every item, kept for the whole run.
struct CalLinksForm {
  int kind = 0;  // a note, a deck, a quiz, a file, a web page
  std::string note_id, deck_id, bank_id;
  std::string typed;  // the path or address
  std::string label;
};
CalLinksForm& cal_links_form();
// The link the form describes; its ref is empty while nothing is picked or typed.
Link cal_links_form_link(const CalLinksForm& form);
// "Attach": adds the form's link to the record and says whether it was new.
void cal_links_attach(App& app, const std::string& collection, const std::string& record_id);

// Settings, workload and side panel (side_panel.cpp).
void calendar_settings_dialog(CalendarScreenState& st, App& app);
void calendar_workload_dialog(CalendarScreenState& st, App& app);
void calendar_side_panel(CalendarScreenState& st, App& app);
void calendar_legend_swatch(const char* label, char tone);
uint32_t calendar_day_load_fill(App& app, const PlanPrefs& prefs, int day);
// The sustainable day's slider: hours to minutes, down to a multiple of 15.
int calendar_load_max_from_hours(float hours);
// "+ Add hours": 09:00-12:00 into an empty list, else 16:00-18:00.
void calendar_peak_add(PlanPrefs& prefs);
// Saves the edited preferences when a setting of the dialog differs from
// the loaded ones, each best-hours range ending after its start; true when saved.
bool calendar_settings_store(Store& store, const PlanPrefs& loaded, PlanPrefs edited);
// One day's bar of the workload chart.
ChartBar calendar_workload_bar(int day, int today, const DayLoad& load);
// Focus minutes of the days after today - 182, and how many of them have any.
std::pair<int, int> calendar_focus_recent(const std::map<int, int>& minutes_by_day, int today);

// Tray and place-it dialog (tray.cpp).
void calendar_tray_panel(CalendarScreenState& st, App& app);
void calendar_place_dialog(CalendarScreenState& st, App& app);
// The tray's entries for today and the minute now, kept per Store generation.
const std::vector<TrayItem>& calendar_tray_cached(CalendarScreenState& st, App& app);
// The "VD_TASK" drag payload: the task id cut to 95 bytes, the rest zero.
std::array<char, 96> calendar_task_payload(std::string_view task_id);
// The task id a "VD_TASK" payload carries (empty when there is none).
std::string calendar_task_from_payload(const ImGuiPayload& payload);
// A tray entry's second line: minutes left, due day and an urgent or high priority.
std::string calendar_tray_detail(const TrayItem& item, int today);
// Fills the place-it fields for the entry and asks for the dialog.
void calendar_place_start(CalendarScreenState& st, App& app, const TrayItem& item);
// Plans a study block of the task and tells how it went in a toast ("On the
// calendar: ..." or the refusal); true when placed. Drops of tray work use it too.
bool calendar_place_task(App& app, std::string_view task_id, int day, int start, int minutes);

// A sync run of other calendars (calsync_jobs.cpp): started unless one is
// going or the list is empty (`silent`: only errors are told); applied by
// the tick once its result is ready, a slice of its records per call until
// the last, then its notices; and whether one is going.
void calsync_start(CalendarScreenState& st, App& app, const std::vector<std::string>& calendar_ids, bool silent);
void calsync_apply_results(CalendarScreenState& st, App& app);
bool calsync_running(const CalendarScreenState& st);
// A notice's line for one calendar: its name (the student's own), ": " and
// the summary or the error. In another language the rest is put together
// from translated pieces, since no entry can hold every name and count.
std::string calsync_notice_line(const std::string& name, const CalSyncResult& result);
// The "Other calendars" dialog (calsync.cpp).
void calsync_dialog_draw(CalendarScreenState& st, App& app);
