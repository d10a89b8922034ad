// The Stats screen ("stats"): the streak and today's goal, the week's
// minutes as a bar chart against the goal, the week's focus minutes by course
// and the retention of the last 30 days. Only reads the Store; main thread.
#pragma once

#include "app/app.h"
#include "app/screen.h"
#include "plan/screens/stats_model.h"

class StatsScreen : public Screen {
 public:
  StatsScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  StudyStatsCache cache;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// The slice of the retention statistics a frame may take, in milliseconds.
inline constexpr int64_t kStudyStatsFrameBudgetMs = 4;

// The page: refreshes the cache (the retention a slice a frame, the next
// frame asked for while it runs) and draws the four cards.
void studystats_draw(StudyStatsCache& c, App& app, int64_t budget_ms = kStudyStatsFrameBudgetMs);
