// The page tools drawn headless over one page box: redaction drags, the
// release that opens a mark's note, the tool bar's count, "Undo", "Cancel",
// "Done" and Escape, and "Redact a copy" refused or started.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/marks_page.h"
#include "groups/marks_tools.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

// The page on the screen: 400 x 500 px from (100, 100).
constexpr float kLeft = 100, kTop = 100, kWidth = 400, kHeight = 500;

ImVec2 at(float fx, float fy) { return ImVec2(kLeft + fx * kWidth, kTop + fy * kHeight); }

class MarksPage : public ScreenFixture<DocsScreenState> {
 protected:
  bool visible_ = true;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    st_.doc_open = true;
    st_.doc.name = "Essay.pdf";
    st_.marks.doc_key = marks_doc_key("Essay.pdf", 1000);
  }
  void TearDown() override {
    // A started job finishes before the engine and the context go.
    if (st_.tool_job.valid()) st_.tool_job.wait_for(std::chrono::seconds(20));
    ScreenFixture::TearDown();
  }
  void page() {
    frame([&] { marks_draw_page(st_, app_, 0, kLeft, kTop, kWidth, kHeight, visible_); });
  }
  // Two frames: the bar takes its content's height from the frame before.
  void toolbar() {
    frame([&] { marks_redaction_toolbar(st_, app_); });
    frame([&] {
      rtl_capture_frame_begin();
      marks_redaction_toolbar(st_, app_);
    });
  }
  // Presses at `from`, moves through `to` and releases at the last point.
  void drag(ImVec2 from, const std::vector<ImVec2>& to) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(from.x, from.y);
    page();
    io.AddMouseButtonEvent(0, true);
    page();
    for (const ImVec2& p : to) {
      io.AddMousePosEvent(p.x, p.y);
      page();
    }
    io.AddMouseButtonEvent(0, false);
    page();
  }
  std::string add(std::vector<MarkRect> rects) {
    return json_get_string(marks_add(app_.store, st_.marks.doc_key, "Essay.pdf", 0, rects, "q", "", 0), "id");
  }
};

// A drag whose page scrolls out of view before the release still ends, where
// the mouse last was over it; while the button is held it goes on.
TEST_F(MarksPage, DragEndsWhenReleasedOffItsPage) {
  st_.marks.tool = 3;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(at(0.2f, 0.2f).x, at(0.2f, 0.2f).y);
  page();
  io.AddMouseButtonEvent(0, true);
  page();
  io.AddMousePosEvent(at(0.5f, 0.4f).x, at(0.5f, 0.4f).y);
  page();
  visible_ = false;  // scrolled away, the button still down
  frame([&] {
    marks_draw_page(st_, app_, 0, kLeft, kTop, kWidth, kHeight, visible_);
    marks_end_unseen_drag(st_, app_);
  });
  EXPECT_TRUE(st_.marks.dragging);
  io.AddMouseButtonEvent(0, false);
  frame([&] {
    marks_draw_page(st_, app_, 0, kLeft, kTop, kWidth, kHeight, visible_);
    marks_end_unseen_drag(st_, app_);
  });
  EXPECT_FALSE(st_.marks.dragging);
  ASSERT_EQ(st_.marks.redaction_boxes[0].size(), 1u);
  EXPECT_FLOAT_EQ(st_.marks.redaction_boxes[0][0].x1, 0.5f);
  EXPECT_FLOAT_EQ(st_.marks.redaction_boxes[0][0].y1, 0.4f);
}

TEST_F(MarksPage, RedactionDragAddsABoxHeldToThePageAndAClickNone) {
  st_.marks.tool = 3;
  drag(at(0.25f, 0.2f), {at(0.6f, 0.5f), ImVec2(700, 660)});  // ends below and right of the page
  ASSERT_EQ(st_.marks.redaction_boxes[0].size(), 1u);
  const MarkRect b = st_.marks.redaction_boxes[0][0];
  EXPECT_FLOAT_EQ(b.x0, 0.25f);
  EXPECT_FLOAT_EQ(b.y0, 0.2f);
  EXPECT_FLOAT_EQ(b.x1, 1.0f);
  EXPECT_FLOAT_EQ(b.y1, 1.0f);
  EXPECT_FALSE(st_.marks.dragging);
  EXPECT_EQ(st_.marks.tool, 3);  // stays on for the next box

  drag(at(0.5f, 0.5f), {at(0.502f, 0.503f)});  // a click
  EXPECT_EQ(st_.marks.redaction_boxes[0].size(), 1u);

  // Beside the page, or on a page out of view: no drag starts.
  drag(ImVec2(50, 300), {at(0.5f, 0.5f)});
  visible_ = false;
  drag(at(0.1f, 0.1f), {at(0.4f, 0.4f)});
  EXPECT_EQ(st_.marks.redaction_boxes[0].size(), 1u);
  EXPECT_FALSE(st_.marks.dragging);
}

TEST_F(MarksPage, ReleaseOnAMarkOpensItsNoteUnlessMovedUpOrDown) {
  const std::string first = add({{0.2f, 0.2f, 0.6f, 0.3f}});
  const ImVec2 p = at(0.25f, 0.25f);
  struct Case {
    ImVec2 release;
    bool opens;
    const char* what;
  };
  const Case cases[] = {
      {ImVec2(p.x, p.y + 3), true, "3 px below"},
      {ImVec2(p.x, p.y + 5), false, "5 px below"},
      {ImVec2(p.x + 60, p.y), true, "sideways"},
  };
  for (const Case& c : cases) {
    st_.marks.note_open = false;
    st_.marks.note_mark_id.clear();
    drag(p, {c.release});
    EXPECT_EQ(st_.marks.note_open, c.opens) << c.what;
    EXPECT_EQ(st_.marks.note_mark_id, c.opens ? first : "") << c.what;
  }

  // Overlapping marks: the later one in the list (lower on the page) wins;
  // a pinned note is hit on its disc.
  const std::string later = add({{0.22f, 0.24f, 0.4f, 0.28f}});
  st_.marks.note_open = false;
  drag(p, {p});
  EXPECT_EQ(st_.marks.note_mark_id, later);
  const std::string pin = add({{0.8f, 0.7f, 0.8f, 0.7f}});
  st_.marks.note_open = false;
  drag(ImVec2(at(0.8f, 0.7f).x + 8, at(0.8f, 0.7f).y + 8), {});
  EXPECT_TRUE(st_.marks.note_open);
  EXPECT_EQ(st_.marks.note_mark_id, pin);

  // With a tool on, a press on a mark makes a drag instead; the signature's
  // release, which puts its tool away, doesn't open the mark either.
  for (int tool : {3, 4}) {
    st_.marks.tool = tool;
    st_.marks.note_open = false;
    drag(p, {p});
    EXPECT_FALSE(st_.marks.note_open) << tool;
  }
  EXPECT_EQ(st_.marks.tool, 0);
}

TEST_F(MarksPage, ToolBarCountUndoEscapeAndCancel) {
  toolbar();
  EXPECT_TRUE(texts().empty());  // no tool, no boxes: nothing shows

  st_.marks.tool = 3;
  st_.page = 1;
  const MarkRect b{0.1f, 0.1f, 0.2f, 0.2f};
  st_.marks.redaction_boxes = {{0, {b, b, b}}};
  toolbar();
  EXPECT_TRUE(shown("3 boxes on 1 page"));
  click_drawn_text("Undo", [&] { toolbar(); }, 0, false);
  EXPECT_EQ(st_.marks.redaction_boxes[0].size(), 2u);
  toolbar();
  EXPECT_TRUE(shown("2 boxes on 1 page"));

  // Escape puts the tool away and keeps the boxes.
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiKey_Escape, true);
  toolbar();
  io.AddKeyEvent(ImGuiKey_Escape, false);
  toolbar();
  EXPECT_EQ(st_.marks.tool, 0);
  EXPECT_EQ(st_.marks.redaction_boxes[0].size(), 2u);
  EXPECT_FALSE(shown("Done"));
  click_drawn_text("Cancel", [&] { toolbar(); }, 0, false);
  EXPECT_TRUE(st_.marks.redaction_boxes.empty());

  // Without boxes the last button is "Done"; "Just for me" only on a shared document.
  st_.marks.tool = 1;
  toolbar();
  EXPECT_FALSE(shown("Just for me"));
  st_.together.link.doc = "sd1";
  toolbar();
  EXPECT_TRUE(shown("Just for me"));
  click_drawn_text("Done", [&] { toolbar(); }, 0, false);
  EXPECT_EQ(st_.marks.tool, 0);
}

TEST_F(MarksPage, RedactACopyRefusedKeepsTheBoxes) {
  st_.marks.tool = 3;
  st_.marks.redaction_boxes = {{2, {{0.1f, 0.1f, 0.2f, 0.2f}}}, {7, {{0.3f, 0.3f, 0.4f, 0.4f}}}};
  std::promise<std::vector<PdfEditResult>> running;
  st_.tool_job = running.get_future();
  EXPECT_FALSE(marks_redact_copy(st_, app_));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Another PDF tool is still working."});
  EXPECT_EQ(marks_tool_box_count(st_.marks.redaction_boxes), 2);
  EXPECT_EQ(st_.marks.tool, 3);

  running.set_value({});
  st_.tool_job = {};
  EXPECT_TRUE(marks_redact_copy(st_, app_));
  EXPECT_TRUE(st_.marks.redaction_boxes.empty());
  EXPECT_EQ(st_.marks.tool, 0);
  EXPECT_EQ(st_.tool_job_label, "Redacting");
  EXPECT_EQ(st_.tool_job_suffix, "redacted");
}

TEST_F(MarksPage, EveryToolBarTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  st_.together.link.doc = "sd1";
  for (int tool : {0, 1, 2, 3, 4}) {
    st_.marks.tool = tool;
    st_.marks.redaction_boxes = {{0, {{0.1f, 0.1f, 0.2f, 0.2f}}}};
    toolbar();
  }
  hover_drawn_text("Redact a copy", [&] { toolbar(); }, false);
  st_.marks.redaction_boxes.clear();
  st_.marks.tool = 1;
  toolbar();
  EXPECT_EQ(arabic_misses_except("Debug"), std::vector<std::string>{});
}

}  // namespace
