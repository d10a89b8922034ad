/*
 * Turns the chosen questions into a saved file without holding up the frames. While the page is
 * drawn, a sorted list of the quiz's question ids is read and kept current; a press copies that
 * list, and later frames collect each record's text from the live Store. A detached thread then
 * rebuilds a private Store from those texts, runs the writer and saves the bytes. The list and the
 * job share one QuizExportWork: `taking` marks the collecting stage, a valid `outcome` the
 * worker's. quizui_export_step has to keep being called, since it both hands the job over and
 * picks up its result.
 */
#include "quiz/screens/export_page.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "core/files.h"
#include "core/json_util.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kPrinterIcon = "\xEE\x85\x85";  // U+E145

// The position is the format's number, used by the combo, the switch in run_export and the
// kQuizExport constants. The last entry also stands in for an index out of range.
constexpr QuizExportFormat kFormats[kQuizExportFormats] = {
    {"Printable PDF", ".pdf", "application/pdf", false},
    {"Printable page (HTML)", ".html", "text/html", false},
    {"Vardel Dedur JSON", ".json", "application/json", false},
    {"CSV", ".csv", "text/csv", false},
    {"Moodle GIFT", ".gift", "text/plain", true},
    {"Aiken", ".txt", "text/plain", true},
    {"QTI (.zip)", ".zip", "application/zip", true},
    {"Markdown", ".md", "text/markdown", false},
};

bool printable(int32_t format) { return format == kQuizExportPdf || format == kQuizExportHtml; }

// The work is made on first use, so a screen that never listed or exported anything has none; the
// functions taking a const state test for null instead.
QuizExportWork& work_of(QuizScreenState& st) {
  if (!st.export_work) st.export_work = std::make_shared<QuizExportWork>();
  return *st.export_work;
}

// What the worker is given: the records' texts and the writer's inputs.
struct ExportJob {
  // `ids` carries the order of the output. It may name a record that was gone by the time its text
  // was taken, so an id here need not have an entry in `questions`.
  std::vector<std::string> ids;
  std::vector<std::pair<std::string, SharedText>> questions, banks, cases;
  int32_t format = 0;
  PrintOptions print;
  std::string base_name;
  std::string path;
};

// A text that doesn't parse to an object is skipped rather than failing the export.
void read_into(Store& store, const char* collection, const std::vector<std::pair<std::string, SharedText>>& texts) {
  StoreCollection& out = store.collections[collection];
  for (const auto& [id, text] : texts) {
    json value = json_parse_safe(text.view(), 200);
    if (value.is_object()) out.insert_or_assign(id, StoreSlot(std::move(value)));
  }
}

// On the worker: the private Store, the writer, the file.
QuizExportOutcome run_export(const ExportJob& job) {
  QuizExportOutcome r;
  try {
    // Belongs to this thread alone, so the writers can read it while the main thread goes on
    // changing app.store.
    Store store;
    read_into(store, "questions", job.questions);
    read_into(store, "banks", job.banks);
    read_into(store, "cases", job.cases);
    std::string bytes;
    // The case numbers are positions in kFormats, so reordering that table means changing these
    // too.
    switch (job.format) {
      case 0: bytes = quizprint_pdf(store, job.ids, job.print, &r.notice); break;
      case 1: bytes = quizprint_html(store, job.ids, job.print); break;
      case 2: bytes = quizfile_export_json(store, job.ids); break;
      case 3: bytes = quizfile_export_csv(store, job.ids); break;
      case 4: bytes = gift_export(store, job.ids, &r.left_out); break;
      case 5: bytes = aiken_export(store, job.ids, &r.left_out); break;
      case 6: bytes = qti_export(store, job.ids, job.base_name, &r.left_out); break;
      default: bytes = quizfile_export_markdown(store, job.ids); break;
    }
    // Empty bytes count as a failed export. The write is then skipped, so `written` is never true
    // without `made`.
    r.made = !bytes.empty();
    r.written = r.made && file_write_atomic(job.path, bytes);
  } catch (const std::exception&) {
    // Out of memory part way: nothing is written.
    r = QuizExportOutcome{};
  }
  return r;
}

// The live record with its text as the Store last wrote it; null for a
// tombstone or a record that is gone.
const StoreSlot* take_text(const StoreCollection* c, const std::string& id, SharedText& out) {
  // The slot returned points into the live collection and is good only until the Store changes;
  // callers use it at once and keep just the text.
  if (!c) return nullptr;
  const auto it = c->find(id);
  if (it == c->end() || !it->second.is_object() || json_get_bool(it->second, "deleted", false)) return nullptr;
  // Shares the text already kept for the record if there is one; otherwise the record is dumped
  // here, which costs time on the calling thread.
  out = it->second.written ? it->second.written : SharedText(json_dump(it->second, -1));
  return &it->second;
}

// An id without a live record is dropped, so a question can reach the writer without its bank or
// case.
std::vector<std::pair<std::string, SharedText>> take_all(const Store& s, const char* collection,
                                                         const std::set<std::string>& ids) {
  std::vector<std::pair<std::string, SharedText>> out;
  const StoreCollection* c = store_collection(s, collection);
  for (const std::string& id : ids) {
    SharedText text;
    if (take_text(c, id, text)) out.emplace_back(id, std::move(text));
  }
  return out;
}

// Gathers everything the thread will need before it starts. The banks and cases are taken in one
// go here, outside the time budget that the questions are taken under.
void hand_to_worker(App& app, QuizExportWork& w) {
  auto job = std::make_shared<ExportJob>();
  job->ids = std::move(w.job_ids);
  job->questions = std::move(w.questions);
  job->banks = take_all(app.store, "banks", w.bank_ids);
  job->cases = take_all(app.store, "cases", w.case_ids);
  job->format = w.format;
  job->print = w.print;
  job->base_name = w.base_name;
  job->path = w.path;
  // A moved-from container is left in an unspecified state, so these are emptied before the next
  // press uses them.
  w.job_ids.clear();
  w.questions.clear();
  w.bank_ids.clear();
  w.case_ids.clear();
  // Cleared in the same call that makes `outcome` valid, so quizui_export_pressed sees no gap
  // between the two stages.
  w.taking = false;
  auto promise = std::make_shared<std::promise<QuizExportOutcome>>();
  // Unlike a future from std::async, one from a promise doesn't block when destroyed, so dropping
  // the work object doesn't wait for the thread.
  w.outcome = promise->get_future();
  // The lambda holds shared pointers and a copy of the hook, with no reference to `app` or `w`,
  // because a detached thread may outlive both. The hook runs after set_value, so whatever it sets
  // off finds the outcome ready.
  std::thread([promise, job, wake = app.platform.wake] {
    promise->set_value(run_export(*job));
    if (wake) wake();
  }).detach();
}

void report(App& app, const QuizExportWork& w, const QuizExportOutcome& r) {
  if (!r.made) {
    app_show_toast(app.toasts, r.notice.empty() ? "Couldn't export those questions." : r.notice, true, app.app_time);
    return;
  }
  if (!r.written) {
    app_show_toast(app.toasts, "Couldn't write " + w.path, true, app.app_time);
    return;
  }
  // Without the platform's hook app_notify_saved shows "Saved <path>" itself;
  // the page's own notice says that and more, so it is the one shown.
  if (app.platform.file_saved) app_notify_saved(app, w.path, quizui_export_format(w.format).media_type);
  // Only the PDF writer is given `notice`, and only GIFT, Aiken and QTI are given `left_out`, so
  // at most one of the two additions appears. Three questions dropped give "Saved <path> (3
  // questions of kinds this format can't hold were left out)".
  std::string text = "Saved " + w.path;
  if (r.left_out > 0)
    text += " (" + std::to_string(r.left_out) + " questions of kinds this format can't hold were left out)";
  if (!r.notice.empty()) text += ". " + r.notice;
  app_show_toast(app.toasts, text, false, app.app_time);
}

// ---- The quiz's id list, kept in step with the Store.

bool list_wants(const QuizExportWork& w, const json& q) {
  if (!q.is_object() || json_get_bool(q, "deleted", false)) return false;
  const auto it = q.find("bank_id");
  // A question whose "bank_id" is missing or isn't a string is not listed, even when every quiz is
  // chosen.
  return it != q.end() && it->is_string() && w.ids_banks.count(it->get_ref<const std::string&>()) > 0;
}

// Resets the list and works out which banks count, but reads no questions; list_read does that
// afterwards, over as many calls as it needs.
void list_restart(Store& s, QuizExportWork& w, const std::string& bank_id) {
  w.ids.clear();
  w.ids_created.clear();
  w.ids_read.clear();
  w.ids_next.clear();
  w.ids_bank = bank_id;
  w.ids_banks.clear();
  if (bank_id.empty()) {
    store_for_each_live(s, "banks", [&](const json& b) { w.ids_banks.insert(json_get_string(b, "id")); });
  } else {
    for (std::string& id : quiz_bank_tree_ids(s, bank_id)) w.ids_banks.insert(std::move(id));
  }
  w.ids_cursor = store_cursor(s);  // what changes while it is read is followed afterwards
  w.ids_started = true;
  w.ids_ready = false;
}

// Reads on from ids_next for about budget_ms (all at once for 0); sorts what
// it found once the collection is read.
void list_read(const Store& s, QuizExportWork& w, double budget_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto budget = std::chrono::duration<double, std::milli>(budget_ms);
  const StoreCollection* c = store_collection(s, "questions");
  // With no banks to match, the scan is skipped and the list is ready at once, and empty.
  if (c && !w.ids_banks.empty()) {
    size_t n = 0;
    // lower_bound goes on from the next record in order should the one named by ids_next have been
    // removed between frames.
    for (auto it = c->lower_bound(w.ids_next); it != c->end(); ++it, ++n) {
      // The clock is read once per 256 records. `n` starts at 0 in each call, so the first check
      // comes after 255 records and a call makes headway even if its budget is tiny. The record at
      // `it` hasn't been looked at yet, so the next call begins with it.
      if (budget_ms > 0 && (n & 255) == 255 && Clock::now() - start >= budget) {
        w.ids_next = it->first;
        return;
      }
      if (list_wants(w, it->second)) w.ids_read.emplace_back(json_get_int64(it->second, "created_at", 0), it->first);
    }
  }
  // Pairs sort by "created_at" and then by id; list_position searches by this same order, so the
  // two must change together.
  std::sort(w.ids_read.begin(), w.ids_read.end());
  w.ids.reserve(w.ids_read.size());
  w.ids_created.reserve(w.ids_read.size());
  for (auto& [at, id] : w.ids_read) {
    w.ids_created.push_back(at);
    w.ids.push_back(std::move(id));
  }
  w.ids_read = {};
  w.ids_next.clear();
  w.ids_ready = true;
}

// Where (created_at, id) stands in the list.
size_t list_position(const QuizExportWork& w, int64_t at, std::string_view id) {
  // Binary search for the first entry not before the given pair, which may be the end. With a(10),
  // b(20), d(20) and the pair (20, "c"), mid 1 is b, before c, so lo becomes 2; mid 2 is d, not
  // before it, so hi becomes 2 and the answer is 2.
  size_t lo = 0, hi = w.ids.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const bool before = w.ids_created[mid] != at ? w.ids_created[mid] < at : w.ids[mid] < id;
    if (before) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Takes the id out first and puts it back only if it still belongs, so an id reported twice, or
// already picked up by list_read, ends up in the list once.
void list_update(const Store& s, QuizExportWork& w, std::string_view id) {
  const StoreCollection* c = store_collection(s, "questions");
  const auto it = c ? c->find(id) : StoreCollection::const_iterator{};
  const json* q = c && it != c->end() ? &it->second : nullptr;
  const int64_t at = q ? json_get_int64(*q, "created_at", 0) : 0;
  // Taken out where it stands, or anywhere should its "created_at" have changed.
  size_t pos = list_position(w, at, id);
  // With a(10), b(20), c(30) and b's time changed to 40, the search gives 3, past the end, so the
  // linear find locates b at 1. Once b is erased, the second search gives 2, after c.
  if (pos >= w.ids.size() || w.ids[pos] != id)
    pos = static_cast<size_t>(std::find(w.ids.begin(), w.ids.end(), id) - w.ids.begin());
  if (pos < w.ids.size()) {
    // ids and ids_created are matched by index, so each erase or insert is done to both.
    w.ids.erase(w.ids.begin() + static_cast<std::ptrdiff_t>(pos));
    w.ids_created.erase(w.ids_created.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  if (!q || !list_wants(w, *q)) return;
  pos = list_position(w, at, id);
  w.ids.emplace(w.ids.begin() + static_cast<std::ptrdiff_t>(pos), id);
  w.ids_created.insert(w.ids_created.begin() + static_cast<std::ptrdiff_t>(pos), at);
}

// Changed questions are put in or taken out one by one; a change of banks,
// many changed questions or a journal that doesn't reach back read the list
// afresh.
void list_follow(Store& s, QuizExportWork& w) {
  // The limit counts reports, not distinct questions: 2000 are still followed, and one more makes
  // the list be read afresh.
  constexpr size_t kMostFollowed = 2000;
  bool restart = false;
  std::vector<std::string> changed;
  const bool followed = store_follow(s, w.ids_cursor, [&](std::string_view collection, std::string_view id) {
    if (collection == "banks") restart = true;
    if (collection != "questions" || restart) return;
    if (changed.size() < kMostFollowed) changed.emplace_back(id);
    else restart = true;
  });
  if (restart || !followed) {
    // Passes a copy, because list_restart assigns to w.ids_bank while its argument is in use.
    list_restart(s, w, std::string(w.ids_bank));
    return;
  }
  // Applied only after the journal has been gone through, so nothing is changed one by one if a
  // later entry asks for a restart.
  for (const std::string& id : changed) list_update(s, w, id);
}

void draw_questions_choice(App& app, QuizScreenState& st) {
  if (!st.export_question_ids.empty()) {
    const std::string line = tr_count(static_cast<int>(st.export_question_ids.size()), "%d selected question",
                                      "%d selected questions");
    ImGui::AlignTextToFramePadding();
    ui_text(line.c_str());
    ImGui::SameLine();
    if (ui_ghost_button("A whole quiz instead")) st.export_question_ids.clear();
    return;
  }
  const char* label = ui_field_label("Questions", 16);
  ImGui::SetNextItemWidth(ui_fit_width(16, 6));
  quizui_bank_picker(app, label, st.export_bank_id, true, "Every quiz");
}

void draw_print_options(App& app, QuizScreenState& st) {
  // Edits go straight into the screen's state. A press copies them into the work, so changing them
  // during an export doesn't affect that file.
  PrintOptions& p = st.export_print;
  // The title follows the first quiz chosen until the student edits it.
  if (p.title == "Practice exam" && !st.export_bank_id.empty())
    p.title = quizui_leaf_name(quizui_bank_name(app, st.export_bank_id));
  const char* title = ui_field_label("Title", 16);
  ImGui::SetNextItemWidth(ui_fit_width(16, 6));
  ui_input_string(title, nullptr, p.title);
  const char* under = ui_field_label("Under the title", 16);
  ImGui::SetNextItemWidth(ui_fit_width(16, 6));
  ui_input_string(under, "e.g. Time: 60 minutes", p.subtitle);
  ui_checkbox("Answer key at the end", &p.answer_key);
  // Hidden but not reset while the answer key is off, so the choice is still there when the key is
  // turned on again.
  if (p.answer_key) ui_checkbox("With the explanations", &p.explanations);
  ui_checkbox("Shuffle the questions and options", &p.shuffle);
}

}  // namespace

const QuizExportFormat& quizui_export_format(int32_t index) {
  return kFormats[index >= 0 && index < kQuizExportFormats ? index : kQuizExportFormats - 1];
}

// The reference is to the live list, which a later call may change or empty, so a caller that
// needs it for longer has to copy it.
const std::vector<std::string>& quizui_export_ids(App& app, QuizScreenState& st, double budget_ms) {
  if (!st.export_question_ids.empty()) return st.export_question_ids;
  QuizExportWork& w = work_of(st);
  if (app.data_loading) return w.ids;  // the Store is another worker's for now
  // Changes are followed only once the list is whole; until then they wait behind ids_cursor. A
  // restart empties the list, and the list_read below begins refilling it in the same call.
  if (!w.ids_started || w.ids_bank != st.export_bank_id) list_restart(app.store, w, st.export_bank_id);
  else if (w.ids_ready) list_follow(app.store, w);
  if (!w.ids_ready) list_read(app.store, w, budget_ms);
  return w.ids;
}

bool quizui_export_ids_ready(const QuizScreenState& st) {
  if (!st.export_question_ids.empty()) return true;
  // The bank is compared too, so a finished list for the quiz chosen before doesn't pass as this
  // one's.
  return st.export_work && st.export_work->ids_ready && st.export_work->ids_bank == st.export_bank_id;
}

std::string quizui_export_base_name(App& app, const QuizScreenState& st) {
  if (!st.export_question_ids.empty()) return "Selected questions";
  if (!st.export_bank_id.empty()) return quizui_leaf_name(quizui_bank_name(app, st.export_bank_id));
  return "Vardel Dedur questions";
}

bool quizui_export_start(App& app, QuizScreenState& st) {
  if (app.data_loading || quizui_export_pressed(st)) return false;
  // This call may itself finish the list. If it is still incomplete afterwards, the press is
  // refused and not remembered.
  const std::vector<std::string>& ids = quizui_export_ids(app, st);
  if (!quizui_export_ids_ready(st) || ids.empty()) return false;
  QuizExportWork& w = work_of(st);
  // A copy, so the page's list can go on following the Store while the job is taken.
  w.job_ids = ids;
  w.job_next = 0;
  w.questions.clear();
  w.questions.reserve(w.job_ids.size());
  w.bank_ids.clear();
  w.case_ids.clear();
  // Brought into range here because w.format indexes kFormats directly below and selects the
  // writer later.
  w.format = st.export_format >= 0 && st.export_format < kQuizExportFormats ? st.export_format : kQuizExportFormats - 1;
  w.print = st.export_print;
  w.base_name = quizui_export_base_name(app, st);
  // The path is made from folder, name and extension alone, so exporting the same quiz again in
  // the same format names the same file.
  w.path = app_exports_folder(app) + "/" + file_safe_name(w.base_name, "deck") + kFormats[w.format].extension;
  w.taking = true;
  return true;
}

void quizui_export_step(App& app, QuizScreenState& st, double budget_ms) {
  if (!st.export_work) return;
  QuizExportWork& w = *st.export_work;
  // Taking pauses while the Store is held by other work, but a finished worker is still reported
  // below.
  if (w.taking && !app.data_loading) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(budget_ms);
    // Looked up anew in each call, as the Store may have changed since the last frame.
    const StoreCollection* questions = store_collection(app.store, "questions");
    while (w.job_next < w.job_ids.size()) {
      // Checked at every 64th id. job_next carries over between calls, so a call can begin on such
      // a multiple; the budget has to be above 0 for it to get past, and 0 doesn't mean "all at
      // once" as it does in list_read.
      if ((w.job_next & 63) == 0 && w.job_next > 0 && Clock::now() - start >= budget) break;
      const std::string& id = w.job_ids[w.job_next++];
      SharedText text;
      const StoreSlot* q = take_text(questions, id, text);
      // Deleted since the press: left out without a message.
      if (!q) continue;
      w.bank_ids.insert(json_get_string(*q, "bank_id"));
      if (std::string c = json_get_string(*q, "case_id"); !c.empty()) w.case_ids.insert(std::move(c));
      w.questions.emplace_back(id, std::move(text));
    }
    if (w.job_next >= w.job_ids.size()) hand_to_worker(app, w);
  }
  if (w.outcome.valid() && w.outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    // get() leaves `outcome` invalid, which is what allows the next press. Until then
    // quizui_export_start refuses, so w.path and w.format still describe this job when it is
    // reported.
    const QuizExportOutcome r = w.outcome.get();
    report(app, w, r);
  }
}

bool quizui_export_pressed(const QuizScreenState& st) {
  return st.export_work && (st.export_work->taking || st.export_work->outcome.valid());
}

bool quizui_export_busy(const QuizScreenState& st) {
  // An unfinished list counts only while this page is showing, since it is the page's drawing that
  // reads it on.
  return quizui_export_pressed(st) || (st.page == kQuizExport && !quizui_export_ids_ready(st));
}

// Call it with app.data_loading off, as the step takes no records while that is set.
void quizui_export_wait(App& app, QuizScreenState& st) {
  while (quizui_export_pressed(st)) {
    quizui_export_step(app, st);
    // wait() leaves the future valid, so the next step can fetch the outcome and report it.
    if (st.export_work->outcome.valid()) st.export_work->outcome.wait();
  }
}

void quizui_export_page(App& app, QuizScreenState& st) {
  quizui_export_step(app, st);
  if (quizui_back_button("Back")) {
    // A return page equal to this one would make Back lead nowhere, so the quiz list is used
    // instead.
    quizui_set_page(st, st.export_return_page == kQuizExport ? kQuizBankList : st.export_return_page);
    return;
  }
  ui_page_header(icon(Icon::export_file), "Export or print",
                 "Files for Moodle, Canvas and other apps, or a printable exam with an answer key");
  ui_card_begin("ex");
  const char* label = ui_field_label("Format", 16);
  ImGui::SetNextItemWidth(ui_fit_width(16, 6));
  if (ui_begin_combo(label, quizui_export_format(st.export_format).label)) {
    for (int32_t i = 0; i < kQuizExportFormats; ++i)
      if (ImGui::Selectable(kFormats[i].label, st.export_format == i)) st.export_format = i;
    ImGui::EndCombo();
  }
  draw_questions_choice(app, st);
  if (printable(st.export_format)) draw_print_options(app, st);
  // Asked before quizui_export_ids_ready, because this call may be the one that completes the
  // list.
  const bool none = quizui_export_ids(app, st).empty();
  const bool ready = quizui_export_ids_ready(st);
  const bool busy = quizui_export_pressed(st);
  ImGui::Spacing();
  // The list is empty while it is being read, so `none` keeps the button off then as well; the "No
  // questions" line waits for `ready`.
  ImGui::BeginDisabled(none || busy);
  char text[64];
  if (printable(st.export_format)) std::snprintf(text, sizeof text, "%s  %s", kPrinterIcon, "Make it");
  else icon_text(text, Icon::export_file, "Export");
  // In ImGui a width of -FLT_MIN stretches the item to the right edge.
  const ImVec2 size(ui_is_narrow() ? -FLT_MIN : ui_em(12), ui_em(2.4f));
  const bool pressed = ui_primary_button(text, size);
  ImGui::EndDisabled();
  if (busy) ui_muted_textf("%s", "Writing the file…");
  else if (none && ready) ui_muted_textf("%s", "No questions to export.");
  ui_card_end();
  if (pressed) quizui_export_start(app, st);
}
