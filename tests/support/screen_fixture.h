// A screen drawn headless: an App that never saves, the screen's state, and
// the language and text hooks put back after each test.
#pragma once

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/timeid.h"
#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"
#include "ui/translate.h"

// Puts the mouse over the drawn text (its first showing), drawing frames with
// `show`; fails the test when the text is not drawn. With `whole` false, a
// text whose own or drawn form holds `text`.
template <class Show>
void hover_drawn_text(const std::string& text, Show&& show, bool whole = true) {
  rtl_find_text(whole ? "=" + text : text);
  show();
  show();
  ImVec2 centre(0, 0);
  const bool found = rtl_found_text(&centre);
  rtl_find_text("");
  ASSERT_TRUE(found) << text;
  ImGui::GetIO().AddMousePosEvent(centre.x, centre.y);
  show();
  show();
}

// A mouse click on the drawn text (button 1: the right one): disabled
// items ignore it.
template <class Show>
void click_drawn_text(const std::string& text, Show&& show, int button = 0, bool whole = true) {
  hover_drawn_text(text, show, whole);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMouseButtonEvent(button, true);
  show();
  io.AddMouseButtonEvent(button, false);
  show();
  show();
}

template <class State>
class ScreenFixture : public Gui {
 protected:
  App app_;
  State st_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.settings.device_id = "dev";
    app_.today = day_today();
  }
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
  // The texts the right-to-left layer captured in the last frame (drawn
  // between rtl_capture_frame_begin and the frame's end), and whether one is
  // among them.
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const CapturedText& t : rtl_captured_texts()) out.push_back(t.text);
    return out;
  }
  static bool shown(const std::string& text) {
    const std::vector<std::string> t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  void TearDown() override {
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
};
