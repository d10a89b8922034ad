// Page 9, "Questions with AI": a source, what to make, and one button that
// sends the request (or makes a deck's questions on a worker) for the check
// dialog.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "ai/material/questions.h"
#include "core/files.h"
#include "core/text.h"
#include "docs/extract.h"
#include "quiz/pick.h"
#include "quiz/screens/make_questions.h"
#include "quiz/snapshot.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the page that turns a text, note, deck or set of mistakes into new questions, and hands
// its slow work to detached threads. Each frame the source card edits QuizScreenState,
// source_ready refreshes the cached note and deck and tells whether they can be sent, and the
// request card starts the work through make_questions. File reads and deck questions come back
// through futures in QuizMakeWork, which quizui_make_poll has to collect. Until it does, a valid
// future keeps its button disabled and quizui_make_busy true. AI requests go into make_reply
// instead, which is not collected here.
constexpr const char* kSystem = "You write accurate exam questions. Reply with JSON only.";
constexpr size_t kMaterialBytes = 40000;
constexpr size_t kReadyBytes = 20;

// Makes the work state on first use. quizui_make_busy and quizui_make_poll test the pointer for
// null instead, so asking about work doesn't create any.
QuizMakeWork& work_of(QuizScreenState& st) {
  if (!st.make_work) st.make_work = std::make_shared<QuizMakeWork>();
  return *st.make_work;
}

// fn on a detached thread of its own, its result through the future; the
// fallback when it throws or no thread can be had. Letting go of the future
// never waits.
template <class T, class Fn>
std::future<T> run_detached(Fn fn, T fallback) {
  // Shared between the thread and this function, because the outer catch still has to set a value
  // when the thread could not be started.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  try {
    // The fallback is copied into the thread, not moved, so the outer catch still has one to give.
    // The promise is set once on either path: if the thread doesn't start, its body never runs,
    // and if fn throws, the first set_value was not reached.
    std::thread([promise, fn = std::move(fn), fallback]() mutable {
      try {
        promise->set_value(fn());
      } catch (const std::exception&) {
        promise->set_value(std::move(fallback));
      }
    }).detach();
  } catch (const std::system_error&) {
    promise->set_value(std::move(fallback));
  }
  return result;
}

template <class T>
bool future_ready(const std::future<T>& f) {
  // The valid() test must come first, since waiting on an empty future is undefined. The zero wait
  // makes this a poll that doesn't hold up the frame.
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs on a worker, so it takes its path by itself and touches no app state. A file that opens but
// yields no text still counts as read.
QuizMakeFile read_file(const std::string& path) {
  QuizMakeFile out;
  std::string bytes;
  if (!file_read_all(path, bytes)) return out;
  out.read = true;
  out.text = doc_read_text(bytes, path, true).text;
  // When the document reader finds no text, the raw bytes are decoded as plain text instead.
  if (out.text.empty()) out.text = text_decode_file_bytes(bytes);
  out.title = file_stem(path);
  return out;
}

// The deck's own cards (not its sub-decks'), in id order, made into
// questions over a private copy of the cards, their notes and note types.
std::vector<Question> deck_questions(const QuizSnapshot& snap, const std::string& deck_id, int32_t count,
                                     const std::vector<std::string>& kinds) {
  // A Store of the worker's own, filled from the snapshot, so the main thread can go on changing
  // app.store meanwhile.
  Store s;
  quiz_snapshot_read(snap, s);
  std::vector<std::string> ids;
  store_for_each_live(s, "cards", [&](const json& card) {
    if (json_get_string(card, "deck_id") == deck_id) ids.push_back(json_get_string(card, "id"));
  });
  std::vector<Question> out = aigen_questions_from_cards(s, ids, count, kinds, 0);
  return out;
}

// The chosen note and deck, read again only when the Store or the choice changes.
void refresh_chosen(App& app, QuizScreenState& st, QuizMakeWork& w) {
  // All four keys must match. The generation catches an edit to the chosen note itself, the ids
  // catch another choice. The keys are set before the look-ups, so a record that is gone is also
  // remembered as not found and isn't looked up again each frame.
  if (w.chosen_store == &app.store && w.chosen_generation == app.store.generation &&
      w.chosen_note_id == st.make_note_id && w.chosen_deck_id == st.make_deck_id)
    return;
  w.chosen_store = &app.store;
  w.chosen_generation = app.store.generation;
  w.chosen_note_id = st.make_note_id;
  w.chosen_deck_id = st.make_deck_id;
  const json* note = st.make_note_id.empty() ? nullptr : store_get(app.store, "notes", st.make_note_id);
  w.note_found = note != nullptr;
  w.note_title = note ? json_get_string(*note, "title") : std::string();
  w.note_text = note ? w.note_title + "\n\n" + json_get_string(*note, "body") : std::string();
  w.note_ready = note && quizui_make_text_ready(w.note_text);
  const json* deck = st.make_deck_id.empty() ? nullptr : store_get(app.store, "decks", st.make_deck_id);
  w.deck_found = deck != nullptr;
  w.deck_name = deck ? json_get_string(*deck, "name") : std::string();
}

// Every live record of the collection as a combo entry labelled by `key`.
std::vector<QuizMakeChoice> list_choices(App& app, const char* collection, const char* key) {
  std::vector<QuizMakeChoice> out;
  store_for_each_live(app.store, collection, [&](const json& rec) {
    std::string id = json_get_string(rec, "id");
    // The braces evaluate left to right, so the label has read the id before it is moved away.
    // ImGui hides what follows "##" but uses it for the item's identity, which keeps two notes
    // with the same title apart.
    out.push_back({json_get_string(rec, key) + "##" + id, std::move(id)});
  });
  return out;
}

// A full-width combo over the notes or decks; the entries are listed when it
// opens, once per Store generation.
void record_combo(App& app, QuizMakeWork& w, const char* id, const char* preview, std::string& selected,
                  bool notes) {
  ImGui::SetNextItemWidth(-FLT_MIN);
  // A closed combo stops here, so edits to the Store cost nothing until someone opens it.
  if (!ui_begin_combo(id, preview, ImGuiComboFlags_HeightLarge)) return;
  if (w.lists_store != &app.store || w.lists_generation != app.store.generation) {
    w.lists_store = &app.store;
    w.lists_generation = app.store.generation;
    // Both lists go stale together, but the one being opened is the one rebuilt below; the other
    // waits for its own opening.
    w.notes_listed = w.decks_listed = false;
  }
  bool& listed = notes ? w.notes_listed : w.decks_listed;
  std::vector<QuizMakeChoice>& list = notes ? w.notes : w.decks;
  if (!listed) {
    list = list_choices(app, notes ? "notes" : "decks", notes ? "title" : "name");
    listed = true;
  }
  TrOwnText own;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(list.size()));
  // The clipper submits just the rows in view, so a long list costs little per frame.
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const QuizMakeChoice& c = list[static_cast<size_t>(i)];
      if (ImGui::Selectable(c.label.c_str(), c.id == selected)) selected = c.id;
    }
  }
  ImGui::EndCombo();
}

// The path is copied into the worker because the field is emptied at once. A blank path does
// nothing and stays as typed. The caller checks that no read is under way, as assigning the future
// would drop the earlier result.
void start_read(QuizMakeWork& w) {
  const std::string path = text_trim(w.path);
  if (path.empty()) return;
  w.path.clear();
  w.file = run_detached<QuizMakeFile>([path] { return read_file(path); }, QuizMakeFile{});
}

// The source's part of card "src".
void source_part(App& app, QuizScreenState& st, QuizMakeWork& w) {
  switch (st.make_source_kind) {
    case 0: {
      ui_muted_textf("%s", "Paste notes or a textbook section, or drop a PDF / Word / PowerPoint file on the window.");
      ui_input_string_multiline("##t", st.make_source_text, ImVec2(-FLT_MIN, ui_em(12)));
      // GetItemID means the item drawn last, so the menu has to follow its field directly.
      ui_clipboard_menu(st.make_source_text, ImGui::GetItemID(), false);
      ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(20));
      const bool enter = ui_input_string("##p", "or the path to a file", w.path, ImGuiInputTextFlags_EnterReturnsTrue);
      ui_clipboard_menu(w.path, ImGui::GetItemID(), true);
      ImGui::SameLine();
      const bool reading = w.file.valid();
      ImGui::BeginDisabled(reading);
      const bool read = ui_secondary_button("Read it");
      ImGui::EndDisabled();
      // Disabling the button doesn't stop Enter in the path field, so a read under way is tested
      // here as well.
      if ((read || enter) && !reading) start_read(w);
      return;
    }
    case 1: {
      record_combo(app, w, "##note", w.note_found ? w.note_title.c_str() : "Choose a note", st.make_note_id, true);
      // After the combo, so that a note picked in this frame is already the one described below
      // it.
      refresh_chosen(app, st, w);
      if (w.note_found)
        ui_muted_textf("%d characters.", static_cast<int>(std::min<size_t>(w.note_text.size(), INT32_MAX)));
      return;
    }
    case 2: {
      ui_muted_textf("%s", "Turns flashcards into questions without the AI: the other cards' answers become the wrong "
                           "options.");
      record_combo(app, w, "##deck", w.deck_found ? w.deck_name.c_str() : "Choose a deck", st.make_deck_id, false);
      return;
    }
    default: {
      const int32_t n = quizui_counts_of(st, st.make_bank_id).wrong;
      const std::string bank = quizui_bank_name(app, st.make_bank_id);
      ui_textf_wrapped("%d questions you got wrong in %s.", n, bank.c_str());
      ui_muted_textf("%s", "The AI writes new questions on the same points, so you learn the idea, not the question.");
      return;
    }
  }
}

void source_card(App& app, QuizScreenState& st, QuizMakeWork& w) {
  static const char* const kSources[] = {"Text / a file", "A note", "Flashcards", "Like my mistakes"};
  if (ui_card_begin("src")) {
    // The kind selects a case in source_part, source_ready and make_questions, so a value outside
    // the four sources is brought into range before they run.
    int kind = std::clamp(st.make_source_kind, 0, 3);
    ui_segmented("src", kSources, 4, &kind);
    st.make_source_kind = kind;
    ImGui::Spacing();
    source_part(app, st, w);
  }
  ui_card_end();
}

// Whether the chosen source can be sent; a note's title becomes the source's.
bool source_ready(App& app, QuizScreenState& st, QuizMakeWork& w) {
  refresh_chosen(app, st, w);
  switch (st.make_source_kind) {
    case 0: return quizui_make_text_ready(st.make_source_text);
    case 1:
      if (w.note_found && st.make_source_title != w.note_title) st.make_source_title = w.note_title;
      return w.note_ready;
    case 2: return w.deck_found;
    default: return quizui_counts_of(st, st.make_bank_id).wrong > 0;
  }
}

void index_combo(const char* label, int32_t& index, const char* const* items, int count) {
  const char* shown = ui_field_label(label, 14);
  // Clamped before it indexes items, so a stored value out of range shows the nearest entry; this
  // needs a count of at least 1.
  index = std::clamp(index, 0, count - 1);
  if (ui_begin_combo(shown, items[index])) {
    for (int i = 0; i < count; ++i)
      if (ImGui::Selectable(items[i], i == index)) index = i;
    ImGui::EndCombo();
  }
}

void ai_fields(ExamQuestionRequest& r) {
  static const char* const kDifficulty[] = {"Mixed", "Easy", "Medium", "Hard"};
  static const char* const kLevels[] = {"Mixed", "Remember facts", "Understand", "Apply", "Analyse"};
  static const char* const kLevelIds[] = {"", "recall", "understand", "apply", "analyse"};
  index_combo("Difficulty", r.difficulty, kDifficulty, 4);
  int32_t level = 0;
  for (int i = 1; i < 5; ++i)
    if (r.bloom == kLevelIds[i]) level = i;
  const int32_t before = level;
  index_combo("Thinking level", level, kLevels, 5);
  // Written back just when the choice moved. An id that is not in the list shows as "Mixed" (level
  // 0) and would otherwise be overwritten with an empty one by merely drawing the page.
  if (level != before) r.bloom = kLevelIds[level];

  const std::vector<ExamStyle>& styles = aigen_exam_styles();
  // Shown when the request's style matches none of the listed ones; the request itself is left as
  // it is.
  const char* preview = "General";
  for (const ExamStyle& s : styles)
    if (s.id == r.style) preview = s.label.c_str();
  const char* shown = ui_field_label("Style", 14);
  if (ui_begin_combo(shown, preview)) {
    for (const ExamStyle& s : styles)
      if (ImGui::Selectable(s.label.c_str(), s.id == r.style)) r.style = s.id;
    ImGui::EndCombo();
  }
  const char* focus = ui_field_label("Focus", 14);
  ui_input_string(focus, "optional, e.g. only drug side effects", r.focus);
  bool cases = r.cases != 0;
  if (ui_checkbox("Case vignettes shared by several questions", &cases)) r.cases = cases ? 1 : 0;
}

// The settings are read here, on the main thread, and the request gets its own copy. The button is
// disabled while make_reply is valid, so no earlier request is waiting when this runs.
void start_ai(App& app, QuizScreenState& st, std::string prompt) {
  AiConfig config = ai_config_from_settings(app.settings);
  st.make_reply = std::shared_future<AiReply>();
  st.make_reply = ai_job_start_detached(std::move(config), kSystem, {AiMessage{"user", std::move(prompt), {}}}, 8000)
                      .share();
  app_show_toast(app.toasts, "Asking the AI... you can keep working meanwhile.", false, app.app_time);
}

void make_questions(App& app, QuizScreenState& st, QuizMakeWork& w) {
  const std::vector<std::string> kinds(st.make_kinds.begin(), st.make_kinds.end());
  if (st.make_source_kind == 2) {
    // Rendering a large deck's cards takes longer than a frame.
    w.deck = run_detached<std::vector<Question>>(
        [snap = quiz_snapshot_take(app.store, {"cards", "cardnotes", "notetypes"}), deck = st.make_deck_id,
         count = st.make_request.count, kinds] { return deck_questions(snap, deck, count, kinds); },
        std::vector<Question>{});
    return;
  }
  if (st.make_source_kind == 3) {
    // The mistakes come from the same bank that the new questions go into, make_bank_id. The
    // ticked kinds are not used for them, which is why request_card hides the kinds for this
    // source.
    QuizOptions options;
    options.bank_ids = {st.make_bank_id};
    options.mode = "wrong";
    const std::vector<std::string> ids = quiz_pick_questions(app.store, options, app.today);
    start_ai(app, st, aigen_followup_prompt(app.store, ids, st.make_request.count));
    return;
  }
  ExamQuestionRequest request = st.make_request;
  request.kinds = kinds;
  request.source_title = st.make_source_title;
  // The note's text is current because source_ready refreshed it earlier in the same frame.
  const std::string& text = st.make_source_kind == 1 ? w.note_text : st.make_source_text;
  start_ai(app, st, aigen_exam_questions_prompt(request, quizui_make_material(text)));
}

void request_card(App& app, QuizScreenState& st, QuizMakeWork& w, bool ready) {
  ExamQuestionRequest& r = st.make_request;
  if (ui_card_begin("req")) {
    ui_section_label("What to make");
    quizui_bank_picker(app, ui_field_label("Into", 14), st.make_bank_id, true, "A new quiz");
    // The clamped number is written back even when the slider isn't touched, so make_questions
    // below sees 3 to 40: a count of 0 becomes 3, one of 60 becomes 40.
    int count = std::clamp(r.count, 3, 40);
    ui_slider_int(ui_field_label("How many", 14), &count, 3, 40, "%d");
    r.count = count;
    if (st.make_source_kind != 3) {
      ui_muted_textf("%s", "Kinds (none = single best answer)");
      for (const std::string& kind : question_kind_ids()) {
        bool on = st.make_kinds.count(kind) > 0;
        if (ui_checkbox(question_kind_label(kind), &on)) {
          if (on) {
            st.make_kinds.insert(kind);
          } else {
            st.make_kinds.erase(kind);
          }
        }
      }
    }
    if (st.make_source_kind == 0 || st.make_source_kind == 1) ai_fields(r);
    ImGui::Spacing();
    // One flag for both kinds of work, so an AI request and a deck worker can't be started side by
    // side from this button.
    const bool writing = st.make_reply.valid() || w.deck.valid();
    ImGui::BeginDisabled(writing || !ready);
    const std::string label = writing ? std::string("Writing questions...") : icon_label(Icon::assistant, "Make questions");
    if (ui_primary_button(label.c_str(), ImVec2(-FLT_MIN, ui_em(2.4f)))) make_questions(app, st, w);
    ImGui::EndDisabled();
  }
  ui_card_end();
}

}  // namespace

// Counts bytes, not characters: ten two-byte letters are enough. For a note, the title is part of
// the text and counts too.
bool quizui_make_text_ready(std::string_view text) { return text_trim_view(text).size() >= kReadyBytes; }

std::string quizui_make_material(std::string_view text) {
  // Sanitised before it is cut, so the limit holds for the text actually sent and the cut falls in
  // valid UTF-8.
  return utf8_truncate(utf8_sanitize(text), kMaterialBytes);
}

// The waiting counterpart of start_ai, with the same system text and token limit; it must not be
// called from the frame.
AiReply quizui_make_request(const AiConfig& config, const std::string& prompt) {
  return ai_job_start(config, kSystem, {AiMessage{"user", prompt, {}}}, 8000);
}

// An AI request in make_reply doesn't count here.
bool quizui_make_busy(const QuizScreenState& st) {
  return st.make_work && (st.make_work->file.valid() || st.make_work->deck.valid());
}

void quizui_make_poll(App& app, QuizScreenState& st) {
  if (!st.make_work) return;
  QuizMakeWork& w = *st.make_work;
  if (future_ready(w.file)) {
    // get() empties the future, which enables "Read it" again. A failed read leaves the source
    // text and title untouched.
    QuizMakeFile file = w.file.get();
    if (file.read) {
      st.make_source_text = std::move(file.text);
      st.make_source_title = std::move(file.title);
    } else {
      app_show_toast(app.toasts, "Couldn't read that file.", true, app.app_time);
    }
  }
  if (future_ready(w.deck)) {
    std::vector<Question> questions = w.deck.get();
    // Empty also when the worker threw or no thread could be had, since the fallback is an empty
    // list; the toast is the same.
    if (questions.empty()) {
      app_show_toast(app.toasts, "That deck needs at least four cards with short answers.", true, app.app_time);
    } else {
      // Starts from a fresh batch so nothing of an earlier one remains. The ticks must match the
      // questions one to one, 1 meaning ticked.
      st.check_batch = QuestionBatch{};
      st.check_batch.questions = std::move(questions);
      st.check_ticks.assign(st.check_batch.questions.size(), 1);
      st.check_open = true;
    }
  }
}

void quizui_make_questions_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    // If the page to return to is this one, Back would lead nowhere, so it goes to the bank list.
    quizui_set_page(st, st.make_return_page == kQuizMakeQuestions ? kQuizBankList : st.make_return_page);
    return;
  }
  QuizMakeWork& w = work_of(st);
  ui_page_header(icon(Icon::assistant), "Questions with AI", "You check every question before it's added - AI can be wrong");
  ui_columns_begin("ai", 0.58f);
  source_card(app, st, w);
  // Between the two cards on purpose: after the source card so this frame's choice counts, before
  // the request card because its button sends the note text refreshed here.
  const bool ready = source_ready(app, st, w);
  ui_columns_next();
  request_card(app, st, w, ready);
  ui_columns_end();
}
