// The Calendar screen drawn headless, with helpers its tests share.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "plan/screens/calendar_screen.h"
#include "support/screen_fixture.h"
#include "ui/translate.h"

class CalendarScreenFixture : public ScreenFixture<CalendarScreenState> {
 protected:
  json& put_record(const char* collection, json record) { return store_put(app_.store, collection, record); }
  // The toasts shown so far ("error: " before an error), and none after.
  std::vector<std::string> take_toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
  // The texts drawn without an Arabic entry since the last call, less those
  // matching `kept` (student data, the UI library's hidden "Debug" window).
  static std::vector<std::string> arabic_misses_except(const char* kept) {
    const std::regex keep(kept);
    std::vector<std::string> out;
    for (const std::string& m : tr_take_misses())
      if (!std::regex_match(m, keep)) out.push_back(m);
    return out;
  }
  // Presses the button of that label in the named window (or popup): one
  // frame of `draw` to settle a window that just appeared (its keyboard
  // focus), then two with the press.
  template <class F>
  void press_in(const char* window, const char* label, F&& draw) {
    draw();
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    ImGui::ActivateItemByID(ImHashStr(label, 0, w->ID));
    draw();
    draw();
  }
};
