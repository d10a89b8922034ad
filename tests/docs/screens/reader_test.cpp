// The reader's frame and page view: page moves, zoom steps, the text of a
// range of pages, the remembered position, the page column's layout, and
// the reader drawn headless with and without page pictures.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/page_layout.h"
#include "docs/screens/reader.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "pdf/fake_engine.h"
#include "support/rtl_hooks_reset.h"
#include "support/screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

constexpr const char* kId = "0123456789abcdef";

DocPage text_page(const std::string& label, const std::string& text) {
  DocPage p;
  p.label = label;
  p.text = text;
  return p;
}

void set_text_pages(DocsScreenState& s, int n) {
  s.doc.pages.clear();
  for (int i = 0; i < n; ++i) s.doc.pages.push_back(text_page("Page " + std::to_string(i + 1), "Text"));
}

void set_pdf_pages(DocsScreenState& s, int n) {
  s.pdf_doc = 7;
  s.pdf_pages.pages.assign(static_cast<size_t>(n), PdfPageSize{612, 792});
}

TEST(ReaderState, GoToPageClampsToThePages) {
  struct Case {
    int pages;
    bool pdf;
    int target;
    int expected;
  };
  const Case cases[] = {
      {10, false, -1, 0},  // 0 typed in the page field
      {10, false, -7, 0},  {10, false, 3, 3}, {10, false, 9, 9}, {10, false, 10, 9}, {10, false, 500, 9},
      {0, false, 5, 0},    {0, false, -1, 0},
      // A PDF counts the engine's pages, not the text's.
      {12, true, 11, 11},  {12, true, 40, 11},
  };
  for (const Case& c : cases) {
    DocsScreenState s;
    set_text_pages(s, c.pdf ? 2 : c.pages);
    if (c.pdf) set_pdf_pages(s, c.pages);
    s.scroll_to_fraction = 0.5f;
    EXPECT_EQ(reader_go_to_page(s, c.target), c.expected) << c.pages << " pages, target " << c.target;
    EXPECT_EQ(s.page, c.expected);
    EXPECT_EQ(s.scroll_to_page, c.expected);
    EXPECT_EQ(s.scroll_to_fraction, 0);
  }
}

TEST(ReaderState, PageCountAndPicturesFollowTheEngineDocument) {
  DocsScreenState s;
  set_text_pages(s, 4);
  EXPECT_EQ(reader_page_count(s), 4);
  EXPECT_FALSE(reader_shows_page_pictures(s));
  set_pdf_pages(s, 30);
  EXPECT_EQ(reader_page_count(s), 30);
  EXPECT_TRUE(reader_shows_page_pictures(s));
  s.pdf_as_text = true;
  EXPECT_FALSE(reader_shows_page_pictures(s));
  EXPECT_EQ(reader_page_count(s), 30);
}

TEST(ReaderState, ZoomStepsFromTheFitModesAndTheLimits) {
  struct Case {
    int mode;
    float zoom;
    bool bigger;
    float expected;
    const char* label;
  };
  const Case cases[] = {
      {0, 1.0f, true, 1.2f, "120%"},       {0, 1.0f, false, 0.8333333f, "83%"},
      {1, 3.0f, true, 1.2f, "120%"},       {0, 4.0f, false, 0.8333333f, "83%"},  // not a step from the fit
      {2, 4.5f, true, 5.0f, "500%"},       {2, 0.3f, false, 0.25f, "25%"},
      {2, 1.0f, true, 1.2f, "120%"},       {2, 1.2f, false, 1.0f, "100%"},
  };
  for (const Case& c : cases) {
    DocsScreenState s;
    s.zoom_mode = c.mode;
    s.zoom = c.zoom;
    s.page = 6;
    c.bigger ? reader_zoom_in(s) : reader_zoom_out(s);
    EXPECT_FLOAT_EQ(s.zoom, c.expected) << c.mode << " " << c.zoom;
    EXPECT_EQ(s.zoom_mode, 2);
    EXPECT_EQ(s.scroll_to_page, 6);
    EXPECT_EQ(reader_zoom_label(s), c.label);
  }
  DocsScreenState s;
  EXPECT_EQ(reader_zoom_label(s), "Fit width");
  s.zoom_mode = 1;
  EXPECT_EQ(reader_zoom_label(s), "Whole page");
  s.zoom_mode = 2;
  s.zoom = 0.75f;
  EXPECT_EQ(reader_zoom_label(s), "75%");
}

TEST(ReaderState, PagesTextSkipsEmptyPagesAndJoinsSheetRows) {
  DocsScreenState s;
  DocPage sheet;
  sheet.label = "Sheet 1";
  sheet.rows = {{"Name", "Mark"}, {}, {"Ali", "17"}};
  s.doc.pages = {text_page("Page 1", "Alpha\n"), text_page("Page 2", " \n\t "), sheet, text_page("Page 4", ""),
                 text_page("Page 5", "Omega")};
  EXPECT_EQ(reader_pages_text(s, -3, 99),
            "[Page 1]\nAlpha\n\n\n[Sheet 1]\nName | Mark\n\nAli | 17\n\n\n[Page 5]\nOmega");
  EXPECT_EQ(reader_pages_text(s, 2, 2), "[Sheet 1]\nName | Mark\n\nAli | 17\n");
  EXPECT_EQ(reader_pages_text(s, 1, 1), "");
  EXPECT_EQ(reader_pages_text(s, 3, 3), "");
  EXPECT_EQ(reader_pages_text(s, 4, 2), "");
}

TEST(ReaderState, DocumentRefReadsTheFileAndCarriesThePassword) {
  DocsScreenState s;
  s.entry.path = std::string(VD_TEST_DIR) + "/reader_test.cpp";
  s.doc.name = "reader_test.cpp";
  s.pdf_password = "secret";
  PdfSource src = reader_document_ref(s);
  EXPECT_NE(src.bytes.find("DocumentRefReadsTheFile"), std::string::npos);
  EXPECT_EQ(src.password, "secret");
  EXPECT_EQ(src.name, "reader_test.cpp");
  s.entry.path = std::string(VD_TEST_DIR) + "/no such file.pdf";
  EXPECT_EQ(reader_document_ref(s).bytes, "");
}

// Paging through ten pages within two seconds writes the position at the
// first change and once more, with the last page, on the first frame more
// than two seconds after that write.
TEST(ReaderState, PositionIsRememberedAtMostEveryTwoSeconds) {
  App app;
  app.read_only = true;
  DocsScreenState s;
  s.library = std::make_shared<DocsLibrary>();  // no folder: nothing on disk
  LibraryEntry entry;
  entry.id = kId;
  entry.pages = 20;
  s.library->lib.entries.push_back(entry);
  s.entry = entry;
  s.doc_open = true;
  set_text_pages(s, 20);
  s.saved_page = 0;

  std::vector<std::pair<double, int>> writes;  // (time, page stored)
  double last_write = s.last_page_write;
  const double start = 100.0;
  for (int frame = 0; frame <= 300; ++frame) {
    app.app_time = start + frame / 60.0;
    if (frame % 12 == 0 && frame / 12 < 10) reader_go_to_page(s, s.page + 1);  // every 0.2 s
    reader_remember_page(app, s);
    if (s.last_page_write != last_write) {
      last_write = s.last_page_write;
      writes.emplace_back(last_write, s.library->lib.entries[0].last_page);
    }
  }
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_DOUBLE_EQ(writes[0].first, start);
  EXPECT_EQ(writes[0].second, 1);
  EXPECT_GT(writes[1].first, start + 2.0);
  EXPECT_LT(writes[1].first, start + 2.0 + 1.5 / 60);
  EXPECT_EQ(writes[1].second, 10);
  EXPECT_EQ(s.saved_page, 10);
}

// ---- page column layout (16-pixel font: a point is 4/3 px, an em 16 px)

PageLayoutView view_of(int mode, float avail, float visible = 800, float zoom = 1) {
  PageLayoutView v;
  v.zoom_mode = mode;
  v.zoom = zoom;
  v.font_size = 16;
  v.avail_width = avail;
  v.visible_height = visible;
  return v;
}

TEST(PageLayout, DisplayedSizesOfTheThreeModes) {
  struct Case {
    const char* what;
    PageLayoutView view;
    PdfPageSize page;
    float width;
  };
  const float natural = 612 * 16 / 12.0f;  // 816
  const Case cases[] = {
      {"fit width in a wide window stops at 1.6x", view_of(0, 4000), {612, 792}, 1.6f * natural},
      {"fit width fills a window narrower than that", view_of(0, 700), {612, 792}, 700},
      {"fit width is at least 20 em", view_of(0, 4000), {100, 100}, 320},
      {"fit width: 20 em only where the window has it", view_of(0, 250), {100, 100}, 250},
      {"a very narrow window still shows 6 em", view_of(0, 40), {612, 792}, 96},
      {"whole page fits the visible height", view_of(1, 4000, 800), {612, 792}, (800 - 14.4f) * 612 / 792},
      {"whole page within the width", view_of(1, 300, 800), {612, 792}, 300},
      {"zoom factor of the natural size", view_of(2, 100, 800, 1.5f), {612, 792}, 1.5f * natural},
      {"zoom at least 6 em", view_of(2, 1000, 800, 0.25f), {200, 200}, 96},
  };
  for (const Case& c : cases) {
    const PageBox box = page_layout_size(c.view, c.page);
    EXPECT_NEAR(box.width, c.width, 0.01f) << c.what;
    EXPECT_NEAR(box.height, c.page.height * c.width / c.page.width, 0.01f) << c.what;
  }
}

TEST(PageLayout, WholePageFillsTheViewAndTheNextStartsOneGapBelow) {
  PdfPageSizes pages;
  pages.pages.assign(3, PdfPageSize{612, 792});
  std::vector<PageBox> boxes;
  std::vector<float> tops;
  float widest = 0;
  page_layout_column(view_of(1, 4000, 800), pages, boxes, tops, widest);
  ASSERT_EQ(tops.size(), 4u);
  EXPECT_EQ(tops[0], 0);
  EXPECT_NEAR(boxes[0].height, 800 - 14.4f, 0.01f);
  EXPECT_NEAR(tops[1], 800, 0.01f);  // the page's height and one gap of 0.9 em
  EXPECT_NEAR(tops[3], 2400, 0.01f);
  EXPECT_NEAR(widest, boxes[0].width, 0.001f);

  // Fallback size for a page the record doesn't hold.
  EXPECT_EQ(page_layout_page(pages, 3).width, 612);
  EXPECT_EQ(page_layout_page(pages, -1).height, 792);
}

TEST(PageLayout, CurrentPageIsTheOneAt35PercentOfTheView) {
  const std::vector<float> tops = {0, 1000, 2000, 3000, 4000};
  struct Case {
    float scroll;
    int page;
  };
  const Case cases[] = {{0, 0}, {649, 0}, {650, 1}, {1649, 1}, {1650, 2}, {2650, 3}, {9000, 3}, {-50, 0}};
  for (const Case& c : cases) EXPECT_EQ(page_layout_current(tops, 4, c.scroll, 1000), c.page) << c.scroll;
  EXPECT_EQ(page_layout_current(tops, 0, 0, 1000), 0);
}

TEST(PageLayout, DrawnBandIsOneScreenAboveToTwoBelow) {
  std::vector<float> tops;
  for (int i = 0; i <= 20; ++i) tops.push_back(i * 1000.0f);
  struct Case {
    float scroll;
    int first, end;
  };
  const Case cases[] = {
      {0, 0, 3},         // pages 0..2 start at or above 2 screens down
      {5000, 4, 8},      // page 4 reaches into the screen above
      {5500, 4, 8},
      {18500, 17, 20},   // the last page ends the band
  };
  for (const Case& c : cases) {
    int32_t first = -1, end = -1;
    page_layout_band(tops, 20, c.scroll, 1000, first, end);
    EXPECT_EQ(first, c.first) << c.scroll;
    EXPECT_EQ(end, c.end) << c.scroll;
  }
}

TEST(PageLayout, WheelPinchAndPictureWidths) {
  EXPECT_FLOAT_EQ(page_layout_wheel_zoom(0, 3.0f, 1), 1.1f);  // from 100 %, not the fitted size
  EXPECT_FLOAT_EQ(page_layout_wheel_zoom(1, 0.4f, -2), 0.9090909f);
  EXPECT_FLOAT_EQ(page_layout_wheel_zoom(2, 2.0f, 0.5f), 2.2f);
  EXPECT_FLOAT_EQ(page_layout_wheel_zoom(2, 4.8f, 1), 5.0f);
  EXPECT_FLOAT_EQ(page_layout_wheel_zoom(2, 0.26f, -1), 0.25f);

  EXPECT_FLOAT_EQ(page_layout_effective_zoom(0, 3.0f, 1632, {612, 792}, 16), 2.0f);
  EXPECT_FLOAT_EQ(page_layout_effective_zoom(1, 3.0f, 0, {612, 792}, 16), 1.0f);
  EXPECT_FLOAT_EQ(page_layout_effective_zoom(2, 3.0f, 1632, {612, 792}, 16), 3.0f);

  // 100 % to 300 %: the point 50 px into the window stays under the fingers.
  EXPECT_FLOAT_EQ(page_layout_pinch_scroll(1, 3, 100, 50), 400);
  EXPECT_FLOAT_EQ(page_layout_pinch_scroll(3, 1, 10, 50), 0);

  EXPECT_EQ(page_layout_picture_width(640.3f, 2, 1), 1281);
  EXPECT_EQ(page_layout_picture_width(640.3f, 0, 1), 640);
  EXPECT_EQ(page_layout_picture_width(640, 1, 0.5f), 320);  // a running pinch stretches the old picture

  EXPECT_FLOAT_EQ(drawing_layout_scale(100, 50, 800, 16, 1), 8);  // fits the width
  EXPECT_FLOAT_EQ(drawing_layout_scale(100, 100, 800, 16, 1), 4.48f);  // at most 28 em tall
  EXPECT_FLOAT_EQ(drawing_layout_scale(100, 50, 800, 16, 2), 16);
  EXPECT_EQ(drawing_layout_scale(0, 50, 800, 16, 1), 0);
}

// ---- the reader drawn headless

std::vector<std::string> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

class ReaderGui : public Gui {
 protected:
  App app_;
  DocsScreenState s_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.app_time = 50;
    s_.library = std::make_shared<DocsLibrary>();
    s_.entry.id = kId;
    s_.entry.name = "Lecture 3.pdf";
    s_.library->lib.entries.push_back(s_.entry);
    s_.doc.name = "Lecture 3.pdf";
    s_.doc_open = true;
    s_.saved_page = 0;
  }
  void TearDown() override {
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    ui_set_narrow(false);
    Gui::TearDown();
  }
  void draw() {
    frame([&] { reader_draw(app_, s_); });
  }
  void press(ImGuiKey key, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    draw();
    io.AddKeyEvent(key, false);
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    draw();
  }
  // Drawn whole, or after an icon glyph and its two blanks.
  bool drawn(const std::string& text) const {
    return std::any_of(g_drawn.begin(), g_drawn.end(), [&](const std::string& d) {
      return d == text || (d.size() == text.size() + 5 && d.ends_with("  " + text));
    });
  }
  void capture() {
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    g_drawn.clear();
  }
};

TEST_F(ReaderGui, ArrowsTurnPagesOnlyInTheTextView) {
  set_text_pages(s_, 5);
  draw();
  struct Step {
    ImGuiKey key;
    bool ctrl;
    int page;
  };
  const Step text_steps[] = {{ImGuiKey_PageDown, false, 1}, {ImGuiKey_RightArrow, false, 2},
                             {ImGuiKey_LeftArrow, false, 1}, {ImGuiKey_PageUp, false, 0},
                             {ImGuiKey_PageUp, false, 0},    {ImGuiKey_End, true, 4},
                             {ImGuiKey_RightArrow, false, 4}, {ImGuiKey_Home, true, 0}};
  for (const Step& st : text_steps) {
    press(st.key, st.ctrl);
    EXPECT_EQ(s_.page, st.page) << ImGui::GetKeyName(st.key);
  }

  set_pdf_pages(s_, 5);
  draw();
  const Step picture_steps[] = {{ImGuiKey_PageDown, false, 1}, {ImGuiKey_RightArrow, false, 1},
                                {ImGuiKey_PageDown, false, 2}, {ImGuiKey_LeftArrow, false, 2},
                                {ImGuiKey_PageUp, false, 1}};
  for (const Step& st : picture_steps) {
    press(st.key, st.ctrl);
    EXPECT_EQ(s_.page, st.page) << "pictures, " << ImGui::GetKeyName(st.key);
  }
}

// What is typed into the page field counts on Enter: 0 or less goes to the
// first page, a number past the end to the last.
TEST_F(ReaderGui, PageFieldGoesToTheTypedPageOnEnter) {
  rtl_install_hooks();
  set_text_pages(s_, 5);
  rtl_find_text("=/ 5");
  draw();
  ImVec2 count;
  ASSERT_TRUE(rtl_found_text(&count));
  const float half = ImGui::CalcTextSize("/ 5").x / 2;
  const ImVec2 field(count.x - half - 4 - ui_em(1.6f), count.y);
  ImGuiIO& io = ImGui::GetIO();
  struct Case {
    const char* typed;
    int page;
  };
  const Case cases[] = {{"3", 2}, {"0", 0}, {"-4", 0}, {"9", 4}, {"99999999999", 4}, {"2", 1}};
  for (const Case& c : cases) {
    const int was = s_.page;
    click(field, [&] { reader_draw(app_, s_); });
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
    draw();
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    draw();
    io.AddInputCharactersUTF8(c.typed);
    draw();
    draw();
    EXPECT_EQ(s_.page, was) << c.typed << ": nothing moves before Enter";
    press(ImGuiKey_Enter);
    EXPECT_EQ(s_.page, c.page) << c.typed;
  }
}

TEST_F(ReaderGui, CtrlKeysZoomAndFocusTheSearch) {
  set_pdf_pages(s_, 3);
  draw();
  press(ImGuiKey_Equal, true);
  EXPECT_EQ(reader_zoom_label(s_), "120%");
  press(ImGuiKey_KeypadSubtract, true);
  press(ImGuiKey_Minus, true);
  EXPECT_EQ(reader_zoom_label(s_), "83%");
  press(ImGuiKey_F, true);
  EXPECT_EQ(s_.panel, 0);
  ui_set_narrow(true);
  press(ImGuiKey_F, true);
  EXPECT_EQ(s_.panel, 3);
  // The results panel's own field takes the focus.
  draw();
  EXPECT_FALSE(s_.focus_search);
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);
}

// Without the engine no picture arrives: the pages stay white with their
// line, and only the current page of several carries its number.
TEST_F(ReaderGui, PagesWithoutPicturesAndTheirLabels) {
  capture();
  set_pdf_pages(s_, 3);
  for (int i = 0; i < 3; ++i) draw();
  EXPECT_TRUE(drawn("Drawing the page..."));
  EXPECT_TRUE(drawn("1 / 3"));
  EXPECT_FALSE(drawn("2 / 3"));
  EXPECT_EQ(s_.page, 0);
  EXPECT_GT(s_.shown_page_width, 0);

  g_drawn.clear();
  set_pdf_pages(s_, 1);
  draw();
  EXPECT_TRUE(drawn("Drawing the page..."));
  EXPECT_FALSE(drawn("1 / 1"));

  g_drawn.clear();
  set_pdf_pages(s_, 0);
  draw();
  EXPECT_TRUE(drawn("No pages"));
}

TEST_F(ReaderGui, SearchSummaryCountsMatchesAndPages) {
  capture();
  set_pdf_pages(s_, 4);
  s_.search_input = s_.search_query = "cell";
  s_.search_words = {"cell"};
  SearchHit a, b;
  a.page = 0;
  a.spans = {{0, 4}, {10, 4}};
  b.page = 2;
  b.spans = {{5, 4}};
  s_.search_hits = {a, b};
  s_.search_current = 1;
  draw();
  EXPECT_TRUE(drawn("3 matches on 2 pages  -  2 of 2"));
  s_.search_hits = {b};
  s_.search_current = 0;
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("1 match on 1 page  -  1 of 1"));
  s_.search_hits.clear();
  s_.search_suggestion = "cells";
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("No matches for \"cell\".  Did you mean:"));
}

// The "Search results" panel: the hint, the library's message, "Did you
// mean", and one row per hit titled by its page's label ("Page N" past the
// page list) over its snippet without the match marks; a row selects its hit,
// and in the narrow layout closes the panel.
TEST_F(ReaderGui, SearchResultsPanel) {
  capture();
  for (int i = 0; i < 8; ++i) {
    DocPage page;
    page.label = "Slide " + std::to_string(i + 1);
    page.text = "text";
    s_.doc.pages.push_back(page);
  }
  s_.panel = 3;
  draw();
  EXPECT_TRUE(drawn("SEARCH RESULTS"));
  EXPECT_TRUE(drawn("Words, \"a phrase\", prefix*, ~typo or re:regex. Arabic spelling variants are found too."));

  s_.search_query = "re:(";
  s_.search_error = "That regular expression isn't valid.";
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("That regular expression isn't valid."));
  EXPECT_FALSE(drawn("No matches."));

  s_.search_error.clear();
  s_.search_query = "hert";
  s_.search_suggestion = "heart";
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("No matches."));
  EXPECT_TRUE(drawn("Did you mean"));
  click_drawn_text("heart", [&] { draw(); });
  EXPECT_EQ(s_.search_input, "heart");
  EXPECT_EQ(s_.search_query, "heart");

  SearchHit a, b;
  a.page = 2;
  a.snippet = "the \x01heart\x02 pumps";
  b.page = 11;
  b.snippet = "late \x01heart\x02";
  s_.search_query = "heart";
  s_.search_hits = {a, b};
  s_.search_current = 0;
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("Slide 3"));
  EXPECT_TRUE(drawn("the heart pumps"));
  EXPECT_TRUE(drawn("Page 12"));
  click_drawn_text("late heart", [&] { draw(); });
  EXPECT_EQ(s_.search_current, 1);
  EXPECT_EQ(s_.panel, 3);

  ui_set_narrow(true);
  click_drawn_text("the heart pumps", [&] { draw(); });
  EXPECT_EQ(s_.search_current, 0);
  EXPECT_EQ(s_.page, 2);
  EXPECT_EQ(s_.panel, 0);
}

TEST_F(ReaderGui, UnreadableDocumentShowsOnlyItsBlock) {
  capture();
  s_.doc.error = "The file is empty.";
  draw();
  EXPECT_TRUE(drawn("This document can't be shown"));
  EXPECT_TRUE(drawn("The file is empty."));
}

TEST_F(ReaderGui, NarrowPanelHidesThePagesUntilClosed) {
  capture();
  ui_set_narrow(true);
  set_pdf_pages(s_, 3);
  s_.panel = 2;
  draw();
  draw();
  EXPECT_FALSE(drawn("Drawing the page..."));
  EXPECT_TRUE(drawn("Close"));
  s_.panel = 0;
  g_drawn.clear();
  draw();
  EXPECT_TRUE(drawn("Drawing the page..."));
}

// A DXF drawing (y up) is shown the right way up, an SVG one unflipped; an
// empty box draws nothing and takes no space.
TEST_F(ReaderGui, DrawingViewFollowsTheDrawingsAxis) {
  const ImU32 ink = IM_COL32(30, 40, 60, 255);
  for (bool y_up : {true, false}) {
    s_.drawing = std::make_unique<Drawing>();
    s_.drawing->max_x = 100;
    s_.drawing->max_y = 50;
    s_.drawing->y_up = y_up;
    s_.drawing->polylines = {{{0, 0}, {100, 0}}, {{5, 5}}};
    float top = 0, bottom = 0, avail = 0;
    frame([&] {
      top = ImGui::GetCursorScreenPos().y;
      avail = ImGui::GetContentRegionAvail().x;
      reader_drawing_view(app_, s_);
      bottom = ImGui::GetCursorScreenPos().y;
    });
    const Extent line = extent_of(ink);
    ASSERT_GT(line.count, 0);
    const float height = line.width() / 2;  // the drawing is 100 x 50
    EXPECT_NEAR(line.width(), avail, 1.5f) << "fits the window's width";
    if (y_up)
      EXPECT_NEAR(line.y0, top + height, 2) << "the line at y 0 is at the bottom";
    else
      EXPECT_NEAR(line.y1, top, 2) << "the line at y 0 is at the top";
    EXPECT_GT(bottom - top, height - 1);
  }
  s_.drawing->max_y = 0;
  float advance = -1;
  frame([&] {
    const float at = ImGui::GetCursorPosY();
    reader_drawing_view(app_, s_);
    advance = ImGui::GetCursorPosY() - at;
  });
  EXPECT_EQ(advance, 0);
  EXPECT_EQ(extent_of(ink).count, 0);
}

// A drawing's words are its own: in Arabic they are drawn as they are, even
// one that is also a text of the program's.
TEST_F(ReaderGui, DrawingWordsAreNeverTranslated) {
  s_.drawing = std::make_unique<Drawing>();
  s_.drawing->max_x = 100;
  s_.drawing->max_y = 50;
  s_.drawing->polylines = {{{0, 0}, {100, 50}}};
  s_.drawing->texts = {{"Nucleus", {10, 10}}, {"Open", {50, 30}}};
  capture();
  tr_set_language("ar");
  tr_watch_misses(true);
  frame([&] { reader_drawing_view(app_, s_); });
  frame([&] { reader_drawing_view(app_, s_); });
  EXPECT_EQ(tr_misses_except({"Debug"}), std::vector<std::string>{});
  EXPECT_TRUE(drawn("Nucleus"));
  EXPECT_TRUE(drawn("Open"));
  EXPECT_NE(tr_string("Open"), "Open");  // which the program's own button shows translated
  tr_set_language("en");
}

// The "More" menu's items set what they ask for; "Show as text" turns the
// pictures off at the same page.
TEST_F(ReaderGui, MoreMenuItemsSetTheirRequests) {
  rtl_install_hooks();
  set_pdf_pages(s_, 4);
  reader_go_to_page(s_, 2);
  auto choose = [&](const char* item) {
    frame([&] {
      ImGui::OpenPopup("more");
      reader_draw(app_, s_);
    });
    rtl_find_text(std::string("=") + item);
    draw();
    ImVec2 at;
    ASSERT_TRUE(rtl_found_text(&at)) << item;
    click(at, [&] { reader_draw(app_, s_); });
  };
  // The chosen-pages dialog takes the request in the same frame; Escape closes it.
  auto escape = [&] {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    draw();
  };
  choose("Ask the AI about this page...");
  EXPECT_FALSE(s_.pick_pages_requested);
  EXPECT_EQ(s_.pick_pages_mode, 3);
  escape();
  choose("Save pages to Materials...");
  EXPECT_EQ(s_.pick_pages_mode, 4);
  escape();
  s_.scroll_to_page = -1;
  choose("Show as text");
  EXPECT_TRUE(s_.pdf_as_text);
  EXPECT_FALSE(reader_shows_page_pictures(s_));
  EXPECT_EQ(s_.page, 2);

  ui_set_narrow(true);
  s_.pdf_as_text = false;  // zoom applies to pictures only
  choose("Whole page");
  EXPECT_EQ(s_.zoom_mode, 1);
  choose("About this document");
  // The dialog took the request in the same frame and made its rows.
  EXPECT_FALSE(s_.about_requested);
  EXPECT_FALSE(s_.about_rows.empty());
}

// Every text the reader draws has its Arabic entry: the wide and the narrow
// top bar with the "More" menu, the search summary and the page view.
TEST_F(ReaderGui, EveryTextHasAnArabicEntry) {
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  set_pdf_pages(s_, 3);
  s_.search_input = s_.search_query = "cell";
  SearchHit hit;
  hit.spans = {{0, 4}};
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    for (int hits = 0; hits < 3; ++hits) {
      s_.search_hits.assign(static_cast<size_t>(hits), hit);
      s_.search_current = hits > 0 ? 0 : -1;
      s_.search_suggestion = hits == 0 ? "cells" : "";
      for (int i = 0; i < 2; ++i) {
        frame([&] {
          ImGui::OpenPopup("more");
          reader_draw(app_, s_);
        });
      }
    }
    s_.panel = 2;
    draw();
    // The results panel: its hint, no matches with a suggestion, and rows.
    s_.panel = 3;
    s_.search_query.clear();
    draw();
    s_.search_query = "cell";
    for (int hits = 0; hits < 2; ++hits) {
      s_.search_hits.assign(static_cast<size_t>(hits), hit);
      s_.search_suggestion = hits == 0 ? "cells" : "";
      draw();
    }
    s_.panel = 0;
  }
  set_pdf_pages(s_, 0);
  draw();
  s_.pdf_doc = 0;
  s_.doc.error = "x";
  draw();
  // The student's own texts, and the UI library's hidden fallback window.
  const std::vector<std::string> kept = {"Lecture 3.pdf", "cell", "cells", "x", "Debug"};
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});

  // Tooltips and texts drawn only on hover or in the zoom list.
  for (const char* text : {"Back to your documents", "Previous page (PgUp)", "Previous page", "Next page (PgDn)",
                           "Next page", "Go to page", "Smaller (Ctrl -)", "Smaller", "Bigger (Ctrl +)", "Bigger",
                           "Fit width", "Whole page", "Contents", "Pages", "Highlights and notes",
                           "About this document", "Search", "More"}) {
    EXPECT_NE(tr_string(text), text) << text;
  }
}

// The "pages" area's own draw list.
ImDrawList* pages_draw_list() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find("/pages_") != std::string_view::npos) return w->DrawList;
  return nullptr;
}

// Pictures come from the engine's worker through the frame step; the
// current search's words are painted on the pages with hits only, orange on
// the selected hit's page and yellow on the others.
TEST_F(ReaderGui, PicturesAndSearchMarksFromTheEngine) {
  FakeProgramEngine fake;
  PdfEngine& engine = fake.engine;
  FakeTextures& textures = fake.textures;
  ASSERT_TRUE(pdf_engine_available(engine)) << pdf_engine_status(engine);
  const std::string pdf =
      "%FAKEPDF\n"
      "page 612 300\ntext 72 200 6 10 cell wall\n"
      "page 612 300\ntext 72 100 6 10 a cell\n"
      "page 612 300\ntext 72 200 6 10 cell again\n";
  s_.pdf_doc = pdf_open(engine, pdf, "", nullptr, nullptr, &s_.pdf_pages);
  ASSERT_NE(s_.pdf_doc, 0);
  ASSERT_EQ(reader_page_count(s_), 3);
  s_.zoom_mode = 2;
  s_.zoom = 0.3f;  // every page on view
  s_.search_input = s_.search_query = "cell";
  s_.search_words = {"cell"};
  SearchHit first, second;  // page 2 holds the word but no hit of this search
  first.page = 0;
  first.spans = {{0, 4}};
  second.page = 1;
  second.spans = {{2, 4}};
  s_.search_hits = {first, second};
  s_.search_current = 1;

  capture();
  const ImU32 orange = IM_COL32(255, 170, 0, 110), yellow = IM_COL32(255, 230, 0, 90);
  auto settled = [&] {
    pdf_pump(engine);
    g_drawn.clear();
    draw();
    ImDrawList* dl = pages_draw_list();
    return dl && !drawn("Drawing the page...") && extent_of(orange, dl).count > 0 && extent_of(yellow, dl).count > 0;
  };
  const bool ok = wait_for(settled);
  ImDrawList* dl0 = pages_draw_list();
  ASSERT_TRUE(ok) << (dl0 != nullptr) << " drawing:" << drawn("Drawing the page...") << " made:" << textures.made
                  << " orange:" << (dl0 ? extent_of(orange, dl0).count : -1)
                  << " yellow:" << (dl0 ? extent_of(yellow, dl0).count : -1) << " rects:" << engine.text_rects.size();
  EXPECT_EQ(textures.made, 3);

  ImDrawList* dl = pages_draw_list();
  int pictures = 0;
  for (const ImDrawCmd& cmd : dl->CmdBuffer)
    if (cmd.ElemCount > 0 && cmd.TexRef.GetTexID() >= 1 && cmd.TexRef.GetTexID() <= 3) ++pictures;
  EXPECT_EQ(pictures, 3);
  // Page 0's word (yellow) lies above page 1's (orange); page 2 is not asked.
  const Extent y = extent_of(yellow, dl), o = extent_of(orange, dl);
  EXPECT_LT(y.y1, o.y0);
  EXPECT_LT(y.width(), 60);
  EXPECT_EQ(engine.text_rects.size(), 2u);

  pdf_close(engine, s_.pdf_doc);
  s_.pdf_doc = 0;
}

}  // namespace
