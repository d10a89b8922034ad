// Navigation chrome: sidebar, top bar and phone menu.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/icons.h"

struct NavRow {
  const char* id;
  Icon icon;
  const char* group;  // English group label, empty for none
};

// The row of a screen id, or the fallback row.
const NavRow& nav_row(std::string_view id);
// "" for 0 or less, "99+" from 100 on, else the count.
std::string nav_badge_text(int count);
// The hover text of an entry: folded, the title and "   Ctrl+N"; expanded,
// "Ctrl+N" alone; no shortcut from 10 on or in touch mode.
std::string nav_shortcut_tooltip(const char* title, int number, bool folded, bool touch);

void app_sidebar(App& app);
void app_top_bar(App& app);
void app_phone_menu(App& app);
bool app_nav_entry(App& app, Screen& screen, int number, bool folded, float height_em);
bool app_ai_activity_indicator(bool folded);
bool app_sync_badge(App& app, bool folded);
// Why the last sync run failed, translated where the text is the program's
// own (a server's words stay as they came); empty unless the last run failed.
// The sync indicator's tooltip and Settings show it under the short status.
std::string app_sync_problem_text(const SyncState& sync);
bool app_theme_button(App& app, bool centred);
