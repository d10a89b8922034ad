/*
 * Covers the reading of typed times, the automatic subject colours and short labels, and the time,
 * due-date and record pickers. The plain functions are checked with tables of cases, the colour
 * and label ones against a fresh Store. The pickers are drawn in whole ImGui frames: input queued
 * before a frame reaches the widget in that frame, and its effect is read back then or a frame
 * later, so the number of frames run between two steps matters. The two picker fixtures hold the
 * edited value and a `changed` flag that stays set until a test or helper clears it.
 */
#include "ui/pickers.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "core/store.h"
#include "core/subjects.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/ui_fixture.h"

namespace {

int D(int y, int m, int d) { return day_from_civil(y, m, d); }

// A time is hours * 60 + minutes, so "830" and "8h30" both give 8 * 60 + 30 = 510. With a marker
// the hour is on the 12-hour clock: "8p" is 20 * 60 = 1200, "12 am" is 0, and 0 or 13 fails. 24:00
// passes as 1440 but 24:30 does not. Noon and midnight as English words report no marker.
TEST(TimetableParseTime, ReadsTypedTimes) {
  struct Case {
    const char* text;
    int minutes;  // -1: not a time
    bool marker;
  } cases[] = {
      {"8", 480, false},         {"8:30", 510, false},      {"08.30", 510, false},
      {"8h30", 510, false},      {"8h", 480, false},        {"8 hrs", 480, false},
      {"830", 510, false},       {"1430", 870, false},      {"24:00", 1440, false},
      {"8am", 480, true},        {"8 a.m.", 480, true},     {"8a", 480, true},
      {"8p", 1200, true},        {"12 am", 0, true},        {"12:30pm", 750, true},
      {"Noon", 720, false},      {"12 noon", 720, false},   {"MIDNIGHT", 0, false},
      {"8 صباحاً", 480, true},   {"8ص", 480, true},         {"12 ظهراً", 720, true},
      {"1 ظهرا", 780, true},     {"٨:٣٠ م", 1230, true},    {"  9:05 ", 545, false},
      {"", -1, false},           {"abc", -1, false},        {"25:00", -1, false},
      {"24:30", -1, false},      {"8:60", -1, false},       {"13pm", -1, false},
      {"0am", -1, false},        {"12345", -1, false},      {"8:3", -1, false},
      {"8:300", -1, false},      {"123:00", -1, false},     {"am", -1, false},
      {"8-30", -1, false},
  };
  for (const Case& c : cases) {
    // No case expects -7, so a failed parse that wrote 0 or -1 would show up below.
    int minutes = -7;
    // Starts as true so that the parser has to write false for the unmarked texts.
    bool marker = true;
    bool ok = timetable_parse_time(c.text, minutes, &marker);
    EXPECT_EQ(ok, c.minutes >= 0) << c.text;
    EXPECT_EQ(minutes, c.minutes >= 0 ? c.minutes : -7) << c.text;  // untouched on failure
    if (ok) {
      EXPECT_EQ(marker, c.marker) << c.text;
    }
  }
  int m = 0;
  EXPECT_TRUE(timetable_parse_time("7:15", m));  // the marker is optional
  EXPECT_EQ(m, 435);
}

// Subjects created in order; "color" set when given.
std::string add_subject(Store& store, const char* name, const json& color = json()) {
  json r = {{"name", name}};
  // A null colour leaves the key out, which is not the same as storing 0: 0 is a palette index of
  // its own.
  if (!color.is_null()) r["color"] = color;
  return json_get_string(store_put(store, "subjects", r), "id");
}

// "Owned" holds colour 0 by its own record, so the automatic subjects get 1, 2, 3 and 4 in order
// of creation, although A was created before it. An unusable stored colour counts as none. An
// empty or unknown id gives -1.
TEST(SubjectColors, AutomaticColoursAreTheLeastUsed) {
  Store store;
  std::string a = add_subject(store, "A");
  std::string owned = add_subject(store, "Owned", 0);
  std::string b = add_subject(store, "B");
  std::string c = add_subject(store, "C", 12);    // out of range: automatic
  std::string d = add_subject(store, "D", "2");   // not a number: automatic
  EXPECT_EQ(subject_pick_color(store, owned), 0);
  EXPECT_EQ(subject_pick_color(store, a), 1);
  EXPECT_EQ(subject_pick_color(store, b), 2);
  EXPECT_EQ(subject_pick_color(store, c), 3);
  EXPECT_EQ(subject_pick_color(store, d), 4);
  EXPECT_EQ(subject_pick_color(store, ""), -1);
  EXPECT_EQ(subject_pick_color(store, "nope"), -1);
  // With A gone nothing uses colour 1, so B moves from 2 to 1: an automatic colour follows from
  // the subjects now in the store and can change when one is removed.
  store_remove(store, "subjects", a);
  EXPECT_EQ(subject_pick_color(store, a), -1);
  EXPECT_EQ(subject_pick_color(store, b), 1);  // the freed colour is reused
}

// Twelve subjects use each of the twelve colours once, so the next finds a tie and takes the
// lowest, 0; the one after it finds 0 used twice and takes 1. The shared name shows that names
// play no part.
TEST(SubjectColors, ThirteenthSubjectStartsAgain) {
  Store store;
  std::vector<std::string> ids;
  for (int i = 0; i < 14; ++i) ids.push_back(add_subject(store, "S"));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(subject_pick_color(store, ids[i]), i);
  EXPECT_EQ(subject_pick_color(store, ids[12]), 0);
  EXPECT_EQ(subject_pick_color(store, ids[13]), 1);
}

TEST_F(Gui, PaletteColoursFollowTheTheme) {
  EXPECT_EQ(subject_palette().size(), 12u);
  ImVec4 blue = ui_palette_color(0);  // light theme: "#1F63C6"
  EXPECT_FLOAT_EQ(blue.x, 0x1F / 255.0f);
  EXPECT_FLOAT_EQ(blue.y, 0x63 / 255.0f);
  EXPECT_FLOAT_EQ(blue.z, 0xC6 / 255.0f);
  EXPECT_FLOAT_EQ(blue.w, 1.0f);
  ui_apply_theme(false, 2);
  EXPECT_FLOAT_EQ(ui_palette_color(11).x, 0xF2 / 255.0f);  // dark theme: "#F2C94C"
  EXPECT_FLOAT_EQ(ui_palette_color(11).z, 0x4C / 255.0f);
  // Read after the switch to the dark theme, because the fallback colours below come from the
  // theme in force.
  const ImVec4 muted = ui_theme().text_muted;
  // 12 is one past the last index, and -1 is what subject_pick_color returns when there is no
  // subject; both fall back to the muted text colour.
  for (int i : {12, -1}) {
    EXPECT_FLOAT_EQ(ui_palette_color(i).x, muted.x);
    EXPECT_FLOAT_EQ(ui_palette_color(i).w, muted.w);
  }
  Store store;
  std::string s = add_subject(store, "Physics", 4);
  EXPECT_FLOAT_EQ(ui_subject_color(store, s).x, ui_palette_color(4).x);
  EXPECT_FLOAT_EQ(ui_subject_color(store, "").x, muted.x);
}

// A code wins over the name and is cut to at most six bytes at a character boundary: "ÉÉÉÉ" is
// eight bytes in UTF-8 and keeps three letters. From a name, blanks are skipped and two characters
// taken; ASCII letters are raised to capitals while "é" stays as it is.
TEST(SubjectShortLabel, CodeOrFirstTwoCharacters) {
  Store store;
  struct Case {
    json record;
    const char* label;
  } cases[] = {
      {{{"name", "Biology"}}, "BI"},
      {{{"name", "  data science"}}, "DA"},
      {{{"name", "a b"}}, "AB"},
      {{{"name", "économie"}}, "éC"},
      {{{"name", " علم"}}, "عل"},
      {{{"name", "x"}}, "X"},
      {{{"name", "Maths"}, {"code", "MATH1234"}}, "MATH12"},
      {{{"name", "Maths"}, {"code", "M101"}}, "M101"},
      {{{"name", "Maths"}, {"code", "ÉÉÉÉ"}}, "ÉÉÉ"},  // never half a character
  };
  for (Case& c : cases) {
    std::string id = json_get_string(store_put(store, "subjects", c.record), "id");
    EXPECT_EQ(ui_subject_short_label(store, id), c.label) << json_dump(c.record, -1);
  }
  std::string gone = add_subject(store, "Gone");
  store_remove(store, "subjects", gone);
  EXPECT_EQ(ui_subject_short_label(store, gone), "");
  EXPECT_EQ(ui_subject_short_label(store, "missing"), "");
}

// The time field "##t", focused in the first frame and typed into.
class TimePicker : public Gui {
 protected:
  // 600 is 10:00, the value the tests below start from; -1 stands for no time.
  int minutes = 600;
  bool changed = false;
  bool focus = false;

  void draw() {
    // The request applies to the next widget submitted, so it has to come right before the picker.
    // Clearing the flag makes it last one frame; otherwise the field would take the focus back
    // after Enter.
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    // Only ever set here, so a change reported in one of several frames is not lost.
    if (ui_time_picker("##t", &minutes)) changed = true;
  }
  void run() { frame([&] { draw(); }); }
  // Focuses the field (its text selected), types, and leaves with Enter.
  void type(const char* text) {
    run();
    // The focus is asked for in one frame and takes hold in the next, so two frames run before a
    // key is sent.
    focus = true;
    run();
    run();
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Backspace, true);  // clears the selected text
    run();
    io.AddKeyEvent(ImGuiKey_Backspace, false);
    io.AddInputCharactersUTF8(text);
    run();
    // Reset after the typing, so that the tests see what the picker reports from Enter onwards.
    changed = false;
    io.AddKeyEvent(ImGuiKey_Enter, true);
    run();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    run();
  }
  // The text the field shows when it is next focused.
  std::string shown() {
    focus = true;
    run();
    run();
    // Stays "?" when the field has no edit state, which keeps a field that never got the focus
    // apart from an empty one.
    std::string text = "?";
    frame([&] {
      // Reads the edit buffer left by the frame before; the picker is not drawn in this one.
      // Dropping the active id then ends the edit without Enter, so looking at the text does not
      // commit it.
      ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetID("##t"));
      if (state) text.assign(state->TextA.Data, state->TextLen);
      ImGui::ClearActiveID();
    });
    run();
    return text;
  }
};

TEST_F(TimePicker, StoresATypedTime) {
  type("8:30");
  EXPECT_TRUE(changed);
  EXPECT_EQ(minutes, 510);
  EXPECT_EQ(shown(), "08:30");
}

// 24:00 is refused here although timetable_parse_time reads it as 1440. Each refusal leaves 600 in
// place, so the next text starts from the same value.
TEST_F(TimePicker, InvalidTextKeepsTheValueAndShowsItAgain) {
  for (const char* text : {"25:00", "24:00", "later", "2430"}) {
    type(text);
    EXPECT_FALSE(changed) << text;
    EXPECT_EQ(minutes, 600) << text;
    EXPECT_EQ(shown(), "10:00") << text;
  }
}

// Blank text means no time. The second entry finds -1 already stored and so reports nothing.
TEST_F(TimePicker, ClearingGivesNoneOnce) {
  type("");
  EXPECT_TRUE(changed);
  EXPECT_EQ(minutes, -1);
  EXPECT_EQ(shown(), "");
  type("  ");
  EXPECT_FALSE(changed);
  EXPECT_EQ(minutes, -1);
}

// The typed text differs from "10:00" but parses to the same 600, and it is the value that
// decides.
TEST_F(TimePicker, SameTimeIsNoChange) {
  type("10am");
  EXPECT_FALSE(changed);
  EXPECT_EQ(minutes, 600);
}

TEST_F(TimePicker, FollowsTheValueWhileNotEdited) {
  run();
  minutes = 75;
  run();
  EXPECT_EQ(shown(), "01:15");
}

// The due-date picker "due" in a 600 px window; the popup's buttons are
// pressed through their ids.
class DuePicker : public Gui {
 protected:
  // A day number as made by D, or -1 for no date.
  int day = -1;
  int today = D(2026, 1, 5);  // a Monday
  bool changed = false;
  bool popup_open = false;
  ImGuiID popup_window = 0;

  void draw() {
    ImGui::PushID("due");
    char name[32];
    // ImGui names a popup's window after the popup's id and takes the hash of that name as the
    // window's id. The id stack must match the one the picker uses inside, or both the id and the
    // open state would belong to another popup.
    ImFormatString(name, sizeof name, "##Popup_%08x", ImGui::GetID("pick"));
    popup_window = ImHashStr(name);
    // Read before the picker is drawn, so a popup closed during this frame still counts as open
    // until the next draw.
    popup_open = ImGui::IsPopupOpen("pick");
    ImGui::PopID();
    if (ui_due_date_picker("due", &day, today, 0, true)) changed = true;
  }
  // The tests compare widths instead of the button's text; the last item drawn by the picker is
  // its button.
  float button_width() {
    float w = 0;
    frame([&] {
      draw();
      w = ImGui::GetItemRectSize().x;
    });
    return w;
  }
  float label_width(const std::string& text) {
    float w = 0;
    frame([&] { w = ImGui::CalcTextSize(text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x; });
    return w;
  }
  void open_popup() {
    frame([&] {
      ImGui::PushID("due");
      ImGui::OpenPopup("pick");
      ImGui::PopID();
      draw();
    });
    frame([&] { draw(); });
  }
  // Presses a button of the open popup.
  void press(const char* label) {
    // The button's id is its label hashed with the popup window's id as seed. The activation is
    // only queued here and reaches the button in the next frame.
    ImGui::ActivateItemByID(ImHashStr(label, 0, popup_window));
    frame([&] { draw(); });
    frame([&] { draw(); });
  }
};

TEST_F(DuePicker, ButtonTextNamesTodayAndTomorrow) {
  struct Case {
    int day;
    std::string text;
  } cases[] = {
      {-1, "No date"},
      {D(2026, 1, 5), "Today, Mon 5 Jan"},
      {D(2026, 1, 6), "Tomorrow, Tue 6 Jan"},
      {D(2026, 1, 7), "Wed 7 Jan"},
      {D(2026, 1, 4), "Sun 4 Jan"},
  };
  for (const Case& c : cases) {
    day = c.day;
    EXPECT_FLOAT_EQ(button_width(), label_width(c.text)) << c.text;
  }
}

// "Next week" means the first Monday after today: seven days on from Monday 5 January, one day on
// from Sunday 11 January.
TEST_F(DuePicker, QuickChoices) {
  struct Case {
    int today;
    const char* button;
    int day;
  } cases[] = {
      {D(2026, 1, 5), "Next week", D(2026, 1, 12)},   // Monday: the next Monday
      {D(2026, 1, 11), "Next week", D(2026, 1, 12)},  // Sunday: the next day
      {D(2026, 1, 8), "Tomorrow", D(2026, 1, 9)},
      {D(2026, 1, 8), "Today", D(2026, 1, 8)},
      {D(2026, 1, 8), "No date", -1},
  };
  for (const Case& c : cases) {
    today = c.today;
    // A date that no button gives, so that each choice counts as a change.
    day = D(2026, 3, 3);
    changed = false;
    open_popup();
    ASSERT_TRUE(popup_open);
    press(c.button);
    EXPECT_TRUE(changed) << c.button;
    EXPECT_EQ(day, c.day) << c.button;
    frame([&] { draw(); });
    EXPECT_FALSE(popup_open) << c.button;
  }
}

// The month opens under its button, where the field stays in view; near the
// window's bottom, above it.
TEST_F(DuePicker, OpensBesideItsButton) {
  for (float top : {40.0f, 640.0f}) {
    ImRect button;
    auto body = [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, top));
      draw();
      button = ImRect(ImVec2(20, top), ImVec2(20 + ImGui::GetItemRectSize().x, top + ImGui::GetFrameHeight()));
    };
    frame(body);
    frame([&] {
      ImGui::PushID("due");
      ImGui::OpenPopup("pick");
      ImGui::PopID();
      body();
    });
    // A new popup needs a frame to learn its size before it can be placed, so its rectangle is
    // read only after further frames.
    frame(body);
    frame(body);
    ImGuiWindow* popup = ImGui::FindWindowByID(popup_window);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup_open);
    const ImRect shown = popup->Rect();
    EXPECT_FALSE(shown.Overlaps(button)) << top;
    if (top < 100) EXPECT_GE(shown.Min.y, button.Max.y) << "under it";
    else EXPECT_LE(shown.Max.y, button.Min.y) << "above it";
    EXPECT_NEAR(shown.Min.x, button.Min.x, 1.0f) << top;
    frame([&] {
      ImGui::PushID("due");
      // Closes the whole popup stack, so the second position starts with the popup shut.
      ImGui::ClosePopupToLevel(0, false);
      ImGui::PopID();
      body();
    });
  }
}

// The text shown is told by its length: a visible glyph is a quad of 4 vertices, so seven letters
// instead of the placeholder's four add 3 * 4 and two letters take away 2 * 4. Anything else drawn
// in the text colour is there each time and cancels out.
TEST_F(Gui, RecordPickerShowsThePlaceholderForADeletedRecord) {
  Store store;
  json deck = {{"name", "yyyyyyy"}};
  std::string id = json_get_string(store_put(store, "decks", deck), "id");
  json other = {{"title", "zz"}};
  std::string titled = json_get_string(store_put(store, "decks", other), "id");
  const ImU32 text = u32(ImGui::GetStyle().Colors[ImGuiCol_Text]);
  auto glyph_vertices = [&](std::string chosen) {
    frame([&] { ui_record_picker(store, "##p", "decks", &chosen, "xxxx", 200); });
    return extent_of(text).count;
  };
  const int placeholder = glyph_vertices("");
  EXPECT_EQ(glyph_vertices(id), placeholder + 3 * 4);      // 7 glyphs instead of 4
  EXPECT_EQ(glyph_vertices(titled), placeholder - 2 * 4);  // the title when there is no name
  store_remove(store, "decks", id);
  EXPECT_EQ(glyph_vertices(id), placeholder);
}

}  // namespace
