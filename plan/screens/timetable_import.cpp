/*
 * Draws the Planner's two import sections, weekly timetable and year calendar, and carries each
 * from a typed or dropped path to saved rows. Pressing the button starts a worker that reads the
 * file; a later frame collects its outcome and, if the reader asks for it, starts an AI request
 * whose answer another frame collects. Results, ticks, status and pending work live in
 * PlannerScreenState, so each draw call polls without blocking. Each tick vector must stay the
 * same length as its found list. Draw the timetable section first: it resets the drop area which
 * the calendar section then sets.
 */
#include "plan/screens/timetable_import.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <future>
#include <optional>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "plan/calexchange/calai_request.h"
#include "plan/detached.h"
#include "plan/events.h"
#include "plan/timetable/ai/request.h"
#include "plan/timetable/files/read_file.h"
#include "plan/timetable/reply.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"
#include "ui/charts.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// 15 * 1024 * 1024 bytes. The check uses a greater-than, so a file of exactly this size is still
// sent.
constexpr size_t kAiFileLimit = 15728640;  // 15 MB
constexpr size_t kWarningsShown = 10;

// What the worker made of a file: the found rows, the status, and what the
// AI is to be given (a text, or the file with its MIME type).
struct ImportOutcome {
  // Stays false in the outcome returned when the file can't be read; landed() turns that into the
  // "Couldn't open" status and drops the rest.
  bool opened = false;
  std::string source;  // the file name
  // A read fills one of these two, depending on which reader ran; the other stays as constructed.
  TimetableReadResult classes;
  CalendarReadResult dates;
  std::string status;
  bool ask_ai = false;
  std::string ai_text;  // the calendar's text; empty: the file goes
  std::string bytes;    // the file, kept only to be sent
  std::string mime_type;
};

}  // namespace

// A file read on a worker, and the AI configuration of the moment it was asked for.
struct PlannerImportRead {
  // The type stands outside the unnamed namespace because PlannerScreenState holds shared pointers
  // to it. A non-null pointer means a read is under way.
  std::future<ImportOutcome> outcome;
  AiConfig config;
};

namespace {

// A ready-made failure passed along with both AI requests. Having ok false, it would go through
// take_answer's error branch and appear as the status, leaving the found rows alone.
const AiReply kNotStarted{false, std::string(), "The AI request couldn't be started."};

// The slot itself is the flag: start_read fills it and landed() empties it, whether or not the
// file could be opened.
bool reading(const std::shared_ptr<PlannerImportRead>& read) { return read != nullptr; }

// The last component of a path: the name the readers and "source" go by.
std::string file_name_of(const std::string& path) {
  // "/home/me/tt.xlsx" gives "tt.xlsx"; a path with no slash is returned whole.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file itself for the AI when it can take it: the MIME type and the size
// limit decide, else the status says why not.
void send_file_or_say_why(ImportOutcome& o, std::string& bytes, const std::string& message) {
  // The type is judged from the file name, so it is checked before the size. The bytes are moved
  // out of the caller's string just in the accepting branch, where ask_ai is set and the status
  // stays empty.
  o.mime_type = ai_attachment_mime_type(o.source);
  if (o.mime_type.empty()) {
    o.status = message.empty() ? "The AI can't read this kind of file." : message;
  } else if (bytes.size() > kAiFileLimit) {
    o.status = "That file is too big to send (over 15 MB) - a smaller photo or a screenshot works.";
  } else {
    o.ask_ai = true;
    o.bytes = std::move(bytes);
  }
}

// Runs on the worker, so it takes nothing but the path and touches neither the app nor the screen
// state.
ImportOutcome read_timetable(const std::string& path) {
  ImportOutcome o;
  std::string bytes;
  if (!file_read_all(path, bytes)) return o;
  o.opened = true;
  o.source = file_name_of(path);
  o.classes = timetable_read_file(bytes, o.source);
  const TimetableReadResult& r = o.classes;
  // Fewer than two classes counts as a poor read when the reader wants the AI. With one class the
  // AI is asked and that row stays as a fallback; with two or more the file's own rows stand and
  // no request is made.
  if (r.needs_ai && r.classes.size() < 2) {
    send_file_or_say_why(o, bytes, r.message);
  } else if (r.classes.empty()) {
    o.status = r.message.empty() ? "No classes found." : r.message;
  }
  return o;
}

// Worker side of the calendar, like read_timetable but without the two-row rule: send_to_ai alone
// decides, and dates already found are kept beside the request.
ImportOutcome read_calendar(const std::string& path) {
  ImportOutcome o;
  std::string bytes;
  if (!file_read_all(path, bytes)) return o;
  o.opened = true;
  o.source = file_name_of(path);
  o.dates = calai_read_file(bytes, o.source);
  CalendarReadResult& r = o.dates;
  if (r.send_to_ai) {
    // Extracted text is preferred to the file itself, so the MIME type and size limits apply just
    // when there is no text.
    if (!r.text.empty()) {
      o.ask_ai = true;
      o.ai_text = std::move(r.text);
      // A moved-from string has an unspecified value, so it is cleared to leave the result in a
      // known state.
      r.text.clear();
    } else {
      send_file_or_say_why(o, bytes, r.message);
    }
  } else if (r.dates.empty()) {
    o.status = r.message.empty() ? "No dates found." : r.message;
  }
  return o;
}

void start_read(std::shared_ptr<PlannerImportRead>& slot, App& app, const std::string& path,
                ImportOutcome (*read)(const std::string&)) {
  auto r = std::make_shared<PlannerImportRead>();
  // The settings are read here on the main thread and stored with the read, so an AI request that
  // follows uses the configuration from the button press, even if the settings change meanwhile.
  r->config = ai_config_from_settings(app.settings);
  // The Planner is busy meanwhile, so the main loop looks again within 0.1 s.
  r->outcome = plan_start_detached<ImportOutcome>([path, read] { return read(path); });
  slot = std::move(r);
}

std::shared_future<AiReply> ask_ai_timetable(const AiConfig& config, ImportOutcome& o) {
  return plan_start_detached<AiReply>(
             [config, name = o.source, bytes = std::move(o.bytes), mime = o.mime_type] {
               return timetable_ai_request(config, name, bytes, mime);
             },
             kNotStarted)
      .share();
}

std::shared_future<AiReply> ask_ai_calendar(const AiConfig& config, ImportOutcome& o) {
  // read_calendar leaves ai_text empty when the file itself is to go, so this test picks between
  // the two forms of the request.
  if (!o.ai_text.empty())
    return plan_start_detached<AiReply>([config, text = std::move(o.ai_text)] { return calai_ai_request(config, text); },
                                   kNotStarted)
        .share();
  return plan_start_detached<AiReply>(
             [config, name = o.source, bytes = std::move(o.bytes), mime = o.mime_type] {
               return calai_ai_request(config, name, bytes, mime);
             },
             kNotStarted)
      .share();
}

// The landing of a file read: its outcome and the AI configuration of the
// ask; none while it runs, nor when the file couldn't be opened (the status
// says so then).
std::optional<ImportOutcome> landed(std::shared_ptr<PlannerImportRead>& slot, std::string& status, std::string& source,
                                    AiConfig& config) {
  // Polled each frame: an empty slot or an unfinished read returns at once, without blocking.
  if (!slot || !plan_is_ready(slot->outcome)) return std::nullopt;
  // A std::future gives its value once, so the slot is emptied right after; that also ends the
  // busy state before the outcome is looked at.
  ImportOutcome o = slot->outcome.get();
  config = std::move(slot->config);
  slot.reset();
  if (!o.opened) {
    status = "Couldn't open that file.";
    return std::nullopt;
  }
  source = o.source;
  status = std::move(o.status);
  return o;
}

void take_timetable_read(PlannerScreenState& st) {
  AiConfig config;
  std::optional<ImportOutcome> o = landed(st.timetable_read, st.timetable_status, st.timetable_source, config);
  if (!o) return;
  st.timetable_found = std::move(o->classes);
  // The request needs the outcome's name, bytes and MIME type, which moving the classes out has
  // left untouched.
  if (o->ask_ai) st.timetable_job = ask_ai_timetable(config, *o);
  // New rows start ticked. The ticks are sized from the list just stored, since found_table and
  // the save loop index both with the same number.
  st.timetable_keep.assign(st.timetable_found.classes.size(), true);
}

void take_calendar_read(PlannerScreenState& st) {
  AiConfig config;
  std::optional<ImportOutcome> o = landed(st.yearcal_read, st.yearcal_status, st.yearcal_source, config);
  if (!o) return;
  st.yearcal_found = std::move(o->dates);
  if (o->ask_ai) st.yearcal_job = ask_ai_calendar(config, *o);
  st.yearcal_keep.assign(st.yearcal_found.dates.size(), true);
}

// The AI's answer when it is there: what it found replaces the list unless
// it found nothing and the file gave rows; a failure only sets the status.
template <class Result, class Rows, class Parse>
void take_answer(std::shared_future<AiReply>& job, Result& found, Rows Result::*rows, std::vector<bool>& keep,
                 std::string& status, Parse parse, const char* nothing) {
  // Callers must pass a valid job; the draw functions ensure this with their "waiting" flag.
  if (!plan_is_ready(job)) return;
  const AiReply reply = job.get();
  // Emptying the job makes valid() false, which enables the button again and ends the busy state,
  // also when the reply is a failure.
  job = {};
  if (!reply.ok) {
    status = reply.error;
    return;
  }
  Result r = parse(reply.text);
  // With one row from the file, an answer of 12 rows replaces it, while an empty answer leaves it.
  // When both are empty the answer is still taken over, so that its message can serve as the
  // status below.
  if (!(r.*rows).empty() || (found.*rows).empty()) found = std::move(r);
  if ((found.*rows).empty()) status = found.message.empty() ? nothing : found.message;
  // The ticks are reset even when the file's rows were kept, so boxes cleared during the wait come
  // back ticked.
  keep.assign((found.*rows).size(), true);
}

// Both sections hand a dropped file to the same choice, whichever set the hook last.
void offer_drop_target(PlannerScreenState& st, App& app) {
  // The handler keeps a reference to st, so st must outlive it. The pointer is read when the drop
  // arrives, because the handler is given just the path.
  app.import_dialog.frame_drop_handler = [&st](App&, const std::string& path) {
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    return planner_import_take_drop(st, path, pointer.x, pointer.y);
  };
}

// The heading, the line under it, the path field and "Read it"; true when pressed.
bool path_row(const char* heading, const char* line, const char* field, const char* hint, std::string& path,
              const char* button, bool waiting) {
  ui_heading(heading);
  ui_textf_disabled_wrapped("%s", line);
  // 24 em, or what is left beside the button in a narrow window.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The true argument leaves out what follows "##", so "Read it##cal" is measured as "Read it".
  const float button_w = ImGui::CalcTextSize(button, nullptr, true).x + 2 * style.FramePadding.x;
  const float room = ImGui::GetContentRegionAvail().x - button_w - style.ItemSpacing.x;
  // Room for 40 em gives 24, room for 10 gives 10, and room for 3 gives the minimum of 6, so the
  // field stays usable though the button may then run past the edge.
  ImGui::SetNextItemWidth(std::max(ui_em(6), std::min(ui_em(24), room)));
  ui_input_string(field, hint, path);
  ImGui::SameLine();
  // A path of nothing but blanks counts as empty. The callers trim the same way before reading.
  const bool off = waiting || text_trim_view(path).empty();
  ImGui::BeginDisabled(off);
  const bool pressed = ui_button(button);
  ImGui::EndDisabled();
  return pressed && !off;
}

void status_line(const std::string& status) {
  if (!status.empty()) ui_text_wrapped_colored(ui_danger_color(), status.c_str());
}

void warnings_list(const std::vector<std::string>& warnings, const char* count_format) {
  // The heading counts all warnings while the bullets stop at ten: 14 warnings show "14" and ten
  // lines. The format must hold exactly one %d for an int.
  if (warnings.empty()) return;
  ui_textf_colored(ui_warning_color(), count_format, static_cast<int>(warnings.size()));
  for (size_t i = 0; i < warnings.size() && i < kWarningsShown; ++i) ImGui::BulletText("%s", warnings[i].c_str());
}

int ticked(const std::vector<bool>& keep) { return static_cast<int>(std::count(keep.begin(), keep.end(), true)); }

// One tick box of a found row.
void keep_cell(std::vector<bool>& keep, size_t i) {
  // A std::vector<bool> packs its bits and has no bool to point at, so the box works on a copy
  // that is written back on a change.
  bool k = keep[i];
  if (ui_cell_checkbox("##k", &k)) keep[i] = k;
}

// The text cut with "…" to the cell, whole as a tooltip when cut.
void fitted_text(const std::string& text) {
  const std::string* whole = tr_lookup(text.data(), text.data() + text.size());
  const std::string cut =
      ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), text.c_str(), ImGui::GetContentRegionAvail().x);
  ImGui::TextUnformatted(cut.c_str());
  // The cut text is compared with the translation when there is one; comparing with the original
  // would give a tooltip to translated texts that fit.
  if (cut != (whole ? *whole : text) && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
    ImGui::SetTooltip("%s", whole ? whole->c_str() : text.c_str());
}

void own_text_cell(const std::string& text) {
  // For words taken from the file, such as titles, places and teachers; labels worded by the
  // program go through text_cell. The guard must live until fitted_text has looked up, measured
  // and drawn the text.
  TrOwnText own;
  ImGui::TableNextColumn();
  fitted_text(text);
}

void text_cell(const std::string& text) {
  ImGui::TableNextColumn();
  fitted_text(text);
}

// A found list, one row per tick (the first column), as tall as its rows up
// to 14 em and scrolling beyond; `cells(i)` draws the rest of row i.
struct Heading {
  const char* name;
  float weight;  // share of the width
};

template <class Cells>
void found_table(const char* id, std::initializer_list<Heading> headings, std::vector<bool>& keep, Cells cells) {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
  const float row = ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().CellPadding.y;
  // One heading line plus a row per tick. Rows are measured by the frame height because the tick
  // box is taller than plain text.
  const float rows = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y + row * keep.size();
  const float height = std::min(ui_em(14), rows + 2);
  // Dear ImGui wants EndTable just after a BeginTable that returned true, hence the early return.
  // The extra column holds the ticks.
  if (!ImGui::BeginTable(id, static_cast<int>(headings.size()) + 1, flags, ImVec2(0, height))) return;
  // Keeps the heading row in place while the list scrolls; it has to be set before the first row.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
  for (const Heading& h : headings) ImGui::TableSetupColumn(h.name, ImGuiTableColumnFlags_WidthStretch, h.weight);
  ImGui::TableHeadersRow();
  ImGuiListClipper clipper;
  // The clipper runs through the visible rows alone and relies on equal row heights, so `cells`
  // must draw a single line and can't be used to count or collect rows.
  clipper.Begin(static_cast<int>(keep.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // The tick box has the same "##k" label in each row; the pushed index keeps their IDs apart.
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      keep_cell(keep, static_cast<size_t>(i));
      cells(static_cast<size_t>(i));
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

std::string class_when(const ClassEntry& c) {
  // A class whose first and last day are the same valid day happens once, so its date is shown in
  // place of the weekday.
  const std::string day = c.from_day >= 0 && c.from_day == c.to_day ? ui_day_short_text(c.from_day)
                                                                     : tr_string(timetable_weekday_name(c.weekday));
  return day + " " + timetable_range_text(c.start, c.end);
}

void found_classes(PlannerScreenState& st, App& app) {
  TimetableReadResult& f = st.timetable_found;
  const int n = static_cast<int>(f.classes.size());
  if (f.sheet.empty()) {
    ui_textf("Found %d classes", n);
  } else {
    ui_textf("Found %d classes on the sheet \"%s\"", n, f.sheet.c_str());
  }
  found_table("found", {{"Course", 1.2f}, {"Kind", 1}, {"When", 1.6f}, {"Where", 1}, {"Teacher", 1}}, st.timetable_keep, [&](size_t i) {
    const ClassEntry& c = f.classes[i];
    own_text_cell(c.title);
    text_cell(timetable_kind_label(c.kind));
    text_cell(class_when(c));
    own_text_cell(c.location);
    own_text_cell(c.teacher);
  });
  warnings_list(f.warnings, "%d thing(s) skipped or to check:");
  ui_textf_disabled("For a term (optional):");
  // The two dates beside the label, or under it when they don't fit.
  const ImGuiStyle& style = ImGui::GetStyle();
  // Two pickers of 9 em, the dash, and three gaps: label to date, date to dash, dash to date.
  const float dates_w = 2 * ui_em(9) + ImGui::CalcTextSize("-").x + 3 * style.ItemSpacing.x;
  // The cursor is already on the next line, so the available width is that of a full line, and the
  // label just drawn is subtracted from it.
  if (ImGui::GetContentRegionAvail().x - ImGui::GetItemRectSize().x >= dates_w) ImGui::SameLine();
  ui_due_date_picker("tfrom", &st.term_from_day, app.today, ui_em(9), true);
  ImGui::SameLine();
  ImGui::TextUnformatted("-");
  ImGui::SameLine();
  ui_due_date_picker("tto", &st.term_to_day, app.today, ui_em(9), true);

  const int keep = ticked(st.timetable_keep);
  // Dear ImGui takes the ID from "###save" on, so the button stays the same one while its count
  // changes with the ticks.
  if (ui_primary_button((tr_count(keep, "Save %d class", "Save %d classes") + "###save").c_str())) {
    std::vector<ClassEntry> chosen;
    for (size_t i = 0; i < f.classes.size(); ++i)
      if (st.timetable_keep[i]) chosen.push_back(f.classes[i]);
    TimetableSaveOptions options;
    // The name of the file that was read, set when the read landed; the path field may hold
    // something else by now.
    options.source = st.timetable_source;
    options.replace = true;
    options.from_day = st.term_from_day;
    options.to_day = st.term_to_day;
    const TimetableSaveResult saved = timetable_save_classes(app.store, chosen, options);
    app_show_toast(app.toasts, timetable_import_notice(saved), false, app.app_time);
    // f refers to this same object, so it is empty from here on; the return keeps the rest of the
    // frame from using it.
    st.timetable_found = {};
    st.timetable_keep.clear();
    return;
  }
  ImGui::SameLine();
  if (ui_button("Don't save")) {
    st.timetable_found = {};
    st.timetable_keep.clear();
  }
}

std::string date_when(const FoundDate& d) {
  std::string when = ui_day_short_text(d.day);
  // The end is shown just when it lies after the start; an end that is equal or earlier leaves a
  // single day.
  if (d.end_day > d.day) when += " - " + ui_day_short_text(d.end_day);
  return when;
}

void found_dates(PlannerScreenState& st, App& app) {
  CalendarReadResult& f = st.yearcal_found;
  const int n = static_cast<int>(f.dates.size());
  ui_textf("Found %d date(s)", n);
  found_table("foundcal", {{"What", 1}, {"When", 1}}, st.yearcal_keep, [&](size_t i) {
    const FoundDate& d = f.dates[i];
    // The kind is translated here because own_text_cell treats the whole string as the file's own
    // words.
    own_text_cell(d.title + " (" + tr_string(event_kind_label(d.kind)) + ")");
    text_cell(date_when(d));
  });
  warnings_list(f.warnings, "%d thing(s) to check:");
  const int keep = ticked(st.yearcal_keep);
  if (ui_primary_button((tr_count(keep, "Save %d date", "Save %d dates") + "###savecal").c_str())) {
    std::vector<FoundDate> chosen;
    for (size_t i = 0; i < f.dates.size(); ++i)
      if (st.yearcal_keep[i]) chosen.push_back(f.dates[i]);
    const CalendarSaveResult saved = calai_save_events(app.store, chosen, st.yearcal_source);
    app_show_toast(app.toasts, calai_import_notice(saved), false, app.app_time);
    st.yearcal_found = {};
    st.yearcal_keep.clear();
    return;
  }
  ImGui::SameLine();
  // Both sections can share a window, so "##cal" keeps this button's ID apart from the timetable's
  // "Don't save".
  if (ui_button("Don't save##cal")) {
    st.yearcal_found = {};
    st.yearcal_keep.clear();
  }
}

std::string formatted(const char* format, int n) {
  char buf[160];
  // The number goes in before the translation, so tr_string gets the finished phrase, such as "3
  // were already there". snprintf cuts anything beyond 159 characters.
  std::snprintf(buf, sizeof buf, format, n);
  return tr_string(buf);
}

// The saved count, then the parts that apply, joined as a list and ended by a full stop.
std::string notice(std::string first, int removed, int duplicates, int courses) {
  // In English, 12 added, 10 removed, no duplicates and 3 courses give "Saved 12 classes,
  // replacing 10 from the last import of this file, 3 new courses."
  const std::string separator = tr_in_context("separator", ", ");
  if (removed > 0) first += separator + formatted("replacing %d from the last import of this file", removed);
  if (duplicates > 0) first += separator + formatted("%d were already there", duplicates);
  if (courses > 0) first += separator + formatted("%d new courses", courses);
  return first + ".";
}

}  // namespace

std::string timetable_import_notice(const TimetableSaveResult& r) {
  return notice(tr_count(r.added, "Saved %d class", "Saved %d classes"), r.removed, r.duplicates, r.courses_created);
}

std::string calai_import_notice(const CalendarSaveResult& r) {
  // Dates create no courses, and the zero leaves that part out of the sentence.
  return notice(tr_count(r.added, "Saved %d date", "Saved %d dates"), r.removed, r.duplicates, 0);
}

bool planner_import_busy(const PlannerScreenState& st) {
  // Covers both stages of both sections. Found rows waiting to be saved don't count as busy.
  return st.timetable_job.valid() || st.yearcal_job.valid() || reading(st.timetable_read) || reading(st.yearcal_read);
}

bool planner_import_take_drop(PlannerScreenState& st, const std::string& path, float x, float y) {
  const PlannerDropArea& a = st.yearcal_area;
  // Right and bottom edges are exclusive, so an area without width or height matches no point and
  // the drop goes to the timetable. Just the path field is filled; reading still waits for the
  // button.
  const bool on_calendar = x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
  (on_calendar ? st.yearcal_path : st.timetable_path) = path;
  return true;
}

void timetable_import_draw(PlannerScreenState& st, App& app) {
  st.yearcal_area = {};  // until the calendar's section is drawn after this one
  offer_drop_target(st, app);
  // Taken before the read is collected, so an AI job started in this frame is first polled in the
  // next one.
  const bool waiting = st.timetable_job.valid();
  take_timetable_read(st);
  // Taken after the read is collected, so the button stays disabled in the frame where the read
  // ends and the AI job begins.
  const bool busy = st.timetable_job.valid() || reading(st.timetable_read);
  if (path_row("Import a timetable",
               "Excel, CSV, a PDF or text file - or a photo / scan, read by the AI. You can also drop the file on the "
               "window.",
               "##path", "/path/to/timetable.xlsx", st.timetable_path, "Read it", busy)) {
    // The old rows, ticks and status go at once, so that nothing of the previous file can be saved
    // while the new one is read.
    st.timetable_found = {};
    st.timetable_keep.clear();
    st.timetable_status.clear();
    start_read(st.timetable_read, app, std::string(text_trim_view(st.timetable_path)), read_timetable);
  }
  if (reading(st.timetable_read)) ui_textf_disabled("Reading...");
  if (waiting) {
    ui_textf_disabled("The AI is reading the timetable...");
    // Comes before the status and the list, so an answer that has arrived is drawn in this same
    // frame.
    take_answer(st.timetable_job, st.timetable_found, &TimetableReadResult::classes, st.timetable_keep,
                st.timetable_status, timetable_parse_reply, "The AI found no classes.");
  }
  status_line(st.timetable_status);
  if (!st.timetable_found.classes.empty()) found_classes(st, app);
}

void calai_import_draw(PlannerScreenState& st, App& app) {
  offer_drop_target(st, app);
  // The section's top edge, noted before anything is drawn; together with the cursor's place at
  // the end it gives the area for drops.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Same order as in the timetable section: the flag first, then the read, then the busy test.
  const bool waiting = st.yearcal_job.valid();
  take_calendar_read(st);
  const bool busy = st.yearcal_job.valid() || reading(st.yearcal_read);
  if (path_row("Import the year calendar",
               "Semester dates, holidays, exam periods, deadlines - a PDF, spreadsheet, text file or a photo/scan, "
               "read by the AI (this is a separate file from the weekly timetable above). You can also drop it on the "
               "window.",
               "##calpath", "/path/to/calendar.pdf", st.yearcal_path, "Read it##cal", busy)) {
    st.yearcal_found = {};
    st.yearcal_keep.clear();
    st.yearcal_status.clear();
    start_read(st.yearcal_read, app, std::string(text_trim_view(st.yearcal_path)), read_calendar);
  }
  if (reading(st.yearcal_read)) ui_textf_disabled("Reading...");
  if (waiting) {
    ui_textf_disabled("The AI is reading the calendar...");
    take_answer(st.yearcal_job, st.yearcal_found, &CalendarReadResult::dates, st.yearcal_keep, st.yearcal_status,
                calai_check_reply, "The AI found no dates.");
  }
  status_line(st.yearcal_status);
  if (!st.yearcal_found.dates.empty()) found_dates(st, app);
  // The section's area as seen: within the window's visible part.
  const ImVec2 from = ImGui::GetWindowPos();
  const ImVec2 to(from.x + ImGui::GetWindowWidth(), from.y + ImGui::GetWindowHeight());
  const ImVec2 bottom = ImGui::GetCursorScreenPos();
  // Screen positions move with scrolling, hence the clipping. In a window from y 100 to 700, a
  // section from 650 to 900 gives 650 to 700; one from 800 to 900 gives 800 to 700, which no
  // pointer can be in, so drops go to the timetable.
  st.yearcal_area = {from.x, std::max(top.y, from.y), to.x, std::min(bottom.y, to.y)};
}
