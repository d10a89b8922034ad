// Short notices at the bottom right of the window that go away by themselves.
#pragma once

#include <string>
#include <vector>

struct Toast {
  std::string text;       // English source text, translated when drawn
  double expires_at = 0;  // frame time after which it is removed
  bool error = false;
};

struct Toasts {
  std::vector<Toast> items;  // oldest first
};

// An error stays 6 s, anything else 3.5 s.
void app_show_toast(Toasts& toasts, const std::string& text, bool error, double now);
// Drops expired toasts, then draws the four newest (newest at the bottom).
void toasts_draw(Toasts& toasts, double now);
// The toasts toasts_draw would draw at this time, newest first (at most four).
std::vector<const Toast*> toasts_visible(Toasts& toasts, double now);
