// The organise view: its list edits, texts and thumbnail geometry as plain
// functions; opening and adding PDFs with a stand-in engine; the grid's
// clicks and drags drawn headless; and the save jobs over the built engine
// module, their PDFs checked with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pdftools_organise_model.h"
#include "docs/screens/pdftools.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "pdf/fake_engine.h"
#include "support/rtl_hooks_reset.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Pages 1..n of source 0; the given positions (zero-based) picked.
std::vector<OrganisePage> pages_of(int n, const std::vector<int>& picked = {}) {
  std::vector<OrganisePage> pages;
  // The fields are source, page, turn and picked. Source and page count from zero, and the turn is
  // in quarter turns to the right.
  for (int i = 0; i < n; ++i) pages.push_back({0, i, 0, false});
  // In a fresh list position and page number are the same, so a pick can be given as either. Each
  // must be below n.
  for (int i : picked) pages[static_cast<size_t>(i)].picked = true;
  return pages;
}

// The pages' numbers (one-based) in list order.
std::vector<int> order_of(const std::vector<OrganisePage>& pages) {
  // The source isn't shown, so pages of different files with the same number look alike here.
  std::vector<int> out;
  for (const OrganisePage& p : pages) out.push_back(p.page + 1);
  return out;
}

// Without a toast *error is left as it was. Callers therefore set it beforehand to the opposite of
// what they expect.
std::string last_toast(const App& app, bool* error = nullptr) {
  if (app.toasts.items.empty()) return "";
  if (error) *error = app.toasts.items.back().error;
  return app.toasts.items.back().text;
}

// ---- list edits

TEST(OrganiseList, MovesAndTakingOut) {
  // A case's edits run one after another on the same list, and the picks travel with their pages.
  enum Op { earlier, later, take_out };
  struct Case {
    const char* what;
    int pages;
    std::vector<int> picked;
    std::vector<Op> ops;
    std::vector<int> order;
  };
  // In "two apart", pages 2 and 4 of 1 2 3 4 5 each swap with the unpicked page before them,
  // giving 2 1 4 3 5. A block already at an end has no unpicked page to swap with and stays,
  // instead of turning round within itself.
  const Case cases[] = {
      {"a block moves earlier as a whole", 4, {1, 2}, {earlier}, {2, 3, 1, 4}},
      {"and stays once at the front", 4, {1, 2}, {earlier, earlier}, {2, 3, 1, 4}},
      {"a block moves later as a whole", 4, {1, 2}, {later}, {1, 4, 2, 3}},
      {"the last page stays last", 4, {3}, {later}, {1, 2, 3, 4}},
      {"two apart move each one place", 5, {1, 3}, {earlier}, {2, 1, 4, 3, 5}},
      {"the picked go, the rest keep their order", 5, {0, 2, 4}, {take_out}, {2, 4}},
      {"taking every page out", 3, {0, 1, 2}, {take_out}, {}},
      {"nothing picked moves nothing", 3, {}, {earlier, later, take_out}, {1, 2, 3}},
      {"one page", 1, {0}, {earlier, later}, {1}},
      {"no pages", 0, {}, {earlier, later, take_out}, {}},
  };
  for (const Case& c : cases) {
    std::vector<OrganisePage> pages = pages_of(c.pages, c.picked);
    for (Op op : c.ops) {
      if (op == earlier) organise_move_earlier(pages);
      if (op == later) organise_move_later(pages);
      if (op == take_out) organise_take_out(pages);
    }
    EXPECT_EQ(order_of(pages), c.order) << c.what;
  }
}

TEST(OrganiseList, DragTakesThePlaceOfThePageDroppedOn) {
  struct Case {
    int from, to;
    bool moved;
    std::vector<int> order;
  };
  // The page is taken out and put in so that it ends at index `to`: 0 -> 2 turns 1 2 3 4 into 2 3
  // 1 4. Indexes run from 0 to 3, so -1 and 4 are refused and the list is left alone.
  const Case cases[] = {
      {0, 2, true, {2, 3, 1, 4}},  {3, 0, true, {4, 1, 2, 3}},  {2, 3, true, {1, 2, 4, 3}},
      {1, 1, false, {1, 2, 3, 4}},  // onto itself
      {-1, 2, false, {1, 2, 3, 4}}, {0, 4, false, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<OrganisePage> pages = pages_of(4);
    EXPECT_EQ(organise_drag_move(pages, c.from, c.to), c.moved) << c.from << " -> " << c.to;
    EXPECT_EQ(order_of(pages), c.order) << c.from << " -> " << c.to;
  }
}

TEST(OrganiseList, TurnsGoToThePickedOrElseEveryPage) {
  std::vector<OrganisePage> pages = pages_of(3);
  EXPECT_STREQ(organise_turn_tooltip(false, 0), "Turn every page left");
  EXPECT_STREQ(organise_turn_tooltip(true, 0), "Turn every page right");
  EXPECT_STREQ(organise_turn_tooltip(false, 2), "Turn the picked pages left");
  EXPECT_STREQ(organise_turn_tooltip(true, 1), "Turn the picked pages right");
  // With nothing picked every page turns. A left turn from 0 wraps to 3, since turns are kept
  // within 0 to 3; the two right turns after it go 3 -> 0 -> 1.
  organise_turn(pages, false);
  for (const OrganisePage& p : pages) EXPECT_EQ(p.turn, 3);
  organise_turn(pages, true);
  organise_turn(pages, true);
  for (const OrganisePage& p : pages) EXPECT_EQ(p.turn, 1);
  pages[1].picked = true;
  // With one page picked the others stand still. It goes 1 -> 2 -> 3 -> 0.
  for (int i = 0; i < 3; ++i) organise_turn(pages, true);
  EXPECT_EQ(pages[0].turn, 1);
  EXPECT_EQ(pages[1].turn, 0);  // 1 + 3 quarter turns
  EXPECT_EQ(pages[2].turn, 1);
}

TEST(OrganiseList, PickAllOrNone) {
  std::vector<OrganisePage> pages = pages_of(3, {1});
  EXPECT_STREQ(organise_pick_label(pages), "Pick all");
  // One unpicked page is enough for the button to pick all; it clears the picks once every page
  // has one.
  organise_pick_all_or_none(pages);
  EXPECT_EQ(organise_picked_count(pages), 3);
  EXPECT_STREQ(organise_pick_label(pages), "Pick none");
  organise_pick_all_or_none(pages);
  EXPECT_EQ(organise_picked_count(pages), 0);
  organise_take_out(pages);  // nothing picked: nothing goes
  EXPECT_EQ(pages.size(), 3u);
  // An empty list has no unpicked page, so it counts as all picked.
  std::vector<OrganisePage> none;
  EXPECT_STREQ(organise_pick_label(none), "Pick none");
}

TEST(OrganiseList, SplitSizeAndTypedPath) {
  // Typed sizes are held to 1 to 9999, so a split never gets a run length of zero or less.
  const std::pair<int, int> every[] = {{0, 1}, {-4, 1}, {1, 1}, {42, 42}, {9999, 9999}, {20000, 9999}};
  for (auto [typed, kept] : every) EXPECT_EQ(organise_clamp_every(typed), kept) << typed;

  // Blanks at the ends go first, then one pair of quotes if both ends have one. A single quote
  // character can't be both ends of a pair, so it stays.
  const std::pair<const char*, const char*> paths[] = {
      {"  \"/home/s/My notes.pdf\" ", "/home/s/My notes.pdf"},
      {"\"/a.pdf", "\"/a.pdf"},  // a lone quote stays
      {"/a.pdf\"", "/a.pdf\""},
      {"\"", "\""},
      {"\"\"", ""},
      {"   ", ""},
      {"/plain.pdf", "/plain.pdf"},
  };
  for (auto [typed, used] : paths) EXPECT_EQ(organise_typed_path(typed), used) << typed;
}

// ---- picks and the split

TEST(OrganiseSplit, RunsOfTheSizeAndAtMostFiveHundredFiles) {
  struct Case {
    int pages, every;
    size_t runs;
    size_t last_run;
    // The zero-based index of the first pick that got into no file, or -1 when all of them did.
    int first_left_out;
  };
  // 10 pages by 3 give runs of 3, 3, 3 and 1. 1200 by 2 would need 600 files; the limit of 500
  // uses up 1000 picks, so index 1000 is the first left out. 500 by 1 just fits and leaves nothing
  // out.
  const Case cases[] = {
      {10, 3, 4, 1, -1}, {10, 10, 1, 10, -1}, {10, 9999, 1, 10, -1}, {1, 1, 1, 1, -1},
      {0, 1, 0, 0, -1},  {500, 1, 500, 1, -1}, {1200, 1, 500, 1, 500}, {1200, 2, 500, 2, 1000},
  };
  for (const Case& c : cases) {
    const OrganiseSplit split = organise_split(organise_picks(pages_of(c.pages), false), c.every);
    // Has to stop the test on a wrong count, because back() and front() below need at least one
    // run.
    ASSERT_EQ(split.runs.size(), c.runs) << c.pages << " by " << c.every;
    if (c.runs > 0) {
      EXPECT_EQ(split.runs.back().size(), c.last_run) << c.pages << " by " << c.every;
      EXPECT_EQ(split.runs.front().front().page, 0);
    }
    EXPECT_EQ(split.first_left_out, c.first_left_out) << c.pages << " by " << c.every;
  }
  // The runs follow the list in order.
  const OrganiseSplit split = organise_split(organise_picks(pages_of(7), false), 3);
  EXPECT_EQ(split.runs[1].front().page, 3);
  EXPECT_EQ(split.runs[2].front().page, 6);
  // The argument is the zero-based index, and the text names the page counted from one: 500
  // becomes "page 501".
  EXPECT_EQ(organise_split_cut_text(500),
            "Only the first 500 files were made; the pages from page 501 on weren't split.");
}

TEST(OrganiseSplit, PicksCopyTheListInOrder) {
  // The pages are neither in page order nor from one source, so a sort by either would show. The
  // middle one is unpicked and drops out of the second list.
  std::vector<OrganisePage> pages = {{1, 4, 3, true}, {0, 0, 0, false}, {0, 2, 1, true}};
  const std::vector<PdfPagePick> all = organise_picks(pages, false);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].source, 1);
  EXPECT_EQ(all[0].page, 4);
  EXPECT_EQ(all[0].turn, 3);
  const std::vector<PdfPagePick> picked = organise_picks(pages, true);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[1].page, 2);
  EXPECT_EQ(picked[1].turn, 1);
}

// ---- texts

TEST(OrganiseTexts, SummaryLabelsAndSuffix) {
  // "file" is singular for one source, and the picked part is left out when nothing is picked.
  EXPECT_EQ(organise_summary(12, 1, 0), "12 pages from 1 file. Click pages to pick them; drag one to move it.");
  EXPECT_EQ(organise_summary(20, 2, 3),
            "20 pages from 2 files, 3 picked. Click pages to pick them; drag one to move it.");
  EXPECT_EQ(organise_summary(0, 3, 0), "0 pages from 3 files. Click pages to pick them; drag one to move it.");

  EXPECT_EQ(organise_cell_label(0, 1, "Lecture 3.pdf", 0), "1");
  // Position 11 and page 4 are shown as 12 and 5. The name is cut to its first ten bytes, "Lecture
  // 3.", so its own full stop comes before the three dots. With a single source the label is just
  // the position.
  EXPECT_EQ(organise_cell_label(11, 2, "Lecture 3.pdf", 4), "12  (Lecture 3.... 5)");
  EXPECT_EQ(organise_cell_label(2, 3, "a.pdf", 0), "3  (a.pdf 1)");
  EXPECT_EQ(organise_cell_label(2, 2, "0123456789", 1), "3  (0123456789 2)");   // ten bytes: whole
  EXPECT_EQ(organise_cell_label(2, 2, "0123456789a", 1), "3  (0123456789... 2)");

  // The suffix goes by the number of sources, not by the pages left in the list.
  EXPECT_STREQ(organise_save_suffix(1), "pages");
  EXPECT_STREQ(organise_save_suffix(2), "merged");
  EXPECT_EQ(organise_added_text(1, "a.pdf"), "Added 1 page from a.pdf");
  EXPECT_EQ(organise_added_text(7, "a.pdf"), "Added 7 pages from a.pdf");
}

// ---- geometry

TEST(OrganiseGeometry, GridBoxesAndTurnedCorners) {
  // Wide cells are 136 with a gap of 8. The last column needs no gap after it, hence the 8 added
  // to the width: 608 / 144 is 4 columns and a bit.
  const OrganiseGrid wide = organise_grid(600, false, 16, 16);
  EXPECT_FLOAT_EQ(wide.cell_width, 136);
  EXPECT_EQ(wide.columns, 4);  // (600 + 8) / 144
  EXPECT_FLOAT_EQ(wide.cell_height, 1.35f * 136 + 20);
  // Narrow cells are 100 wide, and 316 is exactly three of them with two gaps: 324 / 108 = 3.
  const OrganiseGrid narrow = organise_grid(316, true, 16, 16);
  EXPECT_FLOAT_EQ(narrow.cell_width, 100);
  EXPECT_EQ(narrow.columns, 3);
  // Less than one cell's width still gives one column, so dividing a position by the number of
  // columns is possible.
  EXPECT_EQ(organise_grid(50, false, 16, 16).columns, 1);

  // A letter page fits the width; turned, it lies across the cell.
  OrganiseBox box = organise_picture_box(136, 612, 792, 0);
  EXPECT_FLOAT_EQ(box.width, 126);
  EXPECT_FLOAT_EQ(box.height, 126 * 792.0f / 612);
  // A quarter turn swaps the sides before the fit: 792 across and 612 down makes it about 97 high.
  box = organise_picture_box(136, 612, 792, 1);
  EXPECT_FLOAT_EQ(box.width, 126);
  EXPECT_FLOAT_EQ(box.height, 126 * 612.0f / 792);
  // A tall page is held to the highest box and narrowed.
  box = organise_picture_box(136, 300, 1000, 2);
  EXPECT_FLOAT_EQ(box.height, 1.35f * 136 - 8);
  EXPECT_FLOAT_EQ(box.width, 300 * (1.35f * 136 - 8) / 1000);

  // Corner j shows texture corner (j - turn) mod 4.
  const int expected[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
  for (int turn = 0; turn < 4; ++turn)
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_EQ(organise_texture_corner(corner, turn), expected[turn][corner]) << turn << " " << corner;
}

TEST(OrganiseRights, EverySourceMustAllowChangingPages) {
  constexpr uint32_t kAll = 0xFFFFFFFFu;
  // PDF numbers permission bits from one, so shifts 3 and 10 are bit 4, changing the content, and
  // bit 11, assembling pages. Either one is enough to organise.
  constexpr uint32_t kNoModifyNoAssemble = kAll & ~((1u << 3) | (1u << 10));
  constexpr uint32_t kAssembleOnly = kAll & ~(1u << 3);
  auto sizes = [](std::vector<uint32_t> bits) {
    std::vector<PdfPageSizes> out;
    for (uint32_t b : bits) {
      PdfPageSizes s;
      s.permissions = b;
      out.push_back(s);
    }
    return out;
  };
  EXPECT_TRUE(organise_allowed(sizes({kAll})));
  EXPECT_TRUE(organise_allowed(sizes({kAssembleOnly})));
  EXPECT_FALSE(organise_allowed(sizes({kNoModifyNoAssemble})));
  // One source that refuses is enough to refuse the whole list, while a list without sources has
  // none to refuse.
  EXPECT_FALSE(organise_allowed(sizes({kAll, kNoModifyNoAssemble})));
  EXPECT_TRUE(organise_allowed(sizes({})));
}

// ---- opening and adding, with the stand-in engine (it can count pages)

// The program's engine over the stand-in module with the tools' names, loaded
// once for the whole run (it can't be loaded again once shut down).
FakeProgramEngine* g_fake = nullptr;

// GoogleTest calls this TearDown once, after the last test of the run, so the engine outlives each
// fixture that borrows it.
struct FakeEngineRun : ::testing::Environment {
  void TearDown() override {
    delete g_fake;
    g_fake = nullptr;
  }
};
// Registered while globals are initialised, before the tests run. GoogleTest owns the object and
// deletes it.
const auto* const kFakeEngineRun = ::testing::AddGlobalTestEnvironment(new FakeEngineRun);

// The stand-in engine with the tools' table resolved from it.
FakeProgramEngine& fake_tools_engine() {
  if (!g_fake) g_fake = new FakeProgramEngine("vdpdf_fake_tools");
  pdf_edit_functions() = PdfEditFunctions{};
  EXPECT_TRUE(pdf_tools_available(g_fake->engine));
  return *g_fake;
}

const char* kThreePages = "%FAKEPDF\npage 612 792\npage 792 612\npage 612 792\n";
const char* kTwoPages = "%FAKEPDF\npage 612 792\npage 612 792\n";

class OrganiseOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &fake_tools_engine();
    app.read_only = true;
    app.app_time = 10;
    s.entry.id = "0123456789abcdef";
    s.entry.path = dir.file("Lecture 3.pdf");
    s.doc.name = "Lecture 3.pdf";
    s.doc_open = true;
    // The same bytes are needed twice: on disk, where the view reads its source from, and in the
    // engine as the open document.
    write_file_raw(s.entry.path, kThreePages);
    s.pdf_doc = pdf_open(fake->engine, kThreePages, "", nullptr, nullptr, &s.pdf_pages);
    ASSERT_NE(s.pdf_doc, 0);
  }
  void TearDown() override {
    // Starts at 1 because entry 0 is the open document's own id, which is closed through s.pdf_doc
    // below. Starting at 0 would close it twice.
    for (size_t i = 1; i < s.organise_doc_ids.size(); ++i)
      if (s.organise_doc_ids[i] != 0) pdf_close(fake->engine, s.organise_doc_ids[i]);
    if (s.pdf_doc) pdf_close(fake->engine, s.pdf_doc);
  }

  TempDir dir;
  FakeProgramEngine* fake = nullptr;
  App app;
  DocsScreenState s;
};

TEST_F(OrganiseOpen, ListsEveryPageOfTheOpenDocument) {
  // Set to something other than zero, so the check below proves that opening the view puts the
  // marking tool down.
  s.marks.tool = 3;
  s.pdf_password = "pw";
  pdftools_organise_open(app, s);
  EXPECT_EQ(s.tool_page, 1);
  EXPECT_EQ(s.marks.tool, 0);
  ASSERT_EQ(s.organise_sources.size(), 1u);
  EXPECT_EQ(s.organise_sources[0].bytes, kThreePages);
  EXPECT_EQ(s.organise_sources[0].password, "pw");
  EXPECT_EQ(s.organise_sources[0].name, "Lecture 3.pdf");
  // The view uses the document that is already open as its first source and doesn't open it a
  // second time.
  EXPECT_EQ(s.organise_doc_ids, std::vector<int32_t>{s.pdf_doc});
  EXPECT_EQ(s.organise_names, std::vector<std::string>{"Lecture 3.pdf"});
  EXPECT_EQ(order_of(s.organise_pages), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(app.toasts.items.empty());
}

TEST_F(OrganiseOpen, AFileThatCantBeReadOpensNothing) {
  // A missing file, no path at all and a folder all end in the same message.
  for (const std::string& path : {dir.file("gone.pdf"), std::string(), dir.path()}) {
    DocsScreenState t;
    t.entry.path = path;
    // t only borrows the document of s. Its id is cleared at the end of each round, and TearDown
    // closes the document once, through s.
    t.pdf_doc = s.pdf_doc;
    t.pdf_pages = s.pdf_pages;
    pdftools_organise_open(app, t);
    // Set to false first, because last_toast leaves it alone when there is no toast.
    bool error = false;
    EXPECT_EQ(last_toast(app, &error), "Couldn't read the file.") << path;
    EXPECT_TRUE(error);
    EXPECT_EQ(t.tool_page, 0);
    EXPECT_TRUE(t.organise_sources.empty());
    EXPECT_TRUE(t.organise_pages.empty());
    t.pdf_doc = 0;
  }
}

TEST_F(OrganiseOpen, AddingAPdfAppendsItsPages) {
  pdftools_organise_open(app, s);
  const std::string added = dir.file("Chapter one notes.pdf");
  write_file_raw(added, kTwoPages);
  write_file_raw(dir.file("words.pdf"), "just words");

  struct Case {
    std::string typed;
    std::string toast;
    bool error;
  };
  const Case failures[] = {
      {"\"" + dir.file("missing.pdf"), "Couldn't read \"" + dir.file("missing.pdf"), true},  // a lone quote stays
      {dir.file("words.pdf"), "words.pdf couldn't be opened.", true},
  };
  for (const Case& c : failures) {
    s.organise_add_path = c.typed;
    organise_add_pdf(app, s);
    bool error = false;
    EXPECT_EQ(last_toast(app, &error), c.toast) << c.typed;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.organise_add_path, c.typed);  // kept to be mended
    EXPECT_EQ(s.organise_sources.size(), 1u);
    EXPECT_EQ(s.organise_pages.size(), 3u);
  }
  s.organise_add_path = "   ";
  // A blank path does nothing and says nothing, so the number of toasts is what gets compared.
  const size_t toasts = app.toasts.items.size();
  organise_add_pdf(app, s);
  EXPECT_EQ(app.toasts.items.size(), toasts);

  s.organise_add_path = "  \"" + added + "\" ";
  organise_add_pdf(app, s);
  bool error = true;
  EXPECT_EQ(last_toast(app, &error), "Added 2 pages from Chapter one notes.pdf");
  EXPECT_FALSE(error);
  EXPECT_EQ(s.organise_add_path, "");
  ASSERT_EQ(s.organise_sources.size(), 2u);
  // Added files are opened without a password; the open document's isn't passed on to them.
  EXPECT_EQ(s.organise_sources[1].password, "");
  EXPECT_EQ(s.organise_names[1], "Chapter one notes.pdf");
  ASSERT_EQ(s.organise_doc_ids.size(), 2u);
  EXPECT_NE(s.organise_doc_ids[1], 0);
  ASSERT_EQ(s.organise_pages.size(), 5u);
  // New pages go to the end and count from zero within their own source: index 3 is page 0 of
  // source 1 and index 4 its page 1.
  EXPECT_EQ(s.organise_pages[3].source, 1);
  EXPECT_EQ(s.organise_pages[4].page, 1);

  // The same file again is a source of its own; taking all its pages out
  // still counts it for the suffix.
  s.organise_add_path = added;
  organise_add_pdf(app, s);
  EXPECT_EQ(s.organise_sources.size(), 3u);
  EXPECT_EQ(s.organise_pages.size(), 7u);
  // Picks all pages but those of the open document, so taking them out leaves its three pages and
  // three sources.
  for (OrganisePage& p : s.organise_pages) p.picked = p.source != 0;
  organise_take_out(s.organise_pages);
  EXPECT_EQ(s.organise_pages.size(), 3u);
  EXPECT_STREQ(organise_save_suffix(s.organise_sources.size()), "merged");
}

// ---- the view drawn headless

std::vector<std::pair<std::string, ImVec2>> g_drawn;
// The text arrives as a range, so it is copied by both its ends. The copy is still there after the
// frame.
void note_drawn(ImDrawList*, float, const ImVec2& pos, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(std::string(begin, end), pos);
}

class OrganiseGui : public Gui {
 protected:
  void SetUp() override {
    // The base's SetUp runs first and its TearDown last, so that hooks and documents are put away
    // while the base still stands.
    Gui::SetUp();
    fake = &fake_tools_engine();
    app.read_only = true;
    app.app_time = 10;
    s.entry.path = dir.file("Lecture 3.pdf");
    s.doc.name = "Lecture 3.pdf";
    s.doc_open = true;
    const std::string four = "%FAKEPDF\npage 612 792\npage 612 792\npage 612 792\npage 612 792\n";
    write_file_raw(s.entry.path, four);
    s.pdf_doc = pdf_open(fake->engine, four, "", nullptr, nullptr, &s.pdf_pages);
    pdftools_organise_open(app, s);
  }
  void TearDown() override {
    // Both this and the hooks are shared by the whole program. They are turned off after each
    // test, whether it used them or not.
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    for (size_t i = 1; i < s.organise_doc_ids.size(); ++i)
      if (s.organise_doc_ids[i] != 0) pdf_close(fake->engine, s.organise_doc_ids[i]);
    if (s.pdf_doc) pdf_close(fake->engine, s.pdf_doc);
    Gui::TearDown();
  }
  void draw() {
    frame([&] { pdftools_organise_page(app, s); });
  }
  // The middle of cell i of the grid, as laid out in the last frame.
  ImVec2 cell_centre(int i) {
    ImGuiWindow* grid = nullptr;
    // ImGui names a child window after its parent, a slash and its own label. The grid is found by
    // that, so at least one frame must have been drawn.
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find("/org_") != std::string_view::npos) grid = w;
    EXPECT_NE(grid, nullptr);
    if (!grid) return {};
    // Uses the view's own layout function with the wide setting and a font height of 16, so the
    // result holds for the wide layout alone.
    const OrganiseGrid g = organise_grid(grid->ContentRegionRect.GetWidth(), false, 16, 16);
    const ImVec2 start = grid->DC.CursorStartPos;
    // A step is a cell and the gap of 8. With cells of 136, the centre of cell 1 in the first row
    // is at start.x + 144 + 68.
    return ImVec2(start.x + (i % g.columns) * (g.cell_width + 8) + g.cell_width / 2,
                  start.y + (i / g.columns) * (g.cell_height + 8) + g.cell_height / 2);
  }

  TempDir dir;
  FakeProgramEngine* fake = nullptr;
  App app;
  DocsScreenState s;
};

TEST_F(OrganiseGui, ClickPicksAndDragMoves) {
  // Two frames, because ImGui takes a window's content size from the frame before. The cells are
  // measured after that.
  draw();
  draw();
  click(cell_centre(1), [&] { pdftools_organise_page(app, s); });
  EXPECT_TRUE(s.organise_pages[1].picked);
  click(cell_centre(1), [&] { pdftools_organise_page(app, s); });
  EXPECT_FALSE(s.organise_pages[1].picked);

  // Drag the first page onto the third: it takes the third's place.
  auto drag = [&](ImVec2 from, ImVec2 to) {
    ImGuiIO& io = ImGui::GetIO();
    // The pointer gets a frame of its own before the press, so the cell under it is already
    // hovered when the button goes down.
    io.AddMousePosEvent(from.x, from.y);
    draw();
    io.AddMouseButtonEvent(0, true);
    draw();
    // The move is spread over eight frames, so ImGui sees a held button passing its drag distance
    // and then resting over the target.
    for (int step = 1; step <= 8; ++step) {
      io.AddMousePosEvent(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
      draw();
    }
    io.AddMouseButtonEvent(0, false);
    // The first frame after the release handles the drop, and the second draws the new order.
    draw();
    draw();
  };
  drag(cell_centre(0), cell_centre(2));
  EXPECT_EQ(order_of(s.organise_pages), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(organise_picked_count(s.organise_pages), 0);  // a drag is no click
  // Dropped on itself: nothing moves.
  const ImVec2 c = cell_centre(1);
  // Far enough to count as a drag, yet still inside the same cell, whose edge is 68 from its
  // centre.
  drag(c, ImVec2(c.x + 20, c.y + 10));
  EXPECT_EQ(order_of(s.organise_pages), (std::vector<int>{2, 3, 1, 4}));
}

TEST_F(OrganiseGui, CancelEndsTheView) {
  rtl_install_hooks();
  rtl_capture_hook = note_drawn;
  g_drawn.clear();
  draw();
  ASSERT_EQ(s.tool_page, 1);
  // Negative means not found, which the ASSERT below turns into a stop before anything is clicked.
  ImVec2 at(-1, -1);
  for (const auto& [text, pos] : g_drawn)
    if (text == "Cancel") at = ImVec2(pos.x + 4, pos.y + 4);
  ASSERT_GE(at.x, 0);
  click(at, [&] {
    // A click takes several frames. Once the view has closed, the remaining ones must not draw it
    // again.
    if (s.tool_page == 1) pdftools_organise_page(app, s);
  });
  EXPECT_EQ(s.tool_page, 0);
}

// Where a text was drawn in the last frame captured; (-1, -1) when it wasn't.
ImVec2 drawn_at(const std::string& text) {
  // A label may have a symbol before it: three bytes, the length of one such character in UTF-8,
  // and two spaces make the 5. The point returned lies 4 inside the text, so it can be hovered or
  // clicked.
  for (const auto& [t, pos] : g_drawn)
    if (t == text || (t.size() == text.size() + 5 && t.ends_with("  " + text))) return ImVec2(pos.x + 4, pos.y + 4);
  return ImVec2(-1, -1);
}

// A source's owner that refuses page changes greys the save buttons with the
// reason as their tooltip; a running job greys adding a PDF.
TEST_F(OrganiseGui, SavingGreyedWhenRefusedAndAddingWhileBusy) {
  rtl_install_hooks();
  rtl_capture_hook = note_drawn;
  // Takes away both rights that would allow it; with one of them left the buttons would stay live.
  s.organise_sizes[0].permissions = 0xFFFFFFFFu & ~((1u << 3) | (1u << 10));
  g_drawn.clear();
  draw();
  const ImVec2 save = drawn_at("Save as a new PDF");
  ASSERT_GE(save.x, 0);
  ImGui::GetIO().AddMousePosEvent(save.x, save.y);
  // A tooltip needs the pointer to rest for some frames. The list is emptied before each one, so
  // the check reads the last frame alone.
  for (int i = 0; i < 3; ++i) {
    g_drawn.clear();
    draw();
  }
  EXPECT_GE(drawn_at(kPdfNotAllowed).x, 0);

  // With the rights back, the same hover must not bring up the reason.
  s.organise_sizes[0].permissions = 0xFFFFFFFFu;
  g_drawn.clear();
  draw();
  ImGui::GetIO().AddMousePosEvent(save.x, save.y);
  for (int i = 0; i < 3; ++i) {
    g_drawn.clear();
    draw();
  }
  EXPECT_LT(drawn_at(kPdfNotAllowed).x, 0);

  const std::string other = dir.file("b.pdf");
  write_file_raw(other, "%FAKEPDF\npage 612 792\n");
  // A promise that isn't kept yet gives a future that is valid but not ready, which the view takes
  // for a job still running.
  std::promise<std::vector<PdfEditResult>> running;
  s.tool_job = running.get_future();
  s.organise_add_path = other;
  const ImVec2 add = drawn_at("Add its pages");
  ASSERT_GE(add.x, 0);
  // The greyed button swallows the click: no source and no page is added.
  click(add, [&] { pdftools_organise_page(app, s); });
  EXPECT_EQ(s.organise_sources.size(), 1u);
  EXPECT_EQ(s.organise_pages.size(), 4u);
  // The job is finished and its future dropped, so the same click on the same spot now adds the
  // file's one page.
  running.set_value({});
  s.tool_job = {};
  click(add, [&] { pdftools_organise_page(app, s); });
  EXPECT_EQ(s.organise_sources.size(), 2u);
  EXPECT_EQ(s.organise_pages.size(), 5u);
}

TEST_F(OrganiseGui, EveryTextHasAnArabicEntry) {
  rtl_install_hooks();
  tr_set_language("ar");
  // Switched on after the language is set, so that what it gathers are texts lacking an Arabic
  // entry.
  tr_watch_misses(true);
  const std::string other = dir.file("b.pdf");
  write_file_raw(other, "%FAKEPDF\npage 612 792\n");
  // Each pass draws one layout with different split sizes, with and without picks, and with an
  // empty list, because the texts shown depend on these.
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    s.organise_split_every = 1;
    draw();
    s.organise_pages[0].picked = true;
    s.organise_split_every = 3;
    draw();
    s.organise_pages.clear();
    draw();
    // Reads the pages in again after they were cleared, so the second pass starts with a full
    // list.
    pdftools_organise_open(app, s);
  }
  ui_set_narrow(false);
  // A second file brings up the texts for several sources, such as the file name in a cell's
  // label.
  s.organise_add_path = other;
  organise_add_pdf(app, s);
  draw();
  // "Debug" is the title of ImGui's own fallback window and not a text of the view.
  EXPECT_EQ(tr_misses_except({"Debug"}), std::vector<std::string>{});

  // Tooltips, toasts and the drag's label, drawn only at times.
  for (const char* text : {"Turn every page left", "Turn every page right", "Turn the picked pages left",
                           "Turn the picked pages right", "Move the picked pages earlier",
                           "Move the picked pages later", "Take the picked pages out", "Couldn't read the file.",
                           "That isn't a PDF with pages.", "Pick all", "Pick none"})
    EXPECT_NE(tr_string(text), text) << text;
  // These have their numbers and names filled in already, and the translation must still find
  // them. One page and several are worded differently, so both are tried.
  for (const std::string& text :
       {std::string("Page 4"), organise_added_text(1, "b.pdf"), organise_added_text(5, "b.pdf"),
        organise_split_cut_text(500), std::string("Couldn't read /x.pdf")})
    EXPECT_NE(tr_string(text), text) << text;
}

// ---- the save jobs over the built engine module

PdfEngine* g_engine = nullptr;

// `command -v` ends with 0 when the shell can find the program.
bool have(const char* program) { return run_shell(std::string("command -v ") + program + " >/dev/null") == 0; }
// Single quotes keep spaces and the like away from the shell; the path itself must not contain
// one.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class OrganiseJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = VD_PDF_MODULE;
    // Without the module g_engine stays null, and SetUp skips each test on seeing that.
    if (path.empty() || !std::filesystem::exists(path)) return;
    pdf_edit_functions() = PdfEditFunctions{};
    g_engine = new PdfEngine;
    pdf_engine_load_module(*g_engine, path);
  }
  static void TearDownTestSuite() {
    if (!g_engine) return;
    // The engine is shut down before it is deleted. The table is emptied last, since its entries
    // point into the module.
    pdf_engine_shutdown(*g_engine);
    delete g_engine;
    g_engine = nullptr;
    pdf_edit_functions() = PdfEditFunctions{};
  }
  void SetUp() override {
    if (!g_engine) GTEST_SKIP() << "the PDF engine module wasn't built";
    for (const char* tool : {"qpdf", "pdftotext"})
      if (!have(tool)) GTEST_SKIP() << tool << " isn't installed";
    ASSERT_TRUE(pdf_engine_available(*g_engine)) << pdf_engine_status(*g_engine);
    // The module doesn't export every tool's name yet; page picks need only
    // the ones it has.
    pdf_edit_functions() = PdfEditFunctions{};
    pdf_load_edit_functions(*g_engine);
    // Set by hand, so that the jobs run with a table that lacks some names.
    pdf_edit_functions().available = true;
  }
  PdfSource fixture(const std::string& file) {
    return {read_file_raw(std::string(VD_TEST_DIR) + "/../../pdf/fixtures/" + file), "", file};
  }
  std::string written(const std::string& bytes) {
    // Each call gets a new number, so a file written earlier in the test is still there to
    // compare.
    const std::string path = dir.file("out" + std::to_string(++files) + ".pdf");
    write_file_raw(path, bytes);
    // qpdf ends with 0 when it finds neither errors nor warnings. A failure is noted, but the path
    // is still returned for the other checks.
    EXPECT_EQ(run_shell("qpdf --check " + quoted(path) + " >/dev/null 2>&1"), 0);
    return path;
  }
  static int page_count(const std::string& path) {
    std::string out;
    // A failed run gives -1, which equals no real page count, so the caller's comparison fails as
    // well.
    if (run_shell("qpdf --show-npages " + quoted(path), &out) != 0) return -1;
    return std::atoi(out.c_str());
  }
  static std::string page_text(const std::string& path, int page) {
    std::string text;
    const std::string n = std::to_string(page);
    // pdftotext counts pages from one; the same number as first and last page gives that page
    // alone, and "-" sends it to the output.
    run_shell("pdftotext -f " + n + " -l " + n + " " + quoted(path) + " -", &text);
    return text;
  }

  // The page's rotation in quarter turns, as the engine reads it.
  static int rotation_of(const std::string& bytes, int page) {
    // Held to the end, because the engine's functions are called directly below. Pages count from
    // zero here, unlike in page_text.
    std::lock_guard<std::mutex> lock(pdf_engine_lock(*g_engine));
    PdfSource source{bytes, "", ""};
    PdfEditDocument doc = pdf_open_for_edit(*g_engine, source);
    if (!doc.document) return -1;
    const PdfEditFunctions& fn = pdf_edit_functions();
    FPDF_PAGE p = pdf_edit_fn<FPDF_LoadPage_t>(fn, kEdit_FPDF_LoadPage)(doc.document, page);
    if (!p) return -1;
    const int r = pdf_edit_fn<FPDFPage_GetRotation_t>(fn, kEdit_FPDFPage_GetRotation)(p);
    // The page is closed before its document goes away on return.
    pdf_edit_fn<FPDF_ClosePage_t>(fn, kEdit_FPDF_ClosePage)(p);
    return r;
  }

  TempDir dir;
  int files = 0;
};

TEST_F(OrganiseJobs, SaveMergesTurnsAndRefusesWhenNotAllowed) {
  std::vector<PdfSource> sources = {fixture("book.pdf"), fixture("long.pdf")};
  // The second page of the book turned right, then the first page of long.pdf.
  std::vector<OrganisePage> pages = {{0, 1, 1, false}, {1, 0, 0, true}, {0, 0, 0, true}};
  // organise_save_job gives back the work as something to call; the last () runs it here and now.
  const PdfEditResult all = organise_save_job(*g_engine, sources, organise_picks(pages, false), true)();
  ASSERT_TRUE(all.ok) << all.error;
  const std::string path = written(all.bytes);
  EXPECT_EQ(page_count(path), 3);
  // The list's first entry is page 1 counted from zero, so its text must be that of the book's
  // second page.
  EXPECT_EQ(page_text(path, 1), page_text(std::string(VD_TEST_DIR) + "/../../pdf/fixtures/book.pdf", 2));
  EXPECT_EQ(rotation_of(all.bytes, 0), 1);
  EXPECT_EQ(rotation_of(all.bytes, 1), 0);

  // Two of the three entries are picked, one from each source.
  const PdfEditResult picked = organise_save_job(*g_engine, sources, organise_picks(pages, true), true)();
  ASSERT_TRUE(picked.ok) << picked.error;
  EXPECT_EQ(page_count(written(picked.bytes)), 2);

  // The last argument says whether the sources allow changes. With false the job ends in the error
  // alone and gives no bytes.
  const PdfEditResult refused = organise_save_job(*g_engine, sources, organise_picks(pages, false), false)();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, kPdfNotAllowed);
  EXPECT_TRUE(refused.bytes.empty());
}

TEST_F(OrganiseJobs, SplitMakesOneFilePerRunAndTellsWhereItStopped) {
  std::vector<PdfSource> sources = {fixture("long.pdf")};
  std::vector<PdfEditResult> parts =
      organise_split_job(*g_engine, sources, organise_picks(pages_of(300), false), 120, true)();
  ASSERT_EQ(parts.size(), 3u);
  // 300 pages by 120 leave 60 for the last file.
  const int sizes[] = {120, 120, 60};
  for (size_t i = 0; i < parts.size(); ++i) {
    ASSERT_TRUE(parts[i].ok) << parts[i].error;
    EXPECT_EQ(page_count(written(parts[i].bytes)), sizes[i]);
  }

  // 1,200 one-page files asked of a small PDF: 500 made, then the notice.
  std::vector<OrganisePage> many;
  // The same four pages over and over: a page may be picked many times, so a small file is enough
  // to pass the limit.
  for (int i = 0; i < 1200; ++i) many.push_back({0, i % 4, 0, false});
  parts = organise_split_job(*g_engine, {fixture("book.pdf")}, organise_picks(many, false), 1, true)();
  // The notice comes as one more result after the 500 files, with ok false and the text as its
  // error.
  ASSERT_EQ(parts.size(), 501u);
  for (size_t i = 0; i < 500; ++i) ASSERT_TRUE(parts[i].ok) << i << ": " << parts[i].error;
  EXPECT_EQ(page_count(written(parts[499].bytes)), 1);
  EXPECT_FALSE(parts[500].ok);
  EXPECT_EQ(parts[500].error, "Only the first 500 files were made; the pages from page 501 on weren't split.");

  // A refusal gives one result in all, not one for each of the three files asked for.
  parts = organise_split_job(*g_engine, sources, organise_picks(pages_of(3), false), 1, false)();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].error, kPdfNotAllowed);
}

// The owner's /P bits as the engine reads them at opening: a copy that
// forbids changes and assembly is refused with its user password and allowed
// with its owner password.
TEST_F(OrganiseJobs, OwnerRightsReadFromAProtectedPdf) {
  // An engine module may lack this function; its pointer is then null and there are no rights to
  // test.
  if (!g_engine->fn.FPDF_GetDocPermissions) GTEST_SKIP() << "the module doesn't tell a PDF's permissions yet";
  const std::string made = dir.file("locked.pdf");
  // The arguments are the user password, the owner password and the key length, then the two
  // rights that are withheld.
  ASSERT_EQ(run_shell("qpdf --encrypt user owner 256 --modify=none --assemble=n -- " +
                      quoted(std::string(VD_TEST_DIR) + "/../../pdf/fixtures/book.pdf") + " " + quoted(made)),
            0);
  const std::string bytes = read_file_raw(made);
  // The same bytes are opened twice and only the password differs: the owner's lifts the limits,
  // the user's keeps them.
  for (auto [password, allowed] : {std::pair<const char*, bool>{"user", false}, {"owner", true}}) {
    PdfPageSizes sizes;
    const int32_t id = pdf_open(*g_engine, bytes, password, nullptr, nullptr, &sizes);
    ASSERT_NE(id, 0) << password;
    EXPECT_EQ(organise_allowed({sizes}), allowed) << password << " " << std::hex << sizes.permissions;
    pdf_close(*g_engine, id);
  }
}

}  // namespace
