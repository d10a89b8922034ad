// The reader's "Contents" and "Pages" panels and "About this document": the
// current entry, indents, fonts and the outline filter, the pages panel's
// cells and first lines, the dialog's rows, and the panels drawn headless
// inside the reader (clicks that move it, thumbnails from the engine, the
// one-time scroll, every text's Arabic entry).
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docs/screens/docs_state.h"
#include "docs/screens/reader.h"
#include "docs/screens/reader_panels_model.h"
#include "pdf/fake_engine.h"
#include "support/screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

TocEntry toc_entry(int level, const std::string& title, int page, int at) {
  TocEntry e;
  e.level = level;
  e.title = title;
  e.page = page;
  e.at = at;
  return e;
}

DocPage text_page(const std::string& label, const std::string& text) {
  DocPage p;
  p.label = label;
  p.text = text;
  return p;
}

// A code file's outline: class Parser at line 12, def parse at 40, one more
// on the second page.
std::vector<TocEntry> parser_outline() {
  return {toc_entry(1, "class Parser", 0, 12), toc_entry(2, "def parse", 0, 40), toc_entry(1, "def later", 1, 70)};
}

std::vector<TocEntry> chapters() {
  return {toc_entry(1, "Intro", 3, 0), toc_entry(2, "Cells", 5, 0), toc_entry(2, "Tissues", 5, 0),
          toc_entry(1, "Organs", 9, 0)};
}

TEST(ReaderPanelsModel, CurrentEntryOfChaptersAndOutlines) {
  struct Case {
    const char* name;
    std::vector<TocEntry> toc;
    int page;
    int expected;
  };
  const Case cases[] = {
      {"page 0 of code: middle line 31 is in class Parser", parser_outline(), 0, 0},
      {"page 1 of code: middle line 91 is past line 70", parser_outline(), 1, 2},
      {"first chapter on page 3, reader on page 1: none", chapters(), 1, -1},
      {"a chapter starting on the page itself", chapters(), 3, 0},
      {"two chapters on one page: the last one", chapters(), 7, 2},
      {"past the last chapter", chapters(), 400, 3},
      {"no contents", {}, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(contents_current(c.toc, c.page), c.expected) << c.name;
  EXPECT_TRUE(contents_is_outline(parser_outline()));
  EXPECT_FALSE(contents_is_outline(chapters()));
  EXPECT_FALSE(contents_is_outline({}));
}

TEST(ReaderPanelsModel, IndentsAndSemiboldRows) {
  struct Level {
    int level, steps;
    bool semibold;
  };
  for (const Level& l : {Level{9, 5, false}, Level{6, 5, false}, Level{2, 1, false}, Level{1, 0, true},
                         Level{0, 0, true}, Level{-3, 0, true}}) {
    EXPECT_EQ(contents_indent_steps(l.level), l.steps) << l.level;
    EXPECT_EQ(contents_chapter_semibold(l.level), l.semibold) << l.level;
  }
  struct Title {
    const char* title;
    bool semibold;
  };
  for (const Title& t : {Title{"class Parser", true}, Title{"def parse", false}, Title{"struct Token", true},
                         Title{"namespace io", true}, Title{"interface Shape", true}, Title{"enum Color", true},
                         Title{"module Main", true}, Title{"impl Reader", true}, Title{"Class Parser", false},
                         Title{"classify", false}, Title{" class Parser", false}}) {
    EXPECT_EQ(outline_title_semibold(t.title), t.semibold) << t.title;
  }
}

TEST(ReaderPanelsModel, OutlineFilterComparesInLowerCase) {
  EXPECT_EQ(outline_filter_key("  PARSE \t"), "parse");
  const std::vector<TocEntry> toc = parser_outline();
  struct Case {
    const char* typed;
    std::vector<int32_t> rows;
  };
  for (const Case& c : {Case{"PARSE", {0, 1}}, Case{"", {0, 1, 2}}, Case{"  ", {0, 1, 2}}, Case{"LATER", {2}},
                        Case{"lexer", {}}}) {
    std::vector<int32_t> rows = {99};
    outline_shown_rows(toc, outline_filter_key(c.typed), rows);
    EXPECT_EQ(rows, c.rows) << c.typed;
  }
}

TEST(ReaderPanelsModel, PagesPanelCells) {
  struct Case {
    bool pictures, narrow;
    int columns;
    float width, height;
  };
  // 300 wide, 8 apart, a 16-pixel font.
  for (const Case& c : {Case{true, true, 3, 284.0f / 3, 1.32f * 284.0f / 3 + 22}, Case{true, false, 1, 300, 1.32f * 300 + 22},
                        Case{false, true, 1, 300, 42}, Case{false, false, 1, 300, 42}}) {
    const PagesGrid g = pages_panel_grid(c.pictures, c.narrow, 300, 8, 16);
    EXPECT_EQ(g.columns, c.columns) << c.pictures << c.narrow;
    EXPECT_FLOAT_EQ(g.cell_width, c.width);
    EXPECT_FLOAT_EQ(g.cell_height, c.height);
  }

  struct Box {
    const char* name;
    PdfPageSize page;
    float width, height;
  };
  // A 200-wide cell: at most 188 wide and 258 high.
  for (const Box& b : {Box{"a letter page is as wide as it can be", {612, 792}, 188, 188 * 792 / 612.0f},
                       Box{"a landscape page too", {792, 612}, 188, 188 * 612 / 792.0f},
                       Box{"a tall page is held to the height", {612, 1500}, 258 * 612 / 1500.0f, 258},
                       Box{"no size: the engine's fallback", {0, 0}, 188, 188 * 792 / 612.0f}}) {
    const PageBox box = pages_thumbnail_box(200, b.page);
    EXPECT_FLOAT_EQ(box.width, b.width) << b.name;
    EXPECT_FLOAT_EQ(box.height, b.height) << b.name;
  }

  EXPECT_EQ(pages_thumbnail_box(10, {612, 792}).width, 0);  // too narrow for a picture

  PagesGrid one{1, 300, 42};
  EXPECT_FLOAT_EQ(pages_panel_scroll(one, 10, 4, 16), 46 * 10 - 64);
  PagesGrid three{3, 90, 140};
  EXPECT_FLOAT_EQ(pages_panel_scroll(three, 10, 4, 16), 144 * 3 - 64);  // page 10 is in row 3
  EXPECT_LT(pages_panel_scroll(three, 0, 4, 16), 0);                   // the view clamps it to the top
}

TEST(ReaderPanelsModel, FirstLineOfAPage) {
  struct Case {
    const char* text;
    const char* line;
  };
  for (const Case& c : {Case{"\t\n\r  Cell biology\nThe cell is", "Cell biology"}, Case{"one line", "one line"},
                        Case{"", ""}, Case{" \n\t\r\n", ""}, Case{"  indented  \n", "indented  "}}) {
    EXPECT_EQ(page_first_line(c.text), c.line) << c.text;
  }
}

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<AboutRow>& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const AboutRow& r : rows) out.emplace_back(r.key, r.value);
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ReaderPanelsModel, AboutRowsInOrderWithSizesAndKeys) {
  DocsScreenState s;
  s.doc.kind = "Word";
  s.doc.pages = {text_page("Page 1", "The cell wall"), text_page("Page 2", "is thick.")};
  s.doc.info = json{{"size", 1048575},        {"author", "Ada\tLovelace"}, {"pages", 40},
                    {"words", 9000},          {"encrypted", true},         {"ratio", 1.5},
                    {"title", std::string(400, 'x')}};
  const std::vector<AboutRow> rows = reader_about_rows(s);
  EXPECT_EQ(pairs(rows), (Pairs{{"Kind", "Word"},
                                {"Pages", "2"},
                                {"Words", "5"},
                                {"Author", "Ada Lovelace"},
                                {"Encrypted", "true"},
                                {"Ratio", "1.5"},
                                {"Size", "1024 KB"},
                                {"Title", std::string(300, 'x') + "..."},
                                {"Shown as", "Text pages"}}));
  // The file's own facts are never translated; the program's words are.
  for (const AboutRow& r : rows) EXPECT_EQ(r.own, r.key == "Author" || r.key == "Encrypted" || r.key == "Ratio" || r.key == "Title") << r.key;

  struct Size {
    json value;
    const char* shown;
  };
  for (const Size& z : {Size{1048576, "1.0 MB"}, Size{1023, "1 KB"}, Size{0, "0 KB"}, Size{5500000, "5.2 MB"},
                        Size{"big", "big"}, Size{2.5, "2.5"}}) {
    s.doc.info = json{{"size", z.value}};
    EXPECT_EQ(reader_about_rows(s)[3].value, z.shown) << z.value.dump();
  }
}

TEST(ReaderPanelsModel, AboutKindOfCodeAndHowPagesAreShown) {
  DocsScreenState s;
  s.doc.kind = "Code";
  s.doc.language = "python";
  EXPECT_EQ(reader_about_rows(s).front().value, "Code (python)");

  DocsScreenState word;
  word.doc.kind = "Word";
  EXPECT_EQ(about_shown_as(word), "Text pages");
  DocsScreenState pdf;
  pdf.pdf_doc = 4;
  pdf.pdf_pages.pages.resize(12);
  EXPECT_EQ(about_shown_as(pdf), "Pages as they look (MuPDF)");
  EXPECT_EQ(pairs(reader_about_rows(pdf))[1], (std::pair<std::string, std::string>{"Pages", "12"}));
  pdf.pdf_as_text = true;
  EXPECT_EQ(about_shown_as(pdf), "Text");
}

// ---- drawn inside the reader

constexpr const char* kId = "0123456789abcdef";

class ReaderPanelsGui : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.app_time = 50;
    st_.library = std::make_shared<DocsLibrary>();
    st_.entry.id = kId;
    st_.entry.name = "parser.py";
    st_.entry.path = "/home/student/parser.py";
    st_.library->lib.entries.push_back(st_.entry);
    st_.doc.name = "parser.py";
    st_.doc_open = true;
    st_.saved_page = 0;
  }
  void show() {
    frame([&] {
      rtl_capture_frame_begin();
      reader_draw(app_, st_);
    });
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  void code_file() {
    st_.doc.kind = "Code";
    st_.doc.language = "python";
    st_.doc.pages = {text_page("Lines 1-60", "import re\n"), text_page("Lines 61-120", "x = 1\n")};
    st_.doc.pages[0].code = st_.doc.pages[1].code = true;
    st_.doc.pages[1].first_line = 61;
    st_.doc.toc = parser_outline();
  }
  // The side panel's child window.
  static ImGuiWindow* panel_window() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find("/panel_") != std::string_view::npos) return w;
    return nullptr;
  }
};

// A row of the outline goes to its page and marks its line for 2.5 s; in the
// narrow layout it also closes the panel. The filter's misses and a document
// without contents have their messages; a chapter row tells its page.
TEST_F(ReaderPanelsGui, ContentsRowsMoveTheReader) {
  code_file();
  st_.panel = 1;
  show();
  EXPECT_TRUE(shown("CONTENTS"));
  EXPECT_TRUE(shown("12"));  // the line numbers beside the rows
  click("def later");
  EXPECT_EQ(st_.page, 1);
  EXPECT_EQ(st_.flash_line, 70);
  EXPECT_DOUBLE_EQ(st_.flash_until, 52.5);
  EXPECT_EQ(st_.panel, 1);

  st_.outline_filter = " LEXER";
  show();
  EXPECT_TRUE(shown("Nothing called that."));
  st_.outline_filter = "PARSE";
  show();
  EXPECT_TRUE(shown("class Parser"));
  EXPECT_TRUE(shown("def parse"));
  EXPECT_FALSE(shown("def later"));

  ui_set_narrow(true);
  click("class Parser");
  EXPECT_EQ(st_.page, 0);
  EXPECT_EQ(st_.flash_line, 12);
  EXPECT_EQ(st_.panel, 0);
  ui_set_narrow(false);

  st_.doc.toc = chapters();
  st_.doc.pages.resize(12);
  st_.panel = 1;
  hover_drawn_text("Cells", [&] { show(); });
  EXPECT_TRUE(shown("Page 6"));
  click("Organs");
  EXPECT_EQ(st_.page, 9);

  st_.doc.toc.clear();
  show();
  EXPECT_TRUE(shown("This document has no contents. Pages lists every page."));
}

// With page pictures in the narrow layout: three thumbnails to a row, each
// asked of the engine at its box's width and drawn once it is ready; a click
// on one moves the reader and closes the panel.
TEST_F(ReaderPanelsGui, PageThumbnailsFromTheEngine) {
  FakeProgramEngine fake;
  PdfEngine& engine = fake.engine;
  FakeTextures& textures = fake.textures;
  ASSERT_TRUE(pdf_engine_available(engine)) << pdf_engine_status(engine);
  st_.pdf_doc = pdf_open(engine, "%FAKEPDF\npage 612 792\npage 612 792\npage 612 792\n", "", nullptr, nullptr,
                         &st_.pdf_pages);
  ASSERT_NE(st_.pdf_doc, 0);
  ui_set_narrow(true);
  st_.panel = 2;
  show();
  // (The page field shows "1": the second and third numbers tell the row.)
  ImVec2 two, three;
  rtl_find_text("=2");
  show();
  ASSERT_TRUE(rtl_found_text(&two));
  rtl_find_text("=3");
  show();
  ASSERT_TRUE(rtl_found_text(&three));
  rtl_find_text("");
  EXPECT_FLOAT_EQ(two.y, three.y);
  EXPECT_GT(three.x, two.x);

  ASSERT_TRUE(wait_for([&] {
    pdf_pump(engine);
    show();
    return textures.made == 3;
  }));
  show();
  ImGuiWindow* panel = panel_window();
  ASSERT_NE(panel, nullptr);
  int pictures = 0;
  for (const ImDrawCmd& cmd : panel->DrawList->CmdBuffer)
    if (cmd.ElemCount > 0 && cmd.TexRef.GetTexID() >= 1 && cmd.TexRef.GetTexID() <= 3) ++pictures;
  EXPECT_EQ(pictures, 3);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float cell = (panel->WorkRect.GetWidth() - 2 * spacing) / 3;
  const int asked = page_layout_picture_width(pages_thumbnail_box(cell, {612, 792}).width, 1, 1);
  for (int page = 0; page < 3; ++page)
    EXPECT_EQ(engine.textures.count(pdf_picture_key(st_.pdf_doc, page, asked)), 1u) << page;

  click("3");
  EXPECT_EQ(st_.page, 2);
  EXPECT_EQ(st_.panel, 0);
  pdf_close(engine, st_.pdf_doc);
  st_.pdf_doc = 0;
}

// Without pictures a cell shows the page's label over its first line; the
// panel scrolls to the page's row once each time it is shown, and a click in
// the wide layout keeps it open.
TEST_F(ReaderPanelsGui, PageLabelsAndTheScrollOnShowing) {
  for (int i = 0; i < 200; ++i) st_.doc.pages.push_back(text_page("Slide " + std::to_string(i + 1), "\n\t Slide text\nmore"));
  st_.doc.pages[0].text = "  Cell biology\nThe cell is";
  reader_go_to_page(st_, 150);
  st_.panel = 2;
  show();
  show();
  ImGuiWindow* panel = panel_window();
  ASSERT_NE(panel, nullptr);
  const float font = ImGui::GetFontSize();
  const float row = 2 * font + 10 + ImGui::GetStyle().ItemSpacing.y;
  EXPECT_NEAR(panel->Scroll.y, row * 150 - 4 * font, 1);
  EXPECT_TRUE(shown("Slide 151"));
  EXPECT_TRUE(shown("Slide text"));

  panel->Scroll.y = 0;  // scrolled by hand: stays until the panel is shown again
  show();
  show();
  EXPECT_EQ(panel->Scroll.y, 0);
  EXPECT_TRUE(shown("Slide 1"));
  EXPECT_TRUE(shown("Cell biology"));
  click("Slide 3");
  EXPECT_EQ(st_.page, 2);
  EXPECT_EQ(st_.panel, 2);

  st_.panel = 0;
  show();
  reader_go_to_page(st_, 150);
  st_.panel = 2;
  show();
  show();
  EXPECT_NEAR(panel_window()->Scroll.y, row * 150 - 4 * font, 1);
}

// The dialog opens on its request, shows the name, the path and the rows,
// the notes after the table, and closes with "Close".
TEST_F(ReaderPanelsGui, AboutDialogOpensOnItsRequest) {
  st_.doc.name = "Lecture 3.docx";
  st_.entry.path = "/home/student/Lecture 3.docx";
  st_.doc.kind = "Word";
  st_.doc.pages = {text_page("Page 1", "The cell wall is thick.")};
  st_.doc.info = json{{"author", "Ada Lovelace"}, {"size", 1048575}, {"pages", 1}};
  st_.doc.notes = {"Some pictures were left out."};
  st_.about_requested = true;
  show();
  show();
  EXPECT_FALSE(st_.about_requested);
  for (const char* text : {"Lecture 3.docx", "/home/student/Lecture 3.docx", "Kind", "Word", "Words", "5", "Author",
                           "Ada Lovelace", "1024 KB", "Shown as", "Text pages"}) {
    EXPECT_TRUE(shown(text)) << text;
  }
  EXPECT_TRUE(shown("Some pictures were left out."));
  const std::vector<std::string> drawn = texts();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "Pages"), 1);  // the info's "pages" isn't repeated
  click("Close");
  show();
  EXPECT_FALSE(shown("Ada Lovelace"));
}

// Every text of the panels and the dialog has its Arabic entry; the
// document's own texts are drawn as they are.
TEST_F(ReaderPanelsGui, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  code_file();
  st_.doc.info = json{{"author", "Ada"},    {"size", 2048},   {"title", "Parser"}, {"creator", "vim"},
                      {"producer", "vim"},  {"format", "x"},  {"bookmarks", 3},    {"encrypted", true},
                      {"width", 10},        {"height", 5},    {"lines", 7},        {"subject", "io"}};
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    st_.panel = 1;
    st_.outline_filter.clear();
    show();
    show();
    st_.outline_filter = "nothing";
    show();
    st_.doc.toc.clear();
    show();
    st_.doc.toc = chapters();
    show();
    st_.doc.toc = parser_outline();
    st_.panel = 2;
    show();
    show();
    st_.about_requested = true;
    st_.panel = 0;
    show();
    show();
    st_.pdf_doc = 9;  // shown as text, and as pictures
    st_.pdf_pages.pages.resize(2);
    for (bool as_text : {true, false}) {
      st_.pdf_as_text = as_text;
      st_.about_requested = true;
      show();
      show();
    }
    st_.panel = 2;
    show();
    st_.pdf_doc = 0;
    st_.pdf_pages.pages.clear();
  }
  const std::vector<std::string> kept = {"parser.py", "/home/student/parser.py", "Debug"};
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
  EXPECT_NE(tr_string("Page 6"), "Page 6");
  tr_set_language("en");
}

}  // namespace
