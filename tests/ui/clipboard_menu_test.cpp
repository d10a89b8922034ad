/*
 * Drives the clipboard menu of text fields in a headless Dear ImGui context, with the platform
 * clipboard replaced by two globals that tests can preset, inspect or make unreadable. The
 * fixture's frame() draws two input fields, runs ui_clipboard_menu right after each, and keeps the
 * result for the first. Input queued on ImGuiIO takes effect in the next frame(), so tests set the
 * text, click through press() or click_entry(), and then read the strings, the popup stack or the
 * collected notices.
 */
#include "ui/clipboard_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace {

// At namespace scope because the platform hooks are plain function pointers: the lambdas in SetUp
// can't capture the fixture.
std::string g_clipboard;
bool g_clipboard_readable = true;

// InputText edits the string's own storage, so a longer text needs a resize here. That may
// reallocate, and data->Buf must then follow to the new buffer, or ImGui would write through a
// stale pointer.
int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(data->UserData);
    s->resize(data->BufTextLen);
    data->Buf = s->data();
  }
  return 0;
}

class ClipboardMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ImFont* font = ui_test_context_create(ImVec2(800, 600));
    ui_set_fonts(font, nullptr, nullptr);
    ui_apply_theme(true, 2);
    ui_set_touch(false);
    // With trickling on, ImGui may spread queued events over several frames. Off, all that is
    // queued applies in the next frame(), which the frame counts in these tests rely on.
    ImGui::GetIO().ConfigInputTrickleEventQueue = false;
    ImGuiPlatformIO& pio = ImGui::GetPlatformIO();
    g_clipboard.clear();
    g_clipboard_readable = true;
    pio.Platform_GetClipboardTextFn = [](ImGuiContext*) -> const char* {
      return g_clipboard_readable ? g_clipboard.c_str() : nullptr;
    };
    pio.Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) { g_clipboard = text; };
    notices.clear();
    ui_set_clipboard_notice_action([this](const std::string& m) { notices.push_back(m); });
    frame();  // places the fields
  }
  void TearDown() override {
    ui_set_clipboard_notice_action(nullptr);
    ui_set_touch(false);
    // Let the popup be found closed, so no field stays open for the next test.
    ImGui::GetIO().AddMousePosEvent(700, 500);
    frame();
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    frame();
    frame();
    ImGui::DestroyContext();
  }

  // Two fields, "a" on `a` (single- or multi-line) and "b" on `b`, each
  // with its menu; `changed_a` records what the menu of "a" returned.
  void frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("w", nullptr, kFixed);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    field("##a", a, multi);
    a_id = ImGui::GetItemID();
    a_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    changed_a = ui_clipboard_menu(a, a_id, !multi);
    ImGui::SetCursorScreenPos(ImVec2(20, 300));
    field("##b", b, false);
    // Checked on every frame of every test: a click in the menu of "a" must not be taken as an
    // edit of "b".
    EXPECT_FALSE(ui_clipboard_menu(b, ImGui::GetItemID(), true));
    ImGui::End();
    ImGui::Render();
  }
  static void field(const char* label, std::string& s, bool multiline) {
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (multiline)
      ImGui::InputTextMultiline(label, s.data(), s.capacity() + 1, ImVec2(300, 100), flags, resize_string, &s);
    else
      ImGui::InputText(label, s.data(), s.capacity() + 1, flags, resize_string, &s);
  }
  // Move, press and release get a frame each, so after the call `changed_a` holds what the menu
  // returned in the release frame.
  void press(int button, ImVec2 p) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    frame();
    io.AddMouseButtonEvent(button, true);
    frame();
    io.AddMouseButtonEvent(button, false);
    frame();
  }
  ImVec2 in_a() const { return ImVec2(a_rect.Min.x + 30, a_rect.Min.y + 5); }
  // Null when no popup is open, and also for one that was opened but not yet begun, since ImGui
  // fills in Window only at that point.
  static ImGuiWindow* menu() {
    ImGuiContext& g = *GImGui;
    return g.OpenPopupStack.Size > 0 ? g.OpenPopupStack.back().Window : nullptr;
  }
  static float entry_width(const char* label) {
    return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
  }
  // Clicks the entry `n` of the open menu showing `labels`; gives what the
  // menu of "a" returned on the release.
  bool click_entry(const std::vector<const char*>& labels, size_t n) {
    ImGuiWindow* m = menu();
    EXPECT_NE(m, nullptr);
    if (!m) return false;
    float x = m->DC.CursorStartPos.x;
    // Entries lie left to right, 0.1 em apart. For "Paste" in {"Cut", "Copy", "Paste"}, n is 2:
    // the widths of Cut and Copy and two gaps are skipped. Labels after entry n don't matter, so
    // callers may leave them out.
    for (size_t i = 0; i < n; ++i) x += entry_width(labels[i]) + ui_em(0.1f);
    press(0, ImVec2(x + 4, m->DC.CursorStartPos.y + 4));
    return changed_a;
  }

  std::string a, b = "other";
  bool multi = false;
  ImGuiID a_id = 0;
  ImRect a_rect;
  bool changed_a = false;
  std::vector<std::string> notices;
};

TEST_F(ClipboardMenu, RightClickOnAnEmptyFieldOffersOnlyPaste) {
  press(1, in_a());
  ImGuiWindow* m = menu();
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->ContentSize.x, entry_width("Paste"), 0.5f);
  EXPECT_EQ(m->Pos.x, in_a().x);
}

TEST_F(ClipboardMenu, PasteReplacesOrAppends) {
  // A single-line field is replaced and its whitespace tidied: "a\tb\n" gives "a b", and a
  // clipboard of blanks empties "old" yet still counts as a change. A multi-line field gets the
  // text appended untouched, so "x" becomes "xa\tb\n".
  struct Case {
    bool multi;
    const char* before;
    const char* clipboard;
    const char* after;
  } cases[] = {
      {false, "", "a\tb\n", "a b"},
      {false, "old", "  x\ry  ", "x y"},
      {false, "old", "   ", ""},
      {true, "x", "a\tb\n", "xa\tb\n"},
  };
  for (const Case& c : cases) {
    multi = c.multi;
    a = c.before;
    g_clipboard = c.clipboard;
    press(1, in_a());
    std::vector<const char*> labels = {"Paste"};
    if (*c.before) labels = {"Cut", "Copy", "Paste"};
    EXPECT_TRUE(click_entry(labels, labels.size() - 1)) << c.clipboard;
    EXPECT_EQ(a, c.after);
    EXPECT_EQ(b, "other");
    EXPECT_EQ(menu(), nullptr);
    frame();  // the closed popup is noticed
  }
}

TEST_F(ClipboardMenu, CutEmptiesAndCopyLeavesTheText) {
  for (bool multiline : {false, true}) {
    multi = multiline;
    a = "some words";
    press(1, in_a());
    EXPECT_FALSE(click_entry({"Cut", "Copy"}, 1));
    EXPECT_EQ(g_clipboard, "some words");
    EXPECT_EQ(a, "some words");
    frame();

    g_clipboard.clear();
    press(1, in_a());
    EXPECT_TRUE(click_entry({"Cut"}, 0));
    EXPECT_EQ(g_clipboard, "some words");
    EXPECT_EQ(a, "");
    frame();
  }
}

// An active field edits ImGui's own copy of the text. If that copy outlived the cut, the typed 'x'
// would write it back into `a`.
TEST_F(ClipboardMenu, CutWhileEditingLeavesTheFieldEmpty) {
  a = "typed";
  press(0, in_a());
  ASSERT_EQ(ImGui::GetActiveID(), a_id);
  press(1, in_a());
  EXPECT_TRUE(click_entry({"Cut"}, 0));
  frame();
  ImGui::GetIO().AddInputCharacter('x');
  frame();
  frame();
  EXPECT_EQ(a, "") << "active " << (ImGui::GetActiveID() == a_id);
}

TEST_F(ClipboardMenu, EmptyClipboardGivesANotice) {
  a = "keep";
  // Empty and unreadable clipboards take the same course: no change reported, text kept, one
  // notice per attempt.
  for (bool readable : {true, false}) {
    g_clipboard_readable = readable;
    press(1, in_a());
    EXPECT_FALSE(click_entry({"Cut", "Copy", "Paste"}, 2));
    EXPECT_EQ(a, "keep");
    frame();
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "Nothing to paste: the clipboard is empty, or the phone didn't let Vardel Dedur read it.");
}

TEST_F(ClipboardMenu, SelectAllActivatesTheFieldWithItsTextSelected) {
  a = "hello";
  press(1, in_a());
  EXPECT_FALSE(click_entry({"Cut", "Copy", "Paste", "Select all"}, 3));
  frame();
  ASSERT_EQ(ImGui::GetActiveID(), a_id);
  ImGuiInputTextState* state = ImGui::GetInputTextState(a_id);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetSelectionStart(), 0);
  EXPECT_EQ(state->GetSelectionEnd(), 5);
}

TEST_F(ClipboardMenu, TouchLongPressOpensBelowTheFieldWhenHeldStill) {
  ui_set_touch(true);
  a = "text";
  ImGuiIO& io = ImGui::GetIO();
  // Each frame now lasts 0.1 s, so frames count the holding time. The first press drifts 11 pixels
  // and opens nothing in 0.8 s; the second stays put and opens on the fifth frame after the press.
  io.DeltaTime = 0.1f;
  const ImVec2 p = in_a();
  io.AddMousePosEvent(p.x, p.y);
  io.AddMouseButtonEvent(0, true);
  frame();
  io.AddMousePosEvent(p.x + 11, p.y);
  for (int i = 0; i < 8; ++i) frame();
  EXPECT_EQ(menu(), nullptr);  // moved 11 pixels
  io.AddMouseButtonEvent(0, false);
  frame();

  io.AddMouseButtonEvent(0, true);
  frame();
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(menu(), nullptr);  // 0.4 s
  frame();
  ImGuiWindow* m = menu();  // 0.5 s
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->Pos.y, a_rect.Max.y + ui_em(0.3f), 1);
  // Reopening the popup would store a newer frame number here, even though a menu would still be
  // showing.
  const int opened_at = GImGui->OpenPopupStack.back().OpenFrameCount;
  for (int i = 0; i < 6; ++i) frame();  // still held: opened once
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(GImGui->OpenPopupStack.back().OpenFrameCount, opened_at);
  io.AddMouseButtonEvent(0, false);
  frame();
}

}  // namespace
