// The "AI activity" screen: every AI request of the program with its state,
// how long it has taken, its progress or error text, and Stop. Main thread.
#pragma once

#include <string>

#include "app/app.h"

// A duration as "%d s" under a minute, else "%d min %d s" (rounded to whole
// seconds; below 0 counts as 0).
std::string ai_activity_format_elapsed(double seconds);

void ai_activity_screen_draw(App& app);
// True while any AI request waits or runs.
bool ai_activity_screen_busy(App& app);

class AiActivityScreen : public Screen {
 public:
  AiActivityScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  void draw(App& app) override { ai_activity_screen_draw(app); }
  bool busy(App& app) override { return ai_activity_screen_busy(app); }
  bool listed() const override { return listed_; }

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};
