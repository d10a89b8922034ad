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
#include "sound/screens/listen_screen.h"

// Builds the thirteen screens in registry order and installs the file hooks.
void app_register_screens(App& app);

// The one screen of a class; a class that was never registered stops the program.
template <class T>
T& app_find_screen(App& app) {
  if (T* screen = app_screen_of<T>(app)) return *screen;
  std::abort();
}

using DocumentsScreen = DocsScreen;

Screen& app_show_documents_screen(App& app);
bool app_open_document_hook(App& app, const std::string& path);
bool app_open_card_file_hook(App& app, const std::string& path);
