// The signature tool: its file's text, the pad's strokes, the caption's date,
// the box a click on a page gives, and the dialog drawn headless (loading
// from the file, the empty pad, drawing, a tap, "Put it on a page").
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/pdftools_signature_model.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

TEST(SignatureFile, WrittenCompactAsTheRoundedFloatsDoubleValue) {
  const std::vector<SignStroke> strokes = {{{0.062f, 0.5f}, {0.12345f, 1.0f}}, {{0.0f, 0.0f}, {0.9996f, 0.25f}}};
  const std::string text = signature_to_json(strokes);
  EXPECT_EQ(text,
            "{\"strokes\":[[[0.06199999898672104,0.5],[0.12300000339746475,1.0]],"
            "[[0.0,0.0],[1.0,0.25]]]}");
  const std::vector<SignStroke> back = signature_from_json(text);
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].size(), 2u);
  EXPECT_EQ(back[0][0].x, 0.062f);
  EXPECT_EQ(back[0][1].x, 0.123f);
  EXPECT_EQ(back[1][1].x, 1.0f);
  EXPECT_EQ(signature_to_json(back), text);
  // A stroke of one point never reaches the file.
  EXPECT_EQ(signature_to_json({{{0.5f, 0.5f}}}), "{\"strokes\":[]}");
}

TEST(SignatureFile, LoadingSkipsWhatIsNotAPointOrAStroke) {
  struct Case {
    const char* text;
    std::vector<size_t> points;  // per stroke loaded
  };
  const Case cases[] = {
      // A one-point stroke, and three-number points that leave their stroke too short.
      {R"({"strokes":[[[0.1,0.2],[0.3,0.4]],[[0.5,0.5]],[[0.1,0.1,0.1],[0.2,0.2,0.2],[0.3,0.3]]]})", {2}},
      {R"({"strokes":[[[true,false],[1,0],"x",[0.2],[null,1],[0.5,{}]]]})", {2}},
      {R"({"strokes":[[[0.1,0.1],[0.2,0.2],[0.3,0.3]],"stroke",[]]})", {3}},
      {R"({"strokes":[[[1e400,0],[0,0],[0.5,0.5]]]})", {2}},  // too large for a float
      {R"({"strokes":{"a":1}})", {}},
      {R"({"other":[]})", {}},
      {R"([[[0.1,0.1],[0.2,0.2]]])", {}},  // not an object
      {R"({"strokes":[[[0.1,0.1],[0.2,0.2]]])", {}},  // cut short
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::vector<SignStroke> got = signature_from_json(c.text);
    std::vector<size_t> points;
    for (const SignStroke& s : got) points.push_back(s.size());
    EXPECT_EQ(points, c.points) << c.text;
  }
  const std::vector<SignStroke> booleans = signature_from_json(R"({"strokes":[[[true,false],[-2,7]]]})");
  ASSERT_EQ(booleans.size(), 1u);
  EXPECT_EQ(booleans[0][0].x, 1.0f);
  EXPECT_EQ(booleans[0][0].y, 0.0f);
  // Held to the pad.
  EXPECT_EQ(booleans[0][1].x, 0.0f);
  EXPECT_EQ(booleans[0][1].y, 1.0f);
}

TEST(SignaturePad, ATapLeavesNothingAndASlowPointerAddsNothing) {
  std::vector<SignStroke> strokes;
  bool drawing = false;
  signature_pad_input(strokes, drawing, true, 0.5f, 0.5f);
  signature_pad_input(strokes, drawing, true, 0.501f, 0.501f);  // 0.002 away: not kept
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].size(), 1u);
  EXPECT_TRUE(drawing);
  signature_pad_input(strokes, drawing, false, 0.5f, 0.5f);
  EXPECT_TRUE(strokes.empty());
  EXPECT_FALSE(drawing);

  // A stroke: points more than 0.003 apart, the sum of both distances.
  for (float x : {0.2f, 0.202f, 0.2035f, 0.3f}) signature_pad_input(strokes, drawing, true, x, 0.4f);
  signature_pad_input(strokes, drawing, false, 0, 0);
  ASSERT_EQ(strokes.size(), 1u);
  ASSERT_EQ(strokes[0].size(), 3u);
  EXPECT_FLOAT_EQ(strokes[0][1].x, 0.2035f);
  // A second one begins with the next press, and a tap after it goes again.
  signature_pad_input(strokes, drawing, true, 0.6f, 0.6f);
  signature_pad_input(strokes, drawing, true, 0.7f, 0.6f);
  signature_pad_input(strokes, drawing, false, 0, 0);
  signature_pad_input(strokes, drawing, true, 0.9f, 0.9f);
  signature_pad_input(strokes, drawing, false, 0, 0);
  EXPECT_EQ(strokes.size(), 2u);
}

TEST(SignaturePad, DraggingOutsideKeepsToTheEdge) {
  std::vector<SignStroke> strokes;
  bool drawing = false;
  signature_pad_input(strokes, drawing, true, 0.5f, 0.5f);
  signature_pad_input(strokes, drawing, true, 1.7f, 0.5f);
  signature_pad_input(strokes, drawing, true, 1.9f, -0.4f);
  signature_pad_input(strokes, drawing, true, -3.0f, 2.0f);
  signature_pad_input(strokes, drawing, true, -3.5f, 2.5f);  // the same corner: not kept
  ASSERT_EQ(strokes.size(), 1u);
  const SignStroke& s = strokes[0];
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].x, 1.0f);
  EXPECT_EQ(s[2].x, 1.0f);
  EXPECT_EQ(s[2].y, 0.0f);
  EXPECT_EQ(s[3].x, 0.0f);
  EXPECT_EQ(s[3].y, 1.0f);
}

TEST(SignatureCaption, DayEnglishMonthAndYear) {
  EXPECT_EQ(signature_caption(2025, 3, 5), "Signed 05 Mar 2025");
  EXPECT_EQ(signature_caption(2024, 12, 31), "Signed 31 Dec 2024");
  EXPECT_EQ(signature_caption(2026, 1, 1), "Signed 01 Jan 2026");
  EXPECT_TRUE(signature_caption_today().starts_with("Signed "));
}

TEST(SignaturePlace, TapBoxAndDraggedBox) {
  struct Case {
    float px, py, rx, ry;
    float w, h, aspect;
    PageRect box;
    const char* what;
  };
  // On a Letter page at the pad's aspect 3 a tap box is 0.3 wide and
  // 0.3 * 612 / 792 / 3 * 1.28 = 0.098909 high.
  const float h = 0.3f * 612 / 792 / 3 * 1.28f;
  const Case cases[] = {
      {0.5f, 0.5f, 0.52f, 0.7f, 612, 792, 3, {0.35f, 0.5f - h / 2, 0.65f, 0.5f + h / 2}, "a tap"},
      {0.05f, 0.01f, 0.05f, 0.01f, 612, 792, 3, {0.0f, 0.0f, 0.3f, h}, "a tap at the top left"},
      {0.98f, 0.99f, 0.97f, 0.99f, 612, 792, 3, {0.7f, 1 - h, 1.0f, 1.0f}, "a tap at the bottom right"},
      // A4 (595 x 842): 0.3 * 595 / 842 / 3 * 1.28 = 0.09045 high, left edge 0.7 near the right edge.
      {0.97f, 0.5f, 0.97f, 0.5f, 595, 842, 3, {0.7f, 0.5f - 0.045227f, 1.0f, 0.5f + 0.045227f}, "a tap on A4"},
      {0.5f, 0.5f, 0.5f, 0.5f, 792, 612, 2, {0.35f, 0.5f - 0.3f * 792 / 612 / 2 * 1.28f / 2, 0.65f,
                                             0.5f + 0.3f * 792 / 612 / 2 * 1.28f / 2}, "a tap on a wide page"},
      {0.2f, 0.3f, 0.6f, 0.45f, 612, 792, 3, {0.2f, 0.3f, 0.6f, 0.45f}, "a drag"},
      {0.6f, 0.45f, 0.2f, 0.3f, 612, 792, 3, {0.2f, 0.3f, 0.6f, 0.45f}, "a drag up and to the left"},
      {0.5f, 0.8f, 1.4f, 1.3f, 612, 792, 3, {0.5f, 0.8f, 1.0f, 1.0f}, "a drag past the page"},
  };
  for (const Case& c : cases) {
    const PageRect b = signature_place_box(c.px, c.py, c.rx, c.ry, c.w, c.h, c.aspect);
    EXPECT_NEAR(b.x0, c.box.x0, 1e-5) << c.what;
    EXPECT_NEAR(b.y0, c.box.y0, 1e-5) << c.what;
    EXPECT_NEAR(b.x1, c.box.x1, 1e-5) << c.what;
    EXPECT_NEAR(b.y1, c.box.y1, 1e-5) << c.what;
  }
}

class SignatureDialog : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.data_dir = dir_.path();
    st_.doc_open = true;
    st_.pdf_doc = 3;
    st_.pdf_pages.pages.assign(2, PdfPageSize{});
  }
  void draw() {
    frame([&] { pdftools_signature_page(app_, st_); });
  }
  void open() {
    st_.sign_open_request = true;
    draw();
    draw();
  }
  static bool dialog_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("Your signature");
    return w && w->Active;
  }
  // Where a drawn text's centre is, when it is drawn.
  bool find(const std::string& text, ImVec2& at) {
    rtl_find_text("=" + text);
    draw();
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
  // Presses at `from`, moves through `to` and releases there.
  void drag(ImVec2 from, const std::vector<ImVec2>& to) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(from.x, from.y);
    draw();
    io.AddMouseButtonEvent(0, true);
    draw();
    for (const ImVec2& p : to) {
      io.AddMousePosEvent(p.x, p.y);
      draw();
    }
    io.AddMouseButtonEvent(0, false);
    draw();
  }
  std::string file() const { return dir_.file("reader/signature.json"); }
};

TEST_F(SignatureDialog, EmptyPadSaysSignHereAndCantBePlaced) {
  open();
  ASSERT_TRUE(dialog_shown());
  EXPECT_TRUE(st_.sign_strokes.empty());  // no file yet
  EXPECT_TRUE(st_.sign_caption.starts_with("Signed "));
  ImVec2 hint;
  ASSERT_TRUE(find("sign here", hint));
  click_drawn_text("Put it on a page", [&] { draw(); }, 0, false);
  EXPECT_EQ(st_.marks.tool, 0);
  EXPECT_TRUE(dialog_shown());

  // A tap leaves no stroke; a drag makes one, and then it can be placed.
  drag(hint, {});
  EXPECT_TRUE(st_.sign_strokes.empty());
  drag(hint, {ImVec2(hint.x + 30, hint.y - 10), ImVec2(hint.x + 60, hint.y + 5)});
  ASSERT_EQ(st_.sign_strokes.size(), 1u);
  EXPECT_EQ(st_.sign_strokes[0].size(), 3u);
  ImVec2 unused;
  EXPECT_FALSE(find("sign here", unused));
  click_drawn_text("Put it on a page", [&] { draw(); }, 0, false);
  EXPECT_EQ(st_.marks.tool, 4);
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(read_file_raw(file()), signature_to_json(st_.sign_strokes));
}

TEST_F(SignatureDialog, OpeningEmptyLoadsTheFileAndRefillsTheCaption) {
  file_make_dir(dir_.file("reader"));
  write_file_raw(file(), R"({"strokes":[[[0.1,0.5],[0.4,0.6]],[[0.2,0.2]]]})");
  st_.sign_caption = "Ali Hassan";
  open();
  ASSERT_EQ(st_.sign_strokes.size(), 1u);
  EXPECT_EQ(st_.sign_caption, "Ali Hassan");  // a caption of the student's stays

  // "Clear", "Cancel" and opening again: the pad comes back from the file,
  // and an emptied caption gets the date again.
  click_drawn_text("Clear", [&] { draw(); }, 0, false);
  EXPECT_TRUE(st_.sign_strokes.empty());
  st_.sign_caption.clear();
  click_drawn_text("Cancel", [&] { draw(); }, 0, false);
  EXPECT_FALSE(dialog_shown());
  open();
  EXPECT_EQ(st_.sign_strokes.size(), 1u);
  EXPECT_TRUE(st_.sign_caption.starts_with("Signed "));

  // Strokes in memory are not replaced by the file.
  st_.sign_strokes = {{{0.0f, 0.0f}, {1.0f, 1.0f}}, {{0.5f, 0.0f}, {0.5f, 1.0f}}};
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  draw();
  EXPECT_FALSE(dialog_shown());
  open();
  EXPECT_EQ(st_.sign_strokes.size(), 2u);
}

// Escape while the pointer is still down on the pad: the stroke of one
// point it had begun goes, so the signature can't be placed without ink.
TEST_F(SignatureDialog, ClosingWhileDrawingLeavesNoSinglePoint) {
  open();
  ImVec2 hint;
  ASSERT_TRUE(find("sign here", hint));
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(hint.x, hint.y);
  draw();
  io.AddMouseButtonEvent(0, true);
  draw();
  ASSERT_TRUE(st_.sign_drawing);
  ASSERT_EQ(st_.sign_strokes.size(), 1u);
  io.AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  io.AddKeyEvent(ImGuiKey_Escape, false);
  draw();
  EXPECT_FALSE(dialog_shown());
  EXPECT_FALSE(st_.sign_drawing);
  EXPECT_TRUE(st_.sign_strokes.empty());
  io.AddMouseButtonEvent(0, false);
  draw();
}

TEST_F(SignatureDialog, PlacingSetsTheToolBackWithoutAPageOrStrokes) {
  st_.marks.tool = 4;
  st_.sign_strokes = {{{0.0f, 0.0f}, {1.0f, 1.0f}}};
  pdftools_signature_place(app_, st_, 5, 0.5f, 0.5f, 0.5f, 0.5f);  // no such page
  EXPECT_EQ(st_.marks.tool, 0);
  st_.marks.tool = 4;
  pdftools_signature_place(app_, st_, 1, 0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(st_.marks.tool, 0);
}

TEST_F(SignatureDialog, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  st_.sign_caption = "Ali";
  open();
  st_.sign_strokes = {{{0.0f, 0.0f}, {1.0f, 1.0f}}};
  draw();
  EXPECT_EQ(arabic_misses_except("Debug|Ali"), std::vector<std::string>{});
}

// The page view while the signature waits: a press and release on a page
// place it through the page tools' drag (the tool goes back to 0); a press
// beside the page doesn't.
TEST_F(SignatureDialog, ThePageViewPlacesItWithAPressOnAPage) {
  st_.library = std::make_shared<DocsLibrary>();
  st_.entry.id = "0123456789abcdef";
  st_.doc.name = "Essay.pdf";
  st_.saved_page = 0;
  st_.zoom_mode = 2;
  st_.zoom = 0.3f;  // a page narrower than the view
  st_.pdf_pages.pages.assign(1, PdfPageSize{});
  st_.sign_strokes = {{{0.0f, 0.0f}, {1.0f, 1.0f}}};
  st_.marks.tool = 4;
  auto reader = [&] { frame([&] { reader_draw(app_, st_); }, 900); };
  reader();
  rtl_find_text("=Drawing the page...");
  reader();
  ImVec2 on_page;
  ASSERT_TRUE(rtl_found_text(&on_page));
  rtl_find_text("");

  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(20, on_page.y);  // beside the page
  reader();
  io.AddMouseButtonEvent(0, true);
  reader();
  io.AddMouseButtonEvent(0, false);
  reader();
  EXPECT_EQ(st_.marks.tool, 4);
  EXPECT_FALSE(st_.marks.dragging);

  io.AddMousePosEvent(on_page.x, on_page.y);
  reader();
  io.AddMouseButtonEvent(0, true);
  reader();
  EXPECT_TRUE(st_.marks.dragging);
  EXPECT_EQ(st_.marks.drag_page, 0);
  EXPECT_EQ(st_.marks.tool, 4);
  io.AddMouseButtonEvent(0, false);
  reader();
  EXPECT_EQ(st_.marks.tool, 0);
  EXPECT_FALSE(st_.marks.dragging);
}

}  // namespace
