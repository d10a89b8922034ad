// The statistics page (page 10 of the Quizzes screen): when the kept
// QuizBankStats is computed again, and the texts and chart rows drawn from
// it. Main thread, inside the screen's draw slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/screens/quiz_screen.h"
#include "ui/charts.h"

// The value and the note of one statistic card.
struct QuizStatsCard {
  std::string value;
  std::string note;
};

// One drawn row of the hardest-questions table.
struct QuizStatsHardestRow {
  int32_t entry = 0;  // index into QuizBankStats::hardest: the row's UI id
  std::string question_id;
  std::string bank_id;
  std::string line;  // the stem on one line
  int32_t right_pct = 0;
  int32_t answers = 0;
  bool weak = false;                // mean below 0.4
  std::string discrimination;       // "0.35", "0.08  check it" or "-"
  int32_t discrimination_tone = 0;  // 0 muted, 1 warning, 2 faint
};

// Asks for the statistics again when the bank differs from `bank_before`,
// when they are not valid or when the Store moved on; true when new figures
// landed (at once over a small store, frames later from the worker over a
// large one, the last figures kept meanwhile).
bool quizui_stats_refresh(App& app, QuizScreenState& st, std::string_view bank_before);
// The kept figures are of the chosen bank and period (maybe of an older
// Store): they are drawn, else a placeholder.
bool quizui_stats_shown(const QuizScreenState& st);

// Predicted score, chance of passing, covered and streak, in that order.
std::array<QuizStatsCard, 4> quizui_stats_cards(const QuizBankStats& s, int32_t today);
// "62%  (14 answers), 9 pts at stake"; no stake part at 0.05 or less.
std::string quizui_stats_topic_text(const TopicMastery& t);
// One bar for each of the first 10 topics.
std::vector<ChartBar> quizui_stats_topic_bars(const QuizBankStats& s);
// The last 30 scores; every label empty but the last one's, "last".
void quizui_stats_score_columns(const QuizBankStats& s, std::vector<float>& values, std::vector<std::string>& labels);
// The first 12 entries of `hardest`, without those whose question is gone.
std::vector<QuizStatsHardestRow> quizui_stats_hardest_rows(Store& store, const QuizBankStats& s);
