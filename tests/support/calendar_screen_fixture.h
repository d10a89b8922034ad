// The Calendar screen drawn headless, with helpers its tests share.
#pragma once

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "plan/screens/calendar_screen.h"
#include "support/screen_fixture.h"
#include "ui/translate.h"

class CalendarScreenFixture : public ScreenFixture<CalendarScreenState> {
 protected:
  // A sync the test started runs on a detached thread: it ends before the
  // test program does, so it never reads statics torn down at exit.
  void TearDown() override {
    if (st_.sync.task.valid()) st_.sync.task.wait_for(std::chrono::seconds(60));
    ScreenFixture<CalendarScreenState>::TearDown();
  }
  json& put_record(const char* collection, json record) { return store_put(app_.store, collection, record); }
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
