// The Today screen ("dashboard"): the home page. It draws from the Store, the
// settings and the clock; what it derives over whole collections (the day's
// timeline, the topics due, the nearest exam) is kept per day and rebuilt
// when the Store's journal shows a change to what they read; the quiz counts follow the Store's journal, a first full read on
// a worker. Main thread, inside the screen's draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "plan/screens/today_model.h"
#include "quiz/counts.h"

struct TodayCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  int32_t day = -1;
  StoreCursor cursor;  // the Store's journal as far as the cache has read it
  std::vector<DayTimelineItem> timeline;
  TodayWaiting waiting;
  TodayExam nearest_exam;
  std::shared_ptr<QuizCounts> quiz;  // made on first use
};

class TodayScreen : public Screen {
 public:
  TodayScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  bool busy(App& app) override;  // while the quiz counts are read on a worker
  TodayCache cache;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// What the page shows at this frame's clock, for the screen and script mode.
struct TodayView {
  int now = 0;  // minute of the day
  int item = -1;  // the card's item in cache.timeline
  bool item_is_now = false;
  int cards_waiting = 0;
};
// Brings the cache up to date and works out the view.
TodayView today_view(App& app, TodayCache& cache);
// The Cards screen's badge: the cards waiting today over all decks.
int today_cards_waiting(App& app);
// The local minute of the day by the App's clock.
int today_minute_now(const App& app);

void today_draw(App& app, TodayCache& cache);
// The sections, drawn at the cursor (today_screen.cpp).
void today_draw_header(App& app, int now);
void today_draw_card(App& app, const TodayCache& cache, const TodayView& view);
void today_draw_later(App& app, const TodayCache& cache, const TodayView& view);
void today_draw_waiting(App& app, const TodayWaiting& waiting);
void today_draw_week(App& app);
