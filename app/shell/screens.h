// The registry of the program's top-level screens.
#pragma once

#include <cstdlib>

#include "ai/screens/activity_screen.h"
#include "ai/screens/assistant_screen.h"
#include "app/app.h"
#include "app/shell/settings_screen.h"
#include "cards/screens/cards_screen.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/notes_screen.h"
#include "focus/screens/focus_screen.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "plan/screens/stats_screen.h"
#include "plan/screens/today_screen.h"
#include "quiz/screens/quiz_screen.h"

// Builds the thirteen screens in registry order and installs the file hooks.
void app_register_screens(App& app);

// The one screen of a class; a class that was never registered stops the program.
template <class T>
T& app_find_screen(App& app) {
  if (T* screen = app_screen_of<T>(app)) return *screen;
  std::abort();
}

// Screens of features that are not built yet: a plain page that says so.
class PendingScreen : public Screen {
 public:
  PendingScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  void draw(App& app) override;
  bool listed() const override { return listed_; }

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// One class per registry entry, so each has a tag of its own.
template <int N>
class PendingScreenAt : public PendingScreen {
 public:
  using PendingScreen::PendingScreen;
};

using DocumentsScreen = DocsScreen;
using ListenScreen = PendingScreenAt<10>;

Screen& app_show_documents_screen(App& app);
bool app_open_document_hook(App& app, const std::string& path);
bool app_open_card_file_hook(App& app, const std::string& path);
