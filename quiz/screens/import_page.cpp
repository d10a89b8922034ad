/*
 * Brings questions in from a dropped, typed or pasted source, tells their format and stores them
 * in a quiz without holding up the frame. Content lands in st.import_content, and its format is
 * cached as a verdict under a key of that content. quizui_import_start moves the content to a
 * reading job; quizui_import_tick takes finished jobs, stores the questions a slice at a time and
 * saves at the end, so it has to keep being called while quizui_import_busy is true. Documents
 * take another way: their text goes to the page that makes questions.
 */
#include "quiz/screens/import_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "docs/extract.h"
#include "exchange/cards/backup_check.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// A reader's message as shown: a row's message ("Row 3: ...") through its
// entry, any other the program's words before the first ": " looked up and
// the file's text after it as it is.
std::string shown_message(const std::string& m) {
  if (!tr_is_active()) return m;
  if (m.rfind("Row ", 0) == 0) return tr_string(m);
  const size_t cut = m.find(": ");
  if (cut == std::string::npos) return tr_string(m);
  // The second part starts at the separator itself: "Skipped: a: b" looks up "Skipped" and gets ":
  // a: b" back behind it.
  return tr_string(std::string_view(m).substr(0, cut)) + m.substr(cut);
}

// The import's messages: wrapped while there are at most 20, else one line
// each in a scrolled region, only those in view.
void draw_messages(const std::vector<std::string>& messages) {
  const ImVec4 warning = ui_theme().warning;
  // Wrapped messages differ in height, which the clipper cannot skip over; the long list therefore
  // leaves its lines unwrapped.
  if (messages.size() <= 20) {
    for (const std::string& m : messages) {
      const std::string line = shown_message(m);
      TrOwnText shown;
      ui_text_wrapped_colored(warning, line.c_str());
    }
    return;
  }
  if (ImGui::BeginChild("messages", ImVec2(0, ui_em(14)), ImGuiChildFlags_None)) {
    ImGui::PushStyleColor(ImGuiCol_Text, warning);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(messages.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string line = shown_message(messages[static_cast<size_t>(i)]);
        TrOwnText shown;
        ImGui::TextUnformatted(line.c_str());
      }
    }
    ImGui::PopStyleColor();
  }
  ImGui::EndChild();
}

constexpr std::array<const char*, 9> kQuestionFiles = {".md",  ".json", ".csv", ".tsv", ".txt",
                                                       ".gift", ".qti", ".xml", ".zip"};
constexpr std::array<const char*, 9> kDocuments = {".docx", ".pptx", ".pdf",  ".odt", ".odp",
                                                   ".rtf",  ".epub", ".html", ".htm"};
// Content up to this size has its format told on the frame.
constexpr size_t kDetectHere = size_t{1} << 20;

template <size_t N>
bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

QuizImportWork& work_of(QuizScreenState& st) {
  if (!st.import_work) st.import_work = std::make_shared<QuizImportWork>();
  return *st.import_work;
}

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

uint64_t fnv(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

const std::string& detect_name(const QuizScreenState& st) {
  static const std::string kPasted = "pasted.txt";
  return st.import_path.empty() ? kPasted : st.import_path;
}

// The key of a content's verdict: the name, the size, the changes made here
// and the bytes (the first and last 32 KiB of a large content).
uint64_t content_key(const QuizScreenState& st, const QuizImportWork& w) {
  const std::string_view c = st.import_content;
  uint64_t h = fnv(1469598103934665603ull, detect_name(st));
  // The middle of a large content is not hashed, so an edit there that keeps the size shows only
  // through this serial. Whoever changes the content must raise it.
  h = fnv(h, std::string_view(reinterpret_cast<const char*>(&w.content_serial), sizeof w.content_serial));
  const uint64_t size = c.size();
  h = fnv(h, std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
  if (c.size() <= 65536) return fnv(h, c);
  // For 100000 bytes these are bytes 0 to 32767 and 67232 to 99999.
  return fnv(fnv(h, c.substr(0, 32768)), c.substr(c.size() - 32768));
}

// Call it once the path, the content and the serial are final: the key is made from them, and a
// later change leaves the verdict unmatched.
void set_verdict(QuizScreenState& st, QuizImportWork& w, std::string format) {
  w.verdict_key = content_key(st, w);
  w.verdict = std::move(format);
  w.verdict_valid = true;
}

// Starts a read on the job and notes what to do with its result. With `bytes` given, the file is
// not read a second time. The task owns what it uses and touches neither the Store nor the
// screen's state.
void start_read(QuizImportWork& w, QuizImportAsk ask, std::optional<std::string> bytes) {
  w.file_ask = ask;
  const bool document = ask.how == kQuizReadDocument;
  auto task = [path = ask.path, document, bytes = std::move(bytes)]() mutable {
    QuizImportFile out;
    std::string content;
    if (bytes) {
      content = std::move(*bytes);
    } else if (!file_read_all(path, content)) {
      return out;
    }
    out.read = true;
    if (document) {
      out.text = doc_read_text(content, path, true).text;
      // Also the way for plain files, such as a ".md" dropped on the make-questions page, when the
      // extractor finds no text in them: the bytes themselves are decoded.
      if (out.text.empty()) out.text = text_decode_file_bytes(content);
    } else {
      out.format = quizfile_detect_format(path, content);
      out.bytes = std::move(content);
    }
    return out;
  };
  latest_job_ask<QuizImportFile>(w.file, ++w.file_serial, std::move(task));
}

// Puts a finished read where its ask wanted it. A typed path reports a failure under its field, a
// dropped file or document in a toast.
void take_read(App& app, QuizScreenState& st, QuizImportWork& w, QuizImportFile file) {
  const QuizImportAsk& ask = w.file_ask;
  if (ask.how == kQuizReadNone) return;
  if (!file.read) {
    if (ask.how == kQuizReadTyped) {
      st.import_error = "Couldn't read that file.";
    } else {
      toast(app, "Couldn't read " + ask.path, true);
    }
    return;
  }
  if (ask.how == kQuizReadDocument) {
    st.make_source_text = std::move(file.text);
    st.make_source_kind = 0;
    st.make_source_title = file_stem(ask.path);
    // Uses the bank and page noted when the file was dropped; the student may have moved on since.
    if (st.page != kQuizMakeQuestions) quizui_open_make_questions(st, ask.bank_id, ask.return_page);
    return;
  }
  // A dropped file whose place was taken since (another file, pasted text,
  // "Import another file") is dropped in turn.
  if (ask.how == kQuizReadDropped && st.import_path != ask.path) return;
  st.import_path = ask.path;
  st.import_content = std::move(file.bytes);
  if (ask.how == kQuizReadTyped) st.import_name = file_stem(ask.path);
  // Before set_verdict, whose key includes it.
  ++w.content_serial;
  set_verdict(st, w, std::move(file.format));
}

// The drop handler's decision and its synchronous part. `read_bytes` gets a
// ".json" file's bytes when they were read to tell a backup.
bool take_file(App& app, QuizScreenState& st, const std::string& path, std::string* read_bytes) {
  const std::string ext = file_extension_lower(path);
  const bool on_page =
      app_current_screen_is(app, "quizzes") && (st.page == kQuizImport || st.page == kQuizMakeQuestions);
  const bool document = one_of(ext, kDocuments);
  // False hands the file back to the caller; true means it was dealt with here, even when reading
  // it failed.
  if (!one_of(ext, kQuestionFiles) && !(on_page && document)) return false;
  QuizImportWork& w = work_of(st);
  std::optional<std::string> bytes;
  // ".json" is read at once and not on the job, because the return value depends on what it holds.
  if (ext == ".json") {
    // A backup of the whole data is left to the App's import: told by a walk
    // over the text that keeps nothing.
    std::string content;
    if (!file_read_all(path, content)) {
      toast(app, "Couldn't read " + path, true);
      return true;
    }
    if (cardimport_json_is_backup(content)) {
      if (read_bytes) *read_bytes = std::move(content);
      return false;
    }
    bytes = std::move(content);
  }
  QuizImportAsk ask;
  ask.path = path;
  ask.bank_id = st.page == kQuizBankPage ? st.bank_id : std::string();
  ask.return_page = st.page;
  // On the make-questions page a question file counts as source text too, so a dropped ".csv" is
  // read as a document there.
  if (document || (st.page == kQuizMakeQuestions && on_page)) {
    ask.how = kQuizReadDocument;
    start_read(w, std::move(ask), std::move(bytes));
  } else {
    if (st.page != kQuizImport) quizui_open_import(st, ask.bank_id, st.page);
    // Set before the read starts: take_read compares it with the ask to see whether the file is
    // still wanted.
    st.import_path = path;
    st.import_name = file_stem(path);
    st.import_done = false;
    st.import_error.clear();
    st.import_content.clear();
    // Ends the old content's claim: a reading job started earlier no longer hands its content
    // back.
    ++w.content_serial;
    if (bytes) {
      st.import_content = std::move(*bytes);
      set_verdict(st, w, "json");
      // A read still under way is overtaken.
      if (latest_job_busy(w.file)) {
        w.file_ask = QuizImportAsk{};
        w.file_ask.how = kQuizReadNone;
        latest_job_ask<QuizImportFile>(w.file, ++w.file_serial, [] { return QuizImportFile{}; });
      }
    } else {
      ask.how = kQuizReadDropped;
      start_read(w, std::move(ask), std::nullopt);
    }
  }
  app_open_screen(app, "quizzes");
  return true;
}

bool importing(const QuizImportWork& w) { return w.storing.has_value() || latest_job_busy(w.reading); }

}  // namespace

// The first count is always there, the others only when not 0: 12 added and 3 skipped give "12
// questions added, 3 skipped."
std::string quizui_import_summary_line(const QuizImportResult& r) {
  std::string line = tr_count(r.added, "%d question added", "%d questions added");
  auto add = [&line](int32_t n, const char* one, const char* many) {
    if (n == 0) return;
    line += tr_string(", ");
    line += tr_count(n, one, many);
  };
  add(r.cases_added, "%d case", "%d cases");
  // The plain phrase's counted entry belongs to the calendar's imports.
  const bool ar = tr_is_active();
  add(r.already_there, ar ? "%d question already there" : "%d already there",
      ar ? "%d questions already there" : "%d already there");
  add(r.skipped, "%d skipped", "%d skipped");
  add(r.banks_made, "%d quiz made", "%d quizzes made");
  return line + ".";
}

namespace {

void draw_result(App& app, QuizScreenState& st) {
  const QuizImportResult& r = st.import_result;
  const bool failed = !r.error.empty();
  ui_card_begin("res");
  char buf[96];
  ui_heading(icon_text(buf, failed ? Icon::error : Icon::done, failed ? "Nothing imported" : "Imported"));
  if (failed) {
    ui_textf_wrapped("%s", r.error.c_str());
  } else {
    const std::string line = quizui_import_summary_line(r);
    TrOwnText translated;  // already in the language
    ui_textf_wrapped("%s", line.c_str());
  }
  draw_messages(r.messages);
  if (!failed && quizui_bank_is_live(app, r.bank_id)) {
    if (ui_primary_button("Open the quiz")) {
      // A copy, since `r` refers into the state that quizui_open_bank is given to change.
      const std::string id = r.bank_id;
      ui_card_end();
      quizui_open_bank(st, id);
      return;
    }
    ImGui::SameLine();
  }
  if (ui_secondary_button("Import another file")) {
    st.import_done = false;
    st.import_path.clear();
    st.import_content.clear();
  }
  ui_card_end();
}

void draw_source(App& app, QuizScreenState& st, QuizImportWork& w) {
  ui_card_begin("src");
  char file_label[64];
  const char* const sources[] = {icon_text(file_label, Icon::folder, "From a file"), "Paste text"};
  w.source = std::clamp(w.source, 0, 1);
  ui_segmented("src", sources, 2, &w.source);
  ImGui::Spacing();
  if (w.source == 1) {
    ui_text_wrapped_colored(ui_theme().text_muted, "Aiken (question, A. B. C. lines, ANSWER: B), GIFT, CSV or Markdown.");
    bool changed = ui_input_string_multiline("##t", st.import_paste_text, ImVec2(-FLT_MIN, ui_em(9)));
    // GetItemID names the text box just drawn, so the menu has to follow it directly; |= keeps the
    // menu running on a frame in which the text changed.
    changed |= ui_clipboard_menu(st.import_paste_text, ImGui::GetItemID(), false);
    if (changed) quizui_import_paste(st);
  } else {
    ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(26));
    bool open = ui_input_string("##p", "Full path to the file (or drop it on the window)", w.path_field,
                                ImGuiInputTextFlags_EnterReturnsTrue);
    ui_same_line_wide();
    open |= ui_secondary_button("Open");
    if (app.platform.pick_document) {
      ImGui::SameLine();
      char choose[64];
      if (ui_primary_button(icon_text(choose, Icon::folder, "Choose a file"))) app.platform.pick_document();
    }
    if (open) {
      const std::string typed = std::move(w.path_field);
      w.path_field.clear();
      quizui_import_open_path(app, st, typed);
    }
    if (!st.import_path.empty()) {
      TrOwnText path;
      ui_textf_colored(ui_theme().text_muted, "%s  %s", icon(Icon::documents), st.import_path.c_str());
    }
    if (latest_job_busy(w.file)) ui_muted_textf("%s  %s", icon(Icon::import_file), "Reading the file...");
  }
  if (!st.import_error.empty()) ui_text_wrapped_colored(ui_theme().danger, st.import_error.c_str());
  ui_card_end();
}

void draw_options(App& app, QuizScreenState& st, QuizImportWork& w) {
  ui_card_begin("opts");
  bool telling = false;
  // An empty format means either unknown or not told yet; `telling` separates the two, here and
  // for the hint at the bottom.
  const std::string format = quizui_import_format(st, &telling);
  if (telling) {
    ui_muted_textf("%s", "Reading the file...");
  } else {
    ui_textf_colored(format.empty() ? ui_theme().warning : ui_theme().success, "%s",
                     tr_string(quizui_import_format_label(format)).c_str());
  }
  const char* into = ui_field_label("Into", 18);
  ImGui::SetNextItemWidth(ui_fit_width(18, 6));
  quizui_bank_picker(app, into, st.import_bank_id, true, "A new quiz (named after the file)");
  ImGui::Spacing();
  if (importing(w)) {
    if (w.storing) {
      const int done = static_cast<int>(std::min<size_t>(w.storing->done, INT_MAX));
      const int total = static_cast<int>(std::min<size_t>(w.storing->total, INT_MAX));
      ui_muted_textf("Importing... %d of %d", done, total);
    } else {
      ui_muted_textf("%s", "Reading the questions...");
    }
  } else {
    char label[64];
    ImGui::BeginDisabled(format.empty());
    const bool pressed = ui_primary_button(icon_text(label, Icon::import_file, "Import"),
                                           ImVec2(ui_is_narrow() ? -FLT_MIN : ui_em(12), ui_em(2.4f)));
    ImGui::EndDisabled();
    if (pressed && !format.empty()) quizui_import_start(app, st);
  }
  if (format.empty() && !telling)
    ui_text_wrapped_colored(ui_theme().text_muted, "For a PDF, Word or PowerPoint file, use Questions with AI instead.");
  ui_card_end();
}

}  // namespace

// Trims, then takes off one pair of equal quotes: "C:\a b.csv" in double quotes becomes the bare
// path. The size check keeps a lone quote mark from counting as its own pair.
std::string quizui_import_clean_path(std::string_view typed) {
  std::string_view path = text_trim_view(typed);
  if (path.size() >= 2 && path.front() == path.back() && (path.front() == '"' || path.front() == '\''))
    path = path.substr(1, path.size() - 2);
  return std::string(path);
}

const char* quizui_import_format_label(std::string_view format) {
  if (format == "json") return "Vardel Dedur JSON";
  if (format == "csv") return "CSV";
  if (format == "aiken") return "Aiken";
  if (format == "gift") return "GIFT (Moodle)";
  if (format == "qti") return "QTI (Canvas / Moodle / Blackboard)";
  if (format == "markdown") return "Markdown";
  return "Unknown format";
}

bool quizui_take_dropped_file(App& app, QuizScreenState& st, const std::string& path) {
  return take_file(app, st, path, nullptr);
}

// take_file gets the first try. It returns false for a backup, whose bytes it hands over, and for
// extensions it doesn't take, which are then read as questions here and judged by name and
// content.
void quizui_import_open_path(App& app, QuizScreenState& st, std::string_view typed) {
  if (text_trim_view(typed).empty()) return;
  const std::string path = quizui_import_clean_path(typed);
  std::string backup;
  if (take_file(app, st, path, &backup)) return;
  QuizImportWork& w = work_of(st);
  if (!backup.empty()) {
    // A backup opened here is loaded like any other file.
    st.import_path = path;
    st.import_content = std::move(backup);
    st.import_name = file_stem(path);
    ++w.content_serial;
    set_verdict(st, w, "json");
    return;
  }
  QuizImportAsk ask;
  ask.path = path;
  ask.how = kQuizReadTyped;
  start_read(w, std::move(ask), std::nullopt);
}

// Runs on each edit of the pasted text. The path is cleared so that detect_name gives
// "pasted.txt", and the verdict is dropped to be told again on the next quizui_import_format.
void quizui_import_paste(QuizScreenState& st) {
  QuizImportWork& w = work_of(st);
  st.import_content = st.import_paste_text;
  st.import_path.clear();
  st.import_name = "Pasted questions";
  ++w.content_serial;
  w.verdict_valid = false;
}

// Returns the cached verdict while the key matches. Otherwise up to 1 MiB is looked at right here;
// larger content goes to a job with copies of the name and bytes, and "" with `telling` set is
// returned until quizui_import_tick has taken the answer.
std::string quizui_import_format(QuizScreenState& st, bool* telling) {
  QuizImportWork& w = work_of(st);
  if (telling) *telling = false;
  const uint64_t key = content_key(st, w);
  if (w.verdict_valid && w.verdict_key == key) return w.verdict;
  if (st.import_content.size() <= kDetectHere) {
    set_verdict(st, w, quizfile_detect_format(detect_name(st), st.import_content));
    return w.verdict;
  }
  latest_job_ask<std::string>(w.detect, key, [name = detect_name(st), content = st.import_content] {
    return quizfile_detect_format(name, content);
  });
  if (telling) *telling = true;
  return "";
}

void quizui_import_start(App& app, QuizScreenState& st) {
  QuizImportWork& w = work_of(st);
  // Also ends here while the format is still being told, as that is an empty one too. It must come
  // before the move below, which empties the content.
  if (importing(w) || quizui_import_format(st).empty()) return;
  // Noted now, so that picking another bank or file during the import doesn't redirect it.
  w.reading_target = st.import_bank_id;
  w.reading_name = st.import_name.empty() ? "Imported" : st.import_name;
  w.reading_content_serial = w.content_serial;
  // The content goes to the worker and comes back with the questions.
  auto task = [bytes = std::move(st.import_content), name = detect_name(st)]() mutable {
    QuizImportReadDone done;
    done.read = quizfile_import_read(bytes, name);
    done.content = std::move(bytes);
    return done;
  };
  // Empty for certain after the move: quizui_import_tick takes an empty content with an unchanged
  // serial to mean nothing new came in.
  st.import_content.clear();
  latest_job_ask<QuizImportReadDone>(w.reading, ++w.reading_serial, std::move(task));
  (void)app;
}

// One frame's share of the work: take a finished file, a format, a reading, then store for one
// time slice. A reading that ends in this call starts storing in the same call.
void quizui_import_tick(App& app, QuizScreenState& st) {
  if (!st.import_work) return;
  QuizImportWork& w = *st.import_work;
  if (latest_job_poll(w.file)) take_read(app, st, w, std::move(*w.file.result));
  // An answer for content replaced in the meantime has another key and is dropped.
  if (latest_job_poll(w.detect) && w.detect.result_key == content_key(st, w)) {
    w.verdict_key = w.detect.result_key;
    w.verdict = *w.detect.result;
    w.verdict_valid = true;
  }
  if (latest_job_poll(w.reading)) {
    QuizImportReadDone& done = *w.reading.result;
    // Gives the content back for another import, unless newer content took its place.
    if (w.content_serial == w.reading_content_serial && st.import_content.empty())
      st.import_content = std::move(done.content);
    done.content.clear();
    w.storing = quizfile_import_store_begin(std::move(done.read), w.reading_target, w.reading_name);
  }
  if (!w.storing) return;
  // False means questions are left; w.storing stays and goes on with the next tick.
  if (!quizfile_import_store_step(app.store, *w.storing, std::chrono::microseconds(kQuizImportSliceMicros))) return;
  st.import_result = std::move(w.storing->result);
  // Thousands of questions and their index are freed away from the frame.
  auto finished = std::make_shared<QuizImportStore>(std::move(*w.storing));
  w.storing.reset();
  try {
    // If the thread cannot start, the unwinding frees the store here on the frame; the import is
    // complete either way.
    std::thread([finished = std::move(finished)]() mutable { finished.reset(); }).detach();
  } catch (const std::system_error&) {
  }
  st.import_done = true;
  app_save_data(app);
}

bool quizui_import_busy(const QuizScreenState& st) {
  if (!st.import_work) return false;
  const QuizImportWork& w = *st.import_work;
  return latest_job_busy(w.file) || latest_job_busy(w.detect) || importing(w);
}

void quizui_import_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    // An import opened from the import page itself would lead back to it, so Back goes to the bank
    // list.
    quizui_set_page(st, st.import_return_page == kQuizImport ? kQuizBankList : st.import_return_page);
    return;
  }
  QuizImportWork& w = work_of(st);
  ui_page_header(icon(Icon::import_file), "Import questions",
                 "Vardel Dedur JSON, CSV, Aiken, GIFT, Moodle / Canvas QTI, Markdown");
  if (st.import_done) return draw_result(app, st);
  draw_source(app, st, w);
  // During an import the worker holds the content and st.import_content is empty; the second test
  // keeps the progress in view.
  if (!st.import_content.empty() || importing(w)) draw_options(app, st, w);
}
