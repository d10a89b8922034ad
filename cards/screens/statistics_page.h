// Statistics (page 9 of the Cards screen): the figures of sched_statistics
// for a chosen deck and period as stat cards, charts and short sentences.
// Main thread, inside the Cards screen's draw slot.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "cards/screens/cards_screen.h"
#include "cards/sched/statistics.h"

void cards_draw_statistics(App& app, CardsScreenState& st);

// The days of a period choice (clamped to 0..4): 7, 30, 90, 365, 0 (all time).
int32_t stats_period_days(int32_t period);
// "59 min", "1 h 0 min": to the nearest minute, halves up.
std::string stats_duration_text(int64_t ms);
// "67%", or "--" when nothing was counted.
std::string stats_percent_text(const PassCount& pc);
// Time a frame gives the computation of the figures.
inline constexpr int64_t kStatsFrameBudgetMs = 6;
// Recomputes the shown figures when they belong to another deck or period,
// or when the Store changed and two seconds have passed since the last run;
// a heavy collection takes a slice of `budget_ms` per call. True while the
// computation is still under way.
bool stats_refresh(App& app, CardsScreenState& st, int64_t now_ms, int64_t budget_ms = kStatsFrameBudgetMs);
