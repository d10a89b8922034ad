// Short notices at the bottom right of the window that go away by themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Toast {
  std::string text;       // English source text, translated when drawn
  double expires = 0;  // app time after which it is no longer shown
  bool error = false;
};

struct Toasts {
  std::vector<Toast> items;  // oldest first
  float bottom_offset = 0;   // room the shell keeps free below the toasts
};

// An error stays 6 s, anything else 3.5 s.
void app_show_toast(Toasts& toasts, const std::string& text, bool error, double now);
// Drops expired toasts, then draws the four newest (newest at the bottom).
void toasts_draw(Toasts& toasts, double now);
// The toasts toasts_draw would draw at this time, newest first (at most four).
std::vector<const Toast*> toasts_visible(Toasts& toasts, double now);
// The text with line feeds put in so that no line is wider than max_width:
// lines break at blanks, so a word or a path stays whole; only a word wider
// than a line is cut: after the last folder separator that fits, else where
// it reaches the edge.
std::string toast_break_lines(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width);
