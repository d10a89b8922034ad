// Page 2: starting a quiz, in the quick form or the full form with its six
// modes; starting a run; the entry points other screens call.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "core/records.h"
#include "quiz/banks.h"
#include "quiz/screens/bank_list.h"
#include "quiz/screens/quiz_run.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The values index kModes and kModeLines and are the positions ui_segmented reports for
// st.start_mode, so a new or moved mode must change in the enum, both tables and the local modes
// array of draw_full_form together.
enum : int32_t { kPractice = 0, kExam = 1, kMock = 2, kReview = 3, kMistakes = 4, kCustom = 5 };

constexpr const char* kModes[6] = {"Practice", "Exam", "Mock exam", "Review", "Mistakes", "Custom"};
constexpr const char* kModeLines[6] = {
    "Feedback and the explanation after each question.",
    "Answers are marked at the end: flag questions, go back, change answers.",
    "A realistic exam from this quiz's options: its length, time limit, blueprint and marking.",
    "Questions due again (spaced repetition): the ones you're about to forget.",
    "Questions you got wrong last time, until you get them right.",
    "Choose topics, kinds of question, difficulty, status, timers and marking.",
};
constexpr const char* kDifficulties[4] = {"Any difficulty", "Easy", "Medium", "Hard"};
constexpr const char* kStatuses[6] = {"Any", "Never answered", "Wrong last time", "Right last time", "Flagged",
                                      "Due for review"};
// In step with kStatuses: st.start_status picks the label from one table and QuizOptions::mode
// from the other. "due" and "wrong" are the same words the Review and Mistakes modes put there;
// the empty word goes with "Any".
constexpr const char* kStatusWords[6] = {"", "new", "wrong", "right", "flagged", "due"};
// quizui_full_form_options and draw_custom test these by position (1 negative, 2 certainty-based,
// 3 all or nothing), so the order can't change alone.
constexpr const char* kMarkings[4] = {"Normal", "Negative marking (-0.25)", "Certainty-based", "All or nothing"};
constexpr const char* kReplaceConfirm = "qz_replace";
constexpr const char* kNothingToDraw = "No questions match that.";
constexpr const char* kNoQuestions = "That quiz has no questions yet.";

// The bank tree's tags and the bank's newest score, kept per Store
// generation: both walk a whole collection.
struct StartCache {
  int64_t generation = -1;
  // Not the empty string, because an empty id is a real key here: it stands for all quizzes.
  std::string bank = "\x01";
  std::vector<std::string> tags;
  int last_pct = -1;  // -1: no attempt
};

// Holds one bank at a time in a static. The returned reference stays valid, but a later call with
// another bank or a newer generation overwrites what it shows, so use it within the frame and
// don't keep it. With all quizzes chosen no attempts are looked up and last_pct stays -1.
const StartCache& start_cache(Store& store, const std::string& bank_id) {
  static StartCache cache;
  if (cache.generation != store.generation || cache.bank != bank_id) {
    cache.generation = store.generation;
    cache.bank = bank_id;
    cache.tags = quiz_bank_tags(store, bank_id);
    const std::vector<int> last = bank_id.empty() ? std::vector<int>{} : records_recent_attempt_pcts(store, bank_id, 1);
    cache.last_pct = last.empty() ? -1 : last.front();
  }
  return cache;
}

// What the quick and the full form have in common. For all quizzes bank.id is empty, so bank_ids
// holds one empty string and is not an empty list. The marking is the bank's own; the Custom mode
// replaces it.
QuizOptions base_options(const QuizStartBank& bank) {
  QuizOptions o;
  o.bank_ids = {bank.id};
  o.title = bank.name;
  o.marking = bank.settings.marking;
  return o;
}

std::vector<std::string> as_list(const std::set<std::string>& set) { return {set.begin(), set.end()}; }

// erase returns how many entries it removed, so 0 means the value was absent and has to go in.
void toggle(std::set<std::string>& set, const std::string& value) {
  if (!set.erase(value)) set.insert(value);
}

// One button per tag; the picked ones primary. A button moves to a new line
// when it would pass the right edge: its text plus 2 em, or with `whole`
// the button itself; new lines start under the first button.
void tag_buttons(std::set<std::string>& picked, const std::vector<std::string>& tags, bool whole) {
  const float x0 = ImGui::GetCursorPosX();
  const ImGuiStyle& style = ImGui::GetStyle();
  for (size_t i = 0; i < tags.size(); ++i) {
    const std::string& tag = tags[i];
    // The last argument leaves out whatever follows "##" in a tag, as the button does when it
    // draws its label.
    const float text_w = ImGui::CalcTextSize(tag.c_str(), nullptr, true).x;
    const float need = whole ? text_w + 2 * style.FramePadding.x : text_w + ui_em(2);
    if (i > 0) {
      // SameLine comes first so that the room left is measured from where this button would start.
      // If the button doesn't fit, NewLine takes the step back and the cursor returns to the first
      // button's column.
      ImGui::SameLine();
      if (need > ImGui::GetContentRegionAvail().x) {
        ImGui::NewLine();
        ImGui::SetCursorPosX(x0);
      }
    }
    // The index serves as the id, so two tags that would give the same label id remain separate
    // buttons.
    ImGui::PushID(static_cast<int>(i));
    const bool on = picked.count(tag) > 0;
    if (on ? ui_primary_button(tag.c_str()) : ui_secondary_button(tag.c_str())) toggle(picked, tag);
    ImGui::PopID();
  }
}

// An integer field of the full form: label and field 8 em wide.
void int_field(const char* label, int32_t& value, int step, int fast) {
  const char* shown = ui_field_label(label, 8);
  int v = value;
  ImGui::InputInt(shown, &v, step, fast);
  value = v;
}

void combo(const char* label, int32_t& index, const char* const* items, int count) {
  const char* shown = ui_field_label(label, 12);
  // The index is written back clamped, so a stored value out of range can't read past items. count
  // must be at least 1, or the bounds handed to clamp would be reversed.
  index = std::clamp(index, 0, count - 1);
  if (ui_begin_combo(shown, items[index])) {
    for (int i = 0; i < count; ++i)
      if (ImGui::Selectable(items[i], i == index)) index = i;
    ImGui::EndCombo();
  }
}

// quizui_start_run returns false when the options pick no question; it leaves the state alone
// then, so the toast appears over the same form with its settings kept.
void start_or_say(App& app, QuizScreenState& st, const QuizOptions& options) {
  if (!quizui_start_run(app, st, options)) app_show_toast(app.toasts, kNothingToDraw, true, app.app_time);
}

void draw_custom(App& app, QuizScreenState& st, const QuizStartBank& bank) {
  const bool narrow = ui_is_narrow();
  const std::vector<std::string>& tags = start_cache(app.store, bank.id).tags;
  if (!tags.empty()) {
    ui_muted_textf("Topics (none = all)");
    tag_buttons(st.start_topics, tags, false);
    ImGui::Spacing();
  }
  ui_muted_textf("Kinds of question (none = all)");
  const std::vector<std::string>& kinds = question_kind_ids();
  const float x0 = ImGui::GetCursorPosX();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // On a wide window the odd entries go beside the even ones, at a fixed offset from the first
    // column, so the second column lines up however long the labels are.
    if (!narrow && i % 2 == 1) ImGui::SameLine(x0 + ui_em(16));
    bool on = st.start_kinds.count(kinds[i]) > 0;
    ImGui::PushID(static_cast<int>(i));
    // The checkbox works on a copy made from the set in each frame; the set is the real state, and
    // it changes only when the box reports a click.
    if (ui_checkbox(question_kind_label(kinds[i]), &on)) toggle(st.start_kinds, kinds[i]);
    ImGui::PopID();
  }
  ImGui::Spacing();
  combo("Difficulty", st.start_difficulty, kDifficulties, 4);
  combo("Status", st.start_status, kStatuses, 6);
  // In the other forms 0 means all questions, but Custom has no such value and its lowest count is
  // 1. A 0 carried over from there becomes 20 here, before the hold could turn it into 1.
  if (st.start_count == 0) st.start_count = 20;
  int_field("At most", st.start_count, 5, 20);
  ui_checkbox("Exam mode (answers marked at the end)", &st.start_exam);
  int_field("Minutes in all (0 = none)", st.start_minutes, 5, 15);
  int_field("Seconds each (0 = none)", st.start_seconds, 10, 30);
  combo("Marking", st.start_marking, kMarkings, 4);
  // Certainty-based marking can't work without the student's certainty, so the options switch it
  // on by themselves and the choice is not offered. The box's own value is kept for when another
  // marking is picked.
  if (st.start_marking != 2) ui_checkbox("Ask how sure I am", &st.start_confidence);
  ui_checkbox("Keep the options in their written order", &st.start_keep_order);
}

// Draws the fields of the chosen mode and changes nothing but the start_ values in st. Mock,
// Review and Mistakes have no fields: they show figures taken from the bank's settings and counts.
void draw_mode_part(App& app, QuizScreenState& st, const QuizStartBank& bank) {
  const ExamSettings& s = bank.settings;
  switch (st.start_mode) {
    case kPractice:
    case kExam:
      int_field("Questions (0 = all)", st.start_count, 5, 20);
      if (st.start_mode == kExam) int_field("Minutes (0 = no limit)", st.start_minutes, 5, 15);
      ui_checkbox("Ask how sure I am (confidence statistics)", &st.start_confidence);
      break;
    case kMock: {
      // Whole sentences, so that each translates as one.
      const int32_t n = quizui_exam_size(s, bank.counts.questions);
      const bool timed = s.exam_minutes > 0;
      if (s.blueprint.empty()) {
        if (timed) ui_textf_wrapped("%d questions, %d minutes", n, s.exam_minutes);
        else ui_textf_wrapped("%d questions, untimed", n);
      } else {
        if (timed) ui_textf_wrapped("%d questions, %d minutes, by the blueprint", n, s.exam_minutes);
        else ui_textf_wrapped("%d questions, untimed, by the blueprint", n);
      }
      // Shown only while length, time and blueprint are all unset; one of them is enough to hide
      // it.
      if (s.exam_minutes == 0 && s.blueprint.empty() && s.exam_questions == 0)
        ui_muted_textf("Tip: set the exam's length, time and blueprint in the quiz's options for a realistic mock.");
      break;
    }
    case kReview: ui_textf("%d due today", bank.counts.due); break;
    case kMistakes: ui_textf("%d mistakes waiting", bank.counts.wrong); break;
    default: draw_custom(app, st, bank); break;
  }
}

// The bank is a snapshot taken before the picker is drawn. The form is drawn, held to its limits
// and read for the start in one pass, all against that snapshot.
void draw_full_form(App& app, QuizScreenState& st, const QuizStartBank& bank) {
  const ThemeColors& t = ui_theme();
  const bool narrow = ui_is_narrow();
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d questions in %s", bank.counts.questions, bank.name.c_str());
  ui_page_header(icon(Icon::study), "Take a quiz", buf);
  // Only the flag changes here: the rest of the full form is still drawn in this frame, and the
  // quick form takes over in the next.
  if (ui_back_button("Fewer options")) st.start_full_form = false;

  if (ui_card_begin("which")) {
    const char* quiz = ui_field_label("Quiz", 18);
    // The picker works on a copy, so st.start_bank and the bank snapshot agree for the whole
    // frame. Without it the mode's fields and the start button could mix the new id with the old
    // bank's counts.
    std::string chosen = st.start_bank;
    quizui_bank_picker(app, quiz, chosen, true, "All quizzes");
    ImGui::Spacing();
    // start_mode indexes kModeLines below, so it is brought into 0 to 5 before its first use.
    st.start_mode = std::clamp(st.start_mode, 0, 5);
    int mode = st.start_mode;
    // "Review" is the verb elsewhere; here it names a kind of quiz.
    const std::string review = tr_in_context("noun", kModes[kReview]);
    const char* modes[6] = {kModes[0], kModes[1], kModes[2], review.c_str(), kModes[4], kModes[5]};
    ui_segmented("mode", modes, 6, &mode);
    st.start_mode = mode;
    ImGui::Spacing();
    ui_text_wrapped_colored(t.text_muted, kModeLines[st.start_mode]);
    ImGui::Spacing();

    if (chosen == st.start_bank) {
      draw_mode_part(app, st, bank);
      const int32_t available = quizui_start_available(st, bank);
      // After the fields and before the options: a number typed in this frame is already in range
      // when Start reads it.
      quizui_start_hold(st, available);
      ImGui::Spacing();
      std::snprintf(buf, sizeof buf, "%s  %s", icon(Icon::study), "Start");
      // For Custom this looks at the whole bank and not at the filters, so the button can be
      // enabled and still find nothing; start_or_say then tells the student.
      ImGui::BeginDisabled(available < 1);
      const float width = narrow ? ImGui::GetContentRegionAvail().x : ui_em(10);
      const bool start = ui_primary_button(buf, ImVec2(width, ui_em(2.4f)));
      ui_focus_main_action();
      ImGui::EndDisabled();
      if (start) start_or_say(app, st, quizui_full_form_options(st, bank));
    } else {
      st.start_bank = chosen;  // the rest follows the new bank from the next frame
    }
  }
  ui_card_end();
}

}  // namespace

// Reads the chosen bank afresh on each call. An id that is no longer in the Store is cleared in st
// as well, so the page falls back to all quizzes, with an empty id and default settings, and
// doesn't carry a dead id on.
QuizStartBank quizui_start_bank(App& app, QuizScreenState& st) {
  QuizStartBank bank;
  const json* record = st.start_bank.empty() ? nullptr : store_get(app.store, "banks", st.start_bank);
  if (record) {
    bank.id = st.start_bank;
    bank.settings = exam_settings_read(*record);
  } else {
    st.start_bank.clear();
  }
  bank.name = quizui_bank_name(app, bank.id);
  bank.counts = quizui_counts_of(st, bank.id);
  return bank;
}

// How many questions the mode can draw on. Custom's topics, kinds and status are not counted in,
// so for Custom this is an upper bound.
int32_t quizui_start_available(const QuizScreenState& st, const QuizStartBank& bank) {
  if (st.start_mode == kReview) return bank.counts.due;
  if (st.start_mode == kMistakes) return bank.counts.wrong;
  return bank.counts.questions;
}

void quizui_start_hold(QuizScreenState& st, int32_t available) {
  if (st.start_mode == kPractice || st.start_mode == kExam) {
    // 0 survives because it means all. With 12 questions a typed 40 becomes 12, which
    // quizui_full_form_options then treats as a full run. The inner max keeps the upper bound from
    // falling below the lower one.
    st.start_count = std::clamp(st.start_count, 0, std::max(0, available));
    if (st.start_mode == kExam) st.start_minutes = std::clamp(st.start_minutes, 0, 1440);
  } else if (st.start_mode == kCustom) {
    // From 1, since Custom has no "0 = all", and not tied to the bank's size: the field says "At
    // most", so a number above what the filters find is fine.
    st.start_count = std::clamp(st.start_count, 1, 10000);
    st.start_minutes = std::clamp(st.start_minutes, 0, 1440);
    st.start_seconds = std::clamp(st.start_seconds, 0, 3600);
  }
}

// Turns the form's fields into options without changing st. It expects quizui_start_hold to have
// run, because the counts and times are taken as they stand; only Custom's list choices are
// clamped again before they are used as indexes.
QuizOptions quizui_full_form_options(const QuizScreenState& st, const QuizStartBank& bank) {
  QuizOptions o = base_options(bank);
  const ExamSettings& s = bank.settings;
  const int32_t questions = bank.counts.questions;
  switch (st.start_mode) {
    case kPractice:
    case kExam:
      o.exam = st.start_mode == kExam;
      o.kind = o.exam ? "exam" : "practice";
      o.count = st.start_count;
      // Full means the run covers the whole bank: with 30 questions both 0 and 30 give true, and
      // 20 gives false.
      o.full = st.start_count == 0 || st.start_count >= questions;
      // The form counts in minutes and the options in seconds, so 45 becomes 2700. Practice
      // ignores minutes left over from another mode; 0 means no limit.
      o.time_limit = o.exam ? st.start_minutes * 60 : 0;
      o.confidence = st.start_confidence;
      break;
    case kMock: {
      const int32_t n = quizui_exam_size(s, questions);
      o.kind = "mock";
      o.exam = true;
      o.count = n;
      o.blueprint = s.blueprint;
      o.time_limit = s.exam_minutes * 60;
      // A blueprint chooses by its own rules, so such a mock is not counted as full even when it
      // is as long as the bank.
      o.full = s.blueprint.empty() && n >= questions;
      o.title += " - mock exam";
      break;
    }
    // Review and Mistakes set no count: the word in mode does the choosing, and start_count from
    // the other modes is left out.
    case kReview:
      o.kind = "review";
      o.mode = "due";
      o.title += " - review";
      break;
    case kMistakes:
      o.kind = "mistakes";
      o.mode = "wrong";
      o.title += " - mistakes";
      break;
    default: {
      const int32_t marking = std::clamp(st.start_marking, 0, 3);
      o.kind = "custom";
      o.tags = as_list(st.start_topics);
      o.kinds = as_list(st.start_kinds);
      o.difficulty = std::clamp(st.start_difficulty, 0, 3);
      o.mode = kStatusWords[std::clamp(st.start_status, 0, 5)];
      o.count = st.start_count;
      o.exam = st.start_exam;
      o.time_limit = st.start_minutes * 60;
      o.seconds_each = st.start_seconds;
      // Starts from fresh marking, so that nothing of the bank's own marking, copied in by
      // base_options, is mixed with the student's choice.
      o.marking = MarkingOptions{};
      // Partial marks stay on for the first three markings and go off for "All or nothing".
      o.marking.partial = marking != 3;
      o.marking.negative = marking == 1 ? 0.25 : 0;
      o.marking.cbm = marking == 2;
      o.confidence = st.start_confidence || o.marking.cbm;
      o.shuffle_options = !st.start_keep_order;
      o.title += " - custom";
      break;
    }
  }
  return o;
}

// The number of questions the quick form expects: with 25 in the bank, a choice of 40 or 0 gives
// 25 and a choice of 10 gives 10. Picked topics are not taken into account.
int32_t quizui_quick_count(const QuizScreenState& st, const QuizStartBank& bank) {
  const int32_t questions = bank.counts.questions;
  return st.start_count < 1 || st.start_count > questions ? questions : st.start_count;
}

QuizOptions quizui_quick_form_options(const QuizScreenState& st, const QuizStartBank& bank) {
  QuizOptions o = base_options(bank);
  const int32_t k = quizui_quick_count(st, bank);
  o.tags = as_list(st.start_topics);
  o.exam = st.start_exam;
  o.kind = o.exam ? "exam" : "practice";
  o.count = st.start_count;
  // A picked topic rules out a full run, whatever the count, because it may leave questions out.
  o.full = st.start_topics.empty() && (st.start_count < 1 || st.start_count >= bank.counts.questions);
  if (o.exam)
    o.time_limit = bank.settings.exam_minutes > 0 ? bank.settings.exam_minutes * 60 : std::max(k, 1) * 90;
  return o;
}

// With topics picked the real number isn't known until the questions are drawn, so the label
// leaves it out.
std::string quizui_quick_start_label(const QuizScreenState& st, const QuizStartBank& bank) {
  if (!st.start_topics.empty()) return "Start";
  return tr_count(quizui_quick_count(st, bank), "Start %d question", "Start %d questions");
}

void quizui_start_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    const bool live = quizui_bank_is_live(app, st.start_bank);
    // Going back lands on the bank chosen on this page, which may not be the one the student came
    // from. With all quizzes chosen bank_id is left as it was.
    if (!st.start_bank.empty()) st.bank_id = st.start_bank;
    quizui_set_page(st, live ? kQuizBankPage : kQuizBankList);
    return;
  }
  if (!st.start_full_form) return quizui_quick_start_page(app, st);
  draw_full_form(app, st, quizui_start_bank(app, st));
}

void quizui_quick_start_page(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  const QuizStartBank bank = quizui_start_bank(app, st);
  const StartCache& cache = start_cache(app.store, bank.id);
  char buf[256];
  ui_page_header(icon(Icon::study), "Start a quiz", nullptr);

  // The bank.
  if (ui_card_begin("quiz")) {
    const std::string& subject = bank.settings.subject_id;
    // A bank can name a subject that has since gone from the Store; the tag is then left out.
    if (!subject.empty() && store_get(app.store, "subjects", subject)) {
      ui_color_tag(ui_subject_short_label(app.store, subject).c_str(), ui_subject_color(app.store, subject), true);
      ImGui::SameLine();
      ui_textf_colored(t.text_muted, "%s", records_subject_name(app.store, subject).c_str());
    }
    ui_push_font(1, 1.4f);
    quizui_wrapped_text(bank.name);
    ui_pop_font();
    ui_muted_textf("%s", tr_count(bank.counts.questions, "%d question.", "%d questions.").c_str());
    if (cache.last_pct >= 0) {
      ImGui::SameLine();
      ui_muted_textf("Your last score was %d%%.", cache.last_pct);
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    quizui_bank_picker(app, "##quiz", st.start_bank, true, "All quizzes");
  }
  ui_card_end();
  // Here the picker writes straight into st.start_bank, so from this point the bank snapshot and
  // the cached tags may belong to the former choice. Returning also keeps Start from using them.
  if (st.start_bank != bank.id) return;  // another bank chosen: drawn for it next frame

  // How many, and which topics.
  ImGui::Spacing();
  ui_text("How many questions?");
  static const char* const kCounts[4] = {"10", "20", "40", "All"};
  int shown = st.start_count == 10 ? 0 : st.start_count == 20 ? 1 : st.start_count == 40 ? 2 : 3;
  if (ui_segmented("count", kCounts, 4, &shown, (ImGui::GetContentRegionAvail().x - 6) / 4)) {
    // In step with kCounts. "All" is stored as 0, which quizui_quick_count turns into the bank's
    // size.
    static const int32_t kValues[4] = {10, 20, 40, 0};
    st.start_count = kValues[std::clamp(shown, 0, 3)];
  }
  if (!cache.tags.empty()) {
    ImGui::Spacing();
    ui_text("Which topics?");
    ui_muted_textf("None picked means all of them.");
    tag_buttons(st.start_topics, cache.tags, true);
  }

  // Exam mode, more options and the shortcuts.
  ImGui::Spacing();
  if (ui_card_begin("mode")) {
    ui_checkbox("Exam mode", &st.start_exam);
    ui_muted_textf("Answers marked at the end, with a timer.");
    ImGui::Separator();
    const float row_x = ImGui::GetCursorPosX();
    const float row_w = ImGui::GetContentRegionAvail().x;
    // Overlap is allowed because the chevron is drawn on top of this row afterwards.
    if (ImGui::Selectable("More options", false, ImGuiSelectableFlags_AllowOverlap, ImVec2(row_w, 0)))
      st.start_full_form = true;
    // The chevron at the row's end, inside it.
    ImGui::SameLine(row_x + row_w - ImGui::CalcTextSize(icon(Icon::forward)).x);
    ui_textf_colored(t.text_muted, "%s", icon(Icon::forward));
    const int32_t due = bank.counts.due;
    const int32_t wrong = bank.counts.wrong;
    if (due > 0 || wrong > 0) {
      ImGui::Separator();
      const std::string review = tr_count(due, "Review the %d question due", "Review the %d questions due");
      if (due > 0 && ui_ghost_button(review.c_str())) {
        // The shortcuts start nothing: they open the full form in the right mode, and the student
        // presses Start there.
        st.start_full_form = true;
        st.start_mode = kReview;
      }
      if (due > 0 && wrong > 0) ImGui::SameLine();
      if (wrong > 0 && ui_ghost_button(tr_count(wrong, "Practise %d mistake", "Practise %d mistakes").c_str())) {
        st.start_full_form = true;
        st.start_mode = kMistakes;
      }
    }
  }
  ui_card_end();

  // Start.
  ImGui::Spacing();
  std::snprintf(buf, sizeof buf, "%s  %s", icon(Icon::study), quizui_quick_start_label(st, bank).c_str());
  ui_pinned_begin("start");
  ImGui::BeginDisabled(bank.counts.questions < 1);
  const bool start = ui_primary_button(buf, ImVec2(ImGui::GetContentRegionAvail().x, ui_em(2.6f)));
  ui_focus_main_action();
  ImGui::EndDisabled();
  ui_pinned_end();
  // The run starts after the pinned area and the disabled block are closed, so that the page
  // change doesn't leave a begin without its end.
  if (start) start_or_say(app, st, quizui_quick_form_options(st, bank));
}

bool quizui_start_run(App& app, QuizScreenState& st, const QuizOptions& options) {
  // A copy, because the caller's options are const and certainty-based marking has to force the
  // certainty question on. Doing it here covers the entry points too, which take the marking from
  // the bank.
  QuizOptions o = quiz_options_copy_construct(options);
  if (o.marking.cbm) o.confidence = true;
  // Drawn aside: a start that picks nothing leaves the current run as it is.
  QuizSession session;
  if (!quiz_start(session, app.store, o, app.today)) return false;
  quizui_begin_run(st, std::move(session), o.title.empty() ? "Quiz" : o.title, false);
  return true;
}

// Takes the session over and resets what belongs to the former run: position, checked and hand-in
// flags, self-marking, message, review and the exam reply. A new per-run field in the state needs
// its reset here, or it leaks into the next run. The serial goes up by one so that two runs can be
// told apart.
void quizui_begin_run(QuizScreenState& st, QuizSession&& session, const std::string& title, bool server_exam) {
  st.run_server_exam = server_exam;
  st.run_session = std::move(session);
  ++st.run_serial;
  st.run_title = title;
  st.run_index = 0;
  st.run_checked = false;
  st.run_loaded = false;
  st.run_hand_in = false;
  st.run_time_up = false;
  st.run_self_marking = false;
  st.run_self_index = 0;
  st.run_shown_at = 0;
  st.run_message.clear();
  st.review_index = -1;
  st.exam_reply = json();
  quizui_set_page(st, kQuizRun);
}

QuizOptions quiz_options_copy_construct(const QuizOptions& options) {
  QuizOptions copy;
  quiz_options_copy(copy, options);
  return copy;
}

// A state that has never held a run has no items, so it doesn't count as unfinished.
bool quizui_run_unfinished(const QuizScreenState& st) {
  return !st.run_session.items.empty() && !st.run_session.finished;
}

// An empty question_ids means the whole bank, hence full. A bank that is not in the Store, or an
// empty id, keeps the default marking.
QuizOptions quizui_bank_quiz_options(App& app, std::string_view bank_id, const std::vector<std::string>& question_ids) {
  QuizOptions o;
  o.bank_ids = {std::string(bank_id)};
  o.question_ids = question_ids;
  o.title = quizui_bank_name(app, bank_id);
  const json* bank = bank_id.empty() ? nullptr : store_get(app.store, "banks", bank_id);
  if (bank) o.marking = exam_settings_read(*bank).marking;
  o.full = question_ids.empty();
  return o;
}

QuizOptions quizui_quick_mode_options(App& app, std::string_view bank_id, std::string_view mode) {
  QuizOptions o = quizui_bank_quiz_options(app, bank_id, {});
  // The empty question list made this true, but the due and the wrong questions are only a part of
  // the bank. An unknown mode sets it back to true and gives a plain quiz of the whole bank.
  o.full = false;
  if (mode == "review") {
    o.mode = "due";
    o.kind = "review";
    o.title += " - review";
  } else if (mode == "mistakes") {
    o.mode = "wrong";
    o.kind = "mistakes";
    o.title += " - mistakes";
  } else {
    o.full = true;
  }
  return o;
}

namespace {

// With a run unfinished, a start from another screen waits for the student:
// the run shows and "qz_replace" asks whether to drop it.
void ask_to_replace(QuizScreenState& st, QuizOptions options) {
  // The options are kept in the state because the answer comes in a later frame, when
  // quizui_start_pending_confirm picks them up.
  st.start_pending_options = std::move(options);
  st.start_pending = true;
  quizui_set_page(st, kQuizRun);
  ui_confirm_request(kReplaceConfirm);
}

// The entry points' start: bank_id follows the quiz only when it starts.
bool start_for_bank(App& app, QuizScreenState& st, const QuizOptions& options) {
  const std::string previous = st.bank_id;
  st.bank_id = options.bank_ids.empty() ? std::string() : options.bank_ids.front();
  if (quizui_start_run(app, st, options)) return true;
  st.bank_id = previous;
  return false;
}

}  // namespace

void quizui_open_quiz(App& app, QuizScreenState& st, std::string_view bank_id,
                      const std::vector<std::string>& question_ids) {
  QuizOptions options = quizui_bank_quiz_options(app, bank_id, question_ids);
  if (quizui_run_unfinished(st)) return ask_to_replace(st, std::move(options));
  if (!start_for_bank(app, st, options)) app_show_toast(app.toasts, kNoQuestions, false, app.app_time);
}

// False means that nothing matched and the screen was not opened; no toast is shown, so telling
// the student is up to the caller. True covers both a started run and one that waits for the
// confirmation, which is why the screen opens in both cases.
bool quizui_start_quick(App& app, QuizScreenState& st, std::string_view bank_id, std::string_view mode) {
  QuizOptions options = quizui_quick_mode_options(app, bank_id, mode);
  if (quizui_run_unfinished(st)) {
    ask_to_replace(st, std::move(options));
  } else if (!start_for_bank(app, st, options)) {
    return false;
  }
  app_open_screen(app, "quizzes");
  return true;
}

// Has to be called while the popup is up, as it both draws the question and acts on the answer. On
// yes the old run is replaced only if the new one finds questions; otherwise it stays and a toast
// says why.
void quizui_start_pending_confirm(App& app, QuizScreenState& st) {
  if (!st.start_pending) return;
  if (ui_confirm_popup(kReplaceConfirm, "You have a quiz in progress. Drop it and start the new one?",
                       "Start the new one")) {
    st.start_pending = false;
    if (!start_for_bank(app, st, st.start_pending_options))
      app_show_toast(app.toasts, kNoQuestions, false, app.app_time);
  } else if (!ImGui::IsPopupOpen(kReplaceConfirm)) {
    st.start_pending = false;  // cancelled: the unfinished run goes on
  }
}
