// Page 10: how ready the student is for a bank (or all banks), and where the
// marks are. The figures are kept in the screen state and computed again
// only when the bank, the period or the Store changes.
#include "quiz/screens/statistics_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "quiz/question.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kGlyphTarget = "\xEE\x86\x84";   // U+E184
constexpr const char* kGlyphCap = "\xEE\x88\xB4";      // U+E234
constexpr const char* kGlyphCovered = "\xEE\x8E\x92";  // U+E392
constexpr const char* kGlyphFlame = "\xEE\x83\x97";    // U+E0D7

constexpr size_t kTopicBars = 10;
constexpr size_t kScoreColumns = 30;
// A limit on the entries looked at, not on the rows shown: questions deleted since are skipped and
// not replaced, so the table can be shorter.
constexpr size_t kHardestRows = 12;
// Counted in bytes, so a stem with accents or another script shows fewer characters than this.
constexpr size_t kStemBytes = 90;

void draw_stat_cards(const QuizBankStats& s, int32_t today) {
  const ThemeColors& t = ui_theme();
  // The cards below hold bare pointers into these strings, so c has to live until the row is
  // drawn.
  const std::array<QuizStatsCard, 4> c = quizui_stats_cards(s, today);
  const UiStatCard cards[] = {
      {"s1", "Predicted score", c[0].value.c_str(), c[0].note.c_str(), kGlyphTarget, &t.accent},
      {"s2", "Chance of passing", c[1].value.c_str(), c[1].note.c_str(), kGlyphCap, &t.success},
      {"s3", "Covered", c[2].value.c_str(), c[2].note.c_str(), kGlyphCovered, &t.text_muted},
      {"s4", "Streak", c[3].value.c_str(), c[3].note.c_str(), kGlyphFlame, &t.warning},
  };
  ui_stat_card_row(cards, 4, ui_is_narrow() ? 2 : 4);
}

void draw_topics_and_scores(const QuizBankStats& s) {
  const ThemeColors& t = ui_theme();
  ui_columns_begin("q1", 0.55f);
  ui_card_begin("topics");
  ui_section_label("Topics - most marks at stake first");
  if (s.topics.empty()) ui_muted_textf("%s", "Tag your questions with topics to see them here.");
  ui_bar_chart("tb", quizui_stats_topic_bars(s), ui_em(8));
  ui_card_end();
  ui_columns_next();
  ui_card_begin("scores");
  ui_section_label("Scores over time");
  if (s.scores.empty()) {
    ui_muted_textf("%s", "No whole quizzes yet.");
  } else {
    std::vector<float> values;
    std::vector<std::string> labels;
    quizui_stats_score_columns(s, values, labels);
    // The scores aren't empty in this branch, so the index of the last column can't be -1.
    ui_minutes_chart("sc", values, labels, ui_em(7), t.accent, static_cast<int>(values.size()) - 1, "%");
  }
  ui_muted_textf("%d answers, %.0f s each on average.", s.answers, s.avg_seconds);
  ui_card_end();
  ui_columns_end();
}

void draw_time_and_confidence(const QuizBankStats& s) {
  const ThemeColors& t = ui_theme();
  ui_columns_begin("q2", 0.5f);
  ui_card_begin("time");
  ui_section_label("Seconds per kind of question");
  std::vector<ChartBar> kinds;
  for (const auto& [kind, seconds] : s.kind_seconds) {
    kinds.push_back({question_kind_label(kind), static_cast<float>(seconds), -1, ImVec4(0, 0, 0, 0),
                     std::to_string(quizui_round_whole(seconds)) + " s"});
  }
  ui_bar_chart("kb", kinds, ui_em(9));
  ImGui::Spacing();
  ui_section_label("Changed answers");
  // Answers changed from wrong to wrong count as changes here, but play no part in the advice
  // below, which compares harmful changes with helpful ones: 5 against 3 shows it, 3 against 3
  // doesn't.
  if (s.right_to_wrong + s.wrong_to_right + s.wrong_to_wrong == 0) {
    ui_muted_textf("%s", "None yet.");
  } else {
    ui_textf("%d wrong to right, %d right to wrong, %d wrong to wrong", s.wrong_to_right, s.right_to_wrong,
             s.wrong_to_wrong);
    if (s.right_to_wrong > s.wrong_to_right) {
      ui_text_wrapped_colored(t.warning, "Your first answer was usually better - change only with a clear reason.");
    }
  }
  ui_card_end();
  ui_columns_next();
  ui_card_begin("conf");
  ui_section_label("How sure you were");
  int32_t total = 0;
  for (const ConfidenceTally& c : s.by_confidence) total += c.answers;
  // The total over the levels decides between the hint and the table, so one answer at one level
  // is enough to show all three rows.
  if (total == 0) {
    ui_muted_textf("%s", "Switch on \"Ask how sure I am\" when you start a quiz.");
  } else {
    constexpr const char* kLevels[3] = {"Guessing", "Unsure", "Sure"};
    for (size_t i = 0; i < 3; ++i) {
      const ConfidenceTally& c = s.by_confidence[i];
      // Whole-number division rounds down, so 2 right of 3 shows 66%. A level without answers
      // shows 0% and avoids dividing by zero.
      ui_textf("%-9s  %d%% right  (%d)", kLevels[i], c.answers > 0 ? c.right * 100 / c.answers : 0, c.answers);
    }
  }
  ui_card_end();
  ui_columns_end();
}

void draw_hardest(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  ui_card_begin("items");
  ui_section_label("Hardest questions");
  const std::vector<QuizStatsHardestRow> rows = quizui_stats_hardest_rows(app.store, st.stats);
  if (ImGui::BeginTable("it", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("Question", ImGuiTableColumnFlags_WidthStretch, 4.0f);
    ImGui::TableSetupColumn("Right", ImGuiTableColumnFlags_WidthStretch, 0.7f);
    ImGui::TableSetupColumn("Answered", ImGuiTableColumnFlags_WidthStretch, 0.8f);
    ImGui::TableSetupColumn("Discrimination", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    // Indexed by discrimination_tone as quizui_stats_hardest_rows sets it: 0 an ordinary figure, 1
    // one to check, 2 no figure.
    const ImVec4 tones[3] = {t.text_muted, t.warning, t.text_faint};
    for (const QuizStatsHardestRow& row : rows) {
      ImGui::PushID(row.entry);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The stem is the student's own text: drawn as it is, never looked up.
      const std::string label = row.line + "##q";
      // Must be paired with tr_unlimit right after the row's label, so that the limit doesn't
      // reach the texts drawn later.
      tr_limit_to_labels(nullptr, nullptr);
      const bool open = ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_SpanAllColumns);
      tr_unlimit();
      if (open) quizui_open_editor(app, st, row.question_id, row.bank_id, kQuizStatistics);
      ImGui::TableNextColumn();
      ui_textf_colored(row.weak ? t.danger : t.text, "%d%%", row.right_pct);
      ImGui::TableNextColumn();
      ui_textf("%d", row.answers);
      ImGui::TableNextColumn();
      ui_textf_colored(tones[std::clamp(row.discrimination_tone, 0, 2)], "%s", row.discrimination.c_str());
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ui_text_wrapped_colored(
      t.text_muted,
      "Low discrimination: strong attempts miss it as often as weak ones - the wording or the key may be wrong.");
  ui_card_end();
}

}  // namespace

// Called in each frame with the bank id from before the picker was drawn, which is how a change
// made in this very frame is noticed. Returns true only in the frame where new figures land. A
// change of period isn't detected here: the page clears stats_valid for that.
bool quizui_stats_refresh(App& app, QuizScreenState& st, std::string_view bank_before) {
  if (st.stats_bank_id != bank_before) st.stats_valid = false;
  if (st.stats_valid && st.stats_generation == app.store.generation) return false;
  // A new ask (or the one on its way): the figures land now for a small
  // store, in a later frame from the worker for a large one.
  QuizStatsWorker& w = st.stats_worker;
  // A fresh ask is needed when the figures were valid until the Store changed, when no work is
  // pending, or when the pending work is for an older generation. In the remaining case the right
  // work is already on its way, and resetting asked would start it over in each frame.
  if (st.stats_valid || !quiz_stats_pending(w) || w.generation != app.store.generation) {
    st.stats_valid = false;
    w.asked = false;  // asked again even when bank, day and period are the same
  }
  if (!quiz_stats_update(w, app.store, st.stats_bank_id, app.today, st.stats_days, st.stats)) return false;
  // Taken from the worker and not from the current choice, so the record says what the figures
  // were really computed from. If the Store has moved on since, the generations differ and the
  // next call asks again.
  st.stats_generation = w.generation;
  st.stats_shown_bank = w.bank_id;
  st.stats_shown_days = w.days;
  st.stats_valid = true;
  return true;
}

// Old figures may stay up while new ones are worked out, as long as they are for the same bank and
// period. After an answer is saved the page therefore keeps showing the last figures and doesn't
// flash the waiting text.
bool quizui_stats_shown(const QuizScreenState& st) {
  return st.stats_valid || (st.stats_shown_bank == st.stats_bank_id && st.stats_shown_days == st.stats_days);
}

// The order is fixed by draw_stat_cards, which adds titles and icons by position: score, chance,
// coverage, streak.
std::array<QuizStatsCard, 4> quizui_stats_cards(const QuizBankStats& s, int32_t today) {
  std::array<QuizStatsCard, 4> c;
  if (s.enough_data) {
    c[0] = {std::to_string(quizui_round_whole(s.predicted)) + "%", "pass mark " + std::to_string(s.pass_mark) + "%"};
    // pass_chance is a fraction and predicted is already a percentage, so only this one is
    // multiplied: 0.75 shows as 75%.
    c[1].value = std::to_string(quizui_round_whole(s.pass_chance * 100)) + "%";
  } else {
    c[0] = {"-", "after 20 answers"};
    c[1].value = "-";
  }
  // A negative exam_day means no exam is linked. For an exam in the past the max shows 0 days and
  // not a negative number.
  c[1].note = s.exam_day < 0 ? std::string("link an exam in Options")
                             : std::to_string(std::max(s.exam_day - today, 0)) + " days to the exam";
  c[2] = {std::to_string(s.coverage) + "%", "questions answered at least once"};
  c[3] = {tr_count(s.streak, "%d day", "%d days"), "longest " + std::to_string(s.longest_streak)};
  return c;
}

std::string quizui_stats_topic_text(const TopicMastery& t) {
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%d%%  (%d answers)", quizui_round_whole(t.mastery), t.answers);
  // snprintf returns the length it wanted, which can be more than fits. The checks on n make sure
  // the second part is written inside buf. Mastery 62 with 18 answers and 3 points at stake gives
  // "62%  (18 answers), 3 pts at stake".
  if (t.at_stake > 0.05 && n > 0 && static_cast<size_t>(n) < sizeof buf) {
    std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ", %d pts at stake", quizui_round_whole(t.at_stake));
  }
  return buf;
}

std::vector<ChartBar> quizui_stats_topic_bars(const QuizBankStats& s) {
  const ThemeColors& t = ui_theme();
  std::vector<ChartBar> bars;
  // Takes the topics from the front in the order they come; nothing is sorted here, so the
  // heading's "most marks at stake first" relies on the order in s.topics.
  const size_t n = std::min(s.topics.size(), kTopicBars);
  bars.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const TopicMastery& row = s.topics[i];
    // The colour goes by the mastery before rounding: success from 80, warning from 50, danger
    // below.
    const ImVec4 color = row.mastery >= 80 ? t.success : row.mastery >= 50 ? t.warning : t.danger;
    bars.push_back({row.tag, static_cast<float>(row.mastery), -1, color, quizui_stats_topic_text(row)});
  }
  return bars;
}

void quizui_stats_score_columns(const QuizBankStats& s, std::vector<float>& values, std::vector<std::string>& labels) {
  const size_t n = std::min(s.scores.size(), kScoreColumns);
  // Keeps the newest end of the list: of 42 scores, the ones at 12 to 41 are shown. The labels get
  // the same length, as the two lists go to the chart together, and only the last carries text.
  values.assign(s.scores.end() - static_cast<std::ptrdiff_t>(n), s.scores.end());
  labels.assign(n, std::string());
  if (n > 0) labels.back() = "last";
}

std::vector<QuizStatsHardestRow> quizui_stats_hardest_rows(Store& store, const QuizBankStats& s) {
  std::vector<QuizStatsHardestRow> rows;
  const size_t n = std::min(s.hardest.size(), kHardestRows);
  for (size_t i = 0; i < n; ++i) {
    const QuestionItemStats& h = s.hardest[i];
    const json* q = store_get(store, "questions", h.question_id);
    if (!q) continue;
    QuizStatsHardestRow row;
    // The position in s.hardest and not in rows, so a skipped question leaves a gap but the number
    // stays unique as the row's ImGui id.
    row.entry = static_cast<int32_t>(i);
    row.question_id = h.question_id;
    row.bank_id = json_get_string(*q, "bank_id");
    row.line = text_one_line(json_get_string(*q, "stem"), kStemBytes);
    row.right_pct = quizui_round_whole(h.mean * 100);
    row.answers = h.answers;
    row.weak = h.mean < 0.4;
    if (h.has_discrimination) {
      char buf[48];
      // Negative values count too: they mean that strong attempts did worse on the question than
      // weak ones. 0.05 shows as "0.05  check it" in the warning tone.
      const bool check = h.discrimination < 0.1;
      std::snprintf(buf, sizeof buf, "%.2f%s", h.discrimination, check ? "  check it" : "");
      row.discrimination = buf;
      row.discrimination_tone = check ? 1 : 0;
    } else {
      row.discrimination = "-";
      row.discrimination_tone = 2;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void quizui_statistics_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    const bool live = quizui_bank_is_live(app, st.stats_bank_id);
    if (!st.stats_bank_id.empty()) st.bank_id = st.stats_bank_id;
    quizui_set_page(st, live ? kQuizBankPage : kQuizBankList);
    return;
  }
  ui_page_header(icon(Icon::stats), "Quiz statistics", "How ready you are, and where the marks are");

  // A copy, because the picker changes stats_bank_id in place and quizui_stats_refresh has to
  // compare the two.
  const std::string bank_before = st.stats_bank_id;
  ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(16));
  quizui_bank_picker(app, "##b", st.stats_bank_id, true, "All quizzes");
  ui_same_line_wide();
  constexpr const char* kPeriods[3] = {"All time", "30 days", "90 days"};
  // In step with kPeriods; 0 days stands for all time.
  constexpr int32_t kPeriodDays[3] = {0, 30, 90};
  int period = st.stats_days == 30 ? 1 : st.stats_days == 90 ? 2 : 0;
  if (ui_segmented("per", kPeriods, 3, &period)) {
    st.stats_days = kPeriodDays[std::clamp(period, 0, 2)];
    // quizui_stats_refresh compares only the bank and the Store's generation, so without this the
    // old period's figures would count as current.
    st.stats_valid = false;
  }
  quizui_stats_refresh(app, st, bank_before);

  ImGui::Spacing();
  const QuizBankStats& s = st.stats;
  if (!quizui_stats_shown(st)) {
    // The figures of another bank or period are not shown meanwhile.
    ui_muted_textf("%s", "Working out your statistics…");
    return;
  }
  // Comes after the check above, so "No answers yet" is said only about figures that belong to the
  // chosen bank and period.
  if (s.answers == 0) {
    ui_card_begin("none");
    ui_empty_state(icon(Icon::stats), "No answers yet", "Take a quiz and your statistics appear here.", nullptr);
    ui_card_end();
    return;
  }
  draw_stat_cards(s, app.today);
  ImGui::Spacing();
  draw_topics_and_scores(s);
  draw_time_and_confidence(s);
  draw_hardest(app, st);
  ui_card_begin("heat");
  ui_section_label("Days you practised");
  // A year of weeks, or as many as the card has room for.
  const int weeks =
      std::clamp(ui_heatmap_weeks_that_fit(ImGui::GetContentRegionAvail().x), 1, ui_is_narrow() ? 16 : 52);
  ui_heatmap("hm", s.per_day, app.today, weeks, ui_theme().accent, "answers");
  ui_card_end();
}
