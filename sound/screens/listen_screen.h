// The Listen screen ("listen"): the audio overviews. Its tick runs every
// frame, shown or not, so overviews keep being made and the listening
// position kept while the student works elsewhere. Main thread.
#pragma once

#include "app/app.h"
#include "app/screen.h"
#include "core/json_util.h"
#include "sound/listen/listen_state.h"

class ListenScreen : public Screen {
 public:
  ListenScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  void tick(App& app) override;
  int badge(App& app) override;
  bool busy(App& app) override;

  ListenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// The buttons of an overview that failed or stopped: "Try again" or "Record
// the voices again" (or how much is recorded and "Finish recording"), "Use
// the phone's voices" where it applies, and "Delete". Compact: buttons that
// fit their labels on one row; wide: full-width buttons. True when the
// student deleted the overview.
bool listen_unfinished_actions(ListenState& ls, App& app, const json& record, bool wide);
