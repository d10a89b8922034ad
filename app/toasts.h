// Short notices over the UI. Drawing and lifetimes arrive with the toast list;
// the App already owns one.
#pragma once

#include <string>
#include <vector>

struct Toast {
  std::string text;
  bool error = false;
  double shown_at = 0;
};

struct Toasts {
  std::vector<Toast> items;
};
