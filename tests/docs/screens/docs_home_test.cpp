// The library home: times since opening, progress, kind pictures, the name
// filter, the grid's columns and the typed path as tables; then the home
// drawn headless (the empty state, cards, the filter, the card menu's
// opening and removal, the open dialog's typed paths), a folder added on
// the worker through the screen, and the Arabic of everything it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "core/json_util.h"
#include "docs/library_home.h"
#include "docs/screens/docs_screen.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/widgets.h"

namespace {

namespace fs = std::filesystem;

// Checks the library home at two levels. Table-driven tests call its pure helpers directly with
// fixed entries and a fixed now. The DocsHome tests then draw the home frame by frame on the
// fixture's app_ and st_, click on drawn text, and look at the captured texts, the toasts, the
// screen state and the saved library. A test that uses the disk sets app_.data_dir before the
// library is first asked for. Folder jobs run on a worker, but their result reaches st_ only when
// a poll or the screen's draw takes it.
constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kMin = 60000;
constexpr int64_t kHour = 60 * kMin;
constexpr int64_t kDay = 24 * kHour;

// The path is made from the name and points at no real file, so these entries suit drawing and
// filtering but not opening. Leaving out opened_at gives an age of zero, "just now".
LibraryEntry entry_of(const std::string& id, const std::string& name, const std::string& kind, int pages,
                      int last_page, int64_t opened_at = kNow) {
  LibraryEntry e;
  e.id = id;
  e.name = name;
  e.path = "/home/you/" + name;
  e.kind = kind;
  e.pages = pages;
  e.last_page = last_page;
  e.opened_at = opened_at;
  return e;
}

// Each unit is cut off, not rounded: 47 hours is still 1 day, and 59 days is 1 month because a
// month counts as 30 days. There is no step for years, so 400 days gives 400 / 30 = 13 months. A
// negative age falls in with "just now".
TEST(LibraryHome, TimeSinceOpened) {
  const struct {
    int64_t ago;
    const char* text;
  } rows[] = {
      {0, "just now"},
      {59'999, "just now"},
      {-5 * kDay, "just now"},  // opened "later" than now
      {60'000, "1 min ago"},
      {3'599'999, "59 min ago"},
      {kHour, "1 h ago"},
      {86'399'999, "23 h ago"},
      {kDay, "1 day ago"},
      {47 * kHour, "1 day ago"},
      {48 * kHour, "2 days ago"},
      {2'591'999'999, "29 days ago"},
      {30 * kDay, "1 month ago"},
      {59 * kDay, "1 month ago"},
      {60 * kDay, "2 months ago"},
      {400 * kDay, "13 months ago"},
  };
  for (const auto& r : rows) EXPECT_EQ(library_home_time_ago(kNow, kNow - r.ago), r.text) << r.ago;
}

// last_page counts from 0, so 2 reads as "Page 3" and 0 as "Not started". The bar is last_page /
// (pages - 1), here 2 / 9, which reaches 1 on the last page. With one page that divisor would be
// 0, hence the fixed 0. The text doesn't hold the page to the count, as "Page 4 of 1" shows.
TEST(LibraryHome, ProgressTextAndBar) {
  const struct {
    int pages, last_page;
    const char* text;
    float fraction;
  } rows[] = {
      {10, 0, "Not started", 0},     {10, 2, "Page 3 of 10", 2.0f / 9}, {10, 9, "Page 10 of 10", 1},
      {1, 0, "Not started", 0},      {1, 3, "Page 4 of 1", 0},  // a one-page document's bar stays empty
      {0, 0, "Not started", 0},      {2, 1, "Page 2 of 2", 1},
  };
  for (const auto& r : rows) {
    const LibraryEntry e = entry_of("0123456789abcdef", "a.pdf", "PDF", r.pages, r.last_page);
    EXPECT_EQ(library_home_progress_text(e), r.text) << r.pages << " " << r.last_page;
    EXPECT_FLOAT_EQ(library_home_progress_fraction(e), r.fraction) << r.pages << " " << r.last_page;
  }
}

// The last two rows fix the order of the rules: "PDF sheet" is a document because PDF is tested
// before sheet, and "Slides code" is slides because slides come before code. A kind that meets no
// rule, the empty one included, gets the document picture.
TEST(LibraryHome, KindPictureByTheFirstRuleMet) {
  using K = LibraryKindIcon;
  const struct {
    const char* kind;
    K icon;
  } rows[] = {
      {"PDF", K::document},         {"Spreadsheet", K::sheet},     {"CSV sheet", K::sheet},
      {"Excel", K::sheet},          {"PowerPoint", K::slides},     {"OpenDocument slides", K::slides},
      {"Impress", K::slides},       {"Code", K::code},             {"Source", K::code},
      {"SVG drawing", K::drawing},  {"DXF drawing", K::drawing},   {"Web page", K::web},
      {"HTML", K::web},             {"EPUB book", K::book},        {"Picture", K::drawing},
      {"Word", K::document},        {"Text", K::document},         {"", K::document},
      {"PDF sheet", K::document},   {"Slides code", K::slides},
  };
  for (const auto& r : rows) EXPECT_EQ(library_home_kind_icon(r.kind), r.icon) << r.kind;
}

// The result holds indexes into entries, in their order, not copies. Blanks around the filter and
// letter case don't count. "word" finds nothing although it is the third entry's kind, and
// "lecture 4" shows that matching a part of the filter isn't enough.
TEST(LibraryHome, FilterMatchesNamesOnly) {
  const std::vector<LibraryEntry> entries = {
      entry_of("0000000000000001", "Lecture 3.pdf", "PDF", 10, 0),
      entry_of("0000000000000002", "Week 1 slides", "PDF", 4, 0),
      entry_of("0000000000000003", "Notes.docx", "Word", 2, 0),
  };
  const struct {
    const char* filter;
    std::vector<int32_t> shown;
  } rows[] = {
      {"", {0, 1, 2}},  {"   ", {0, 1, 2}}, {"pdf", {0}},    {" NOTES ", {2}},
      {"e", {0, 1, 2}}, {"week 1", {1}},    {"word", {}},    {"lecture 4", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(library_home_filter(entries, r.filter), r.shown) << r.filter;
}

// A column needs its card plus one spacing, with one spacing given back at the end: (536 + 8) /
// (264 + 8) is exactly 2, while 535 falls to 1. Cards then share what is left, (600 - 8) / 2 =
// 296. There is at least one column even when a card doesn't fit, and narrow forces one at any
// width.
TEST(LibraryHome, GridColumnsAndTypedPaths) {
  const struct {
    float width, card, spacing;
    bool narrow;
    int columns;
    float card_width;
  } grids[] = {
      {600, 264, 8, false, 2, 296},  {536, 264, 8, false, 2, 264}, {535, 264, 8, false, 1, 535},
      {100, 264, 8, false, 1, 100},  {900, 264, 8, true, 1, 900},
  };
  for (const auto& g : grids) {
    const LibraryHomeGrid grid = library_home_grid(g.width, g.card, g.spacing, g.narrow);
    EXPECT_EQ(grid.columns, g.columns) << g.width;
    EXPECT_FLOAT_EQ(grid.card_width, g.card_width) << g.width;
  }
  // Outer blanks go first, then one pair of single quotes, and only when both ends have one. A
  // lone quote is not its own partner and stays, while two quotes leave an empty path. Double
  // quotes and an apostrophe inside the name are kept as part of the path.
  const struct {
    const char* typed;
    const char* path;
  } paths[] = {
      {"'/home/you/a b.pdf'", "/home/you/a b.pdf"},  {"  '/a/b.pdf'  ", "/a/b.pdf"},
      {"\"/a/b.pdf\"", "\"/a/b.pdf\""},              {"'", "'"},
      {"''", ""},                                    {"'/a/b.pdf", "'/a/b.pdf"},
      {" /a/it's.pdf ", "/a/it's.pdf"},
  };
  for (const auto& p : paths) EXPECT_EQ(library_home_typed_path(p.typed), p.path) << p.typed;
}

// Tests get their library in one of two ways: synthesized() puts entries straight into the state,
// and stored() opens a real file into a library under dir_. Both come before the first show().
class DocsHome : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    // With the clock held at kNow, a card's age is exactly what the test subtracted, however long
    // the run takes.
    app_.clock = [] { return kNow; };
  }
  void TearDown() override {
    // Ends any job still running before dir_ and its files are removed. Some tests have already
    // destroyed the state themselves, so a second call must stay harmless.
    docs_state_destroy(st_);
    // The narrow setting belongs to the UI as a whole, not to this fixture's state, so it is put
    // back for the next test.
    ui_set_narrow(false);
    ScreenFixture::TearDown();
  }
  // A library without a folder: nothing touches the disk.
  void synthesized(std::vector<LibraryEntry> entries) {
    // Must be set before anything asks for the screen's library, which is made once and then kept.
    st_.library = std::make_shared<DocsLibrary>();
    st_.library->lib.entries = std::move(entries);
  }
  void show() {
    frame(
        [&] {
          // Starts the capture inside the frame and ahead of the drawing, so shown() and texts()
          // speak of the latest frame alone.
          rtl_capture_frame_begin();
          docs_library_home(app_, st_);
        },
        900);
  }
  // The callback lets the fixture draw the frames a click needs. That is why a test can click a
  // menu item right after right_click() without a show() between them.
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // The hint under the cards (its icon is left out of what is captured).
  static bool hint_shown() {
    for (const std::string& t : texts())
      if (t.starts_with("Right-click a document, or use ")) return true;
    return false;
  }
  // ImGui numbers the right mouse button 1.
  void right_click(const std::string& text) { click_drawn_text(text, [&] { show(); }, 1); }
  std::string put(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    fs::create_directories(fs::path(path).parent_path());
    write_file_raw(path, text);
    return path;
  }
  // A library in the data folder holding the file, stored at that last page.
  LibraryEntry stored(const std::string& path, int last_page) {
    // Set before docs_screen_library() below, whose first call decides the folder the library
    // lives in.
    app_.data_dir = dir_.file("data");
    Document doc;
    LibraryEntry entry;
    LockedLibrary lib = docs_screen_library(app_, st_);
    EXPECT_TRUE(library_open_file(*lib, path, doc, entry, nullptr));
    library_set_last_page(*lib, entry.id, last_page);
    // This copy was filled before the last page was set, so its last_page doesn't show the change.
    // Look the entry up in the library for that.
    return entry;
  }
  // A missing or unreadable file counts as 0 too, so a zero alone doesn't tell an emptied library
  // from one that was never saved.
  size_t entries_on_disk() {
    const json j = json_parse_safe(read_file_raw(dir_.file("data/reader/library.json")), 200);
    const json* list = json_find_member(j, "entries");
    return list && list->is_array() ? list->size() : 0;
  }
  // Takes the worker's result without drawing a frame. It gives up after 2000 tries 5 ms apart,
  // about ten seconds, and then returns false so that the test fails instead of hanging. With no
  // job started it returns true at once.
  bool poll_until_added() {
    for (int i = 0; i < 2000 && st_.folder_job.valid(); ++i) {
      docs_poll_add_folder(app_, st_);
      if (st_.folder_job.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !st_.folder_job.valid();
  }
};

TEST_F(DocsHome, EmptyLibraryShowsOnlyTheEmptyState) {
  synthesized({});
  // A search is left standing to show that the empty state wins over it.
  st_.search_all_input = st_.search_all_query = "cells";
  // Drawn twice because ImGui lays out some things from sizes measured in the frame before.
  show();
  show();
  EXPECT_TRUE(shown("No documents yet"));
  EXPECT_TRUE(shown("Books and PDFs"));
  EXPECT_FALSE(hint_shown());  // nor the search, the filter and the cards
  // Without a picker, "Open a document" asks for a typed path.
  click("Open a document");
  // The flag makes ImGui ignore the name and report whichever popup is open at this level. A name
  // is hashed within the current window, and outside a frame that isn't the window that opened the
  // dialog.
  EXPECT_TRUE(ImGui::IsPopupOpen("Open a document", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(DocsHome, CardsShowProgressAndTheFilterHidesOthers) {
  // The older entry is listed first on purpose, so finding "Week 1 slides" at the front below
  // proves that the home sorts.
  synthesized({entry_of("0000000000000001", "Lecture 3.pdf", "PDF", 10, 2, kNow - 48 * kHour),
               entry_of("0000000000000002", "Week 1 slides", "PowerPoint", 1, 0, kNow - 30 * kMin)});
  show();
  show();
  EXPECT_TRUE(shown("Lecture 3.pdf"));
  EXPECT_TRUE(shown("PDF - 10 pages"));
  EXPECT_TRUE(shown("Page 3 of 10"));
  EXPECT_TRUE(shown("2 days ago"));
  EXPECT_TRUE(shown("Week 1 slides"));
  EXPECT_TRUE(shown("PowerPoint - 1 page"));
  EXPECT_TRUE(shown("30 min ago"));
  EXPECT_TRUE(hint_shown());
  // Newest opened first.
  ASSERT_EQ(st_.home_entries.size(), 2u);
  EXPECT_EQ(st_.home_entries[0].name, "Week 1 slides");

  st_.library_filter = "pdf";  // the name, not the kind
  show();
  EXPECT_TRUE(shown("Lecture 3.pdf"));
  EXPECT_FALSE(shown("Week 1 slides"));
  st_.library_filter = "  ";
  show();
  EXPECT_TRUE(shown("Week 1 slides"));

  // A change of the library (here a writing use) makes the copy again.
  {
    LockedLibrary lib = docs_screen_library(app_, st_);
    // Appended last but opened at kNow, so it has to move ahead of the entry from 30 minutes ago.
    lib->entries.push_back(entry_of("0000000000000003", "Added later.txt", "Text", 3, 0, kNow));
  }
  show();
  EXPECT_TRUE(shown("Added later.txt"));
  EXPECT_EQ(st_.home_entries[0].name, "Added later.txt");
}

TEST_F(DocsHome, ManyCardsDrawOnlyTheRowsInView) {
  std::vector<LibraryEntry> entries;
  for (int i = 0; i < 300; ++i) {
    char id[17];
    // Sixteen hex digits and the closing zero fill the 17 bytes exactly.
    std::snprintf(id, sizeof id, "%016x", i);
    entries.push_back(entry_of(id, "Doc " + std::to_string(i), "PDF", 100, 0, kNow - i * kMin));
  }
  synthesized(entries);
  show();
  show();
  EXPECT_TRUE(shown("Doc 0"));
  EXPECT_FALSE(shown("Doc 299"));
  int cards = 0;
  for (const std::string& t : texts()) cards += t.starts_with("Doc ");
  EXPECT_GT(cards, 0);
  // A loose bound, far below 300, so that a change of card height or columns doesn't break the
  // test.
  EXPECT_LT(cards, 40);
  st_.library_filter = "doc 299";
  show();
  EXPECT_TRUE(shown("Doc 299"));
}

TEST_F(DocsHome, CardOpensWhereTheStudentStoppedAndTheMenuAtTheStartOrRemoves) {
  // The form feeds split the text into four pages, so the stored page 2 is a real one, the third.
  const std::string path = put("docs/Lecture.txt", "one\ftwo\fthree\ffour");
  stored(path, 2);
  show();
  click("Lecture.txt");
  ASSERT_TRUE(st_.doc_open);  // unchanged: from the cached text at once
  EXPECT_EQ(st_.page, 2);
  // The page wasn't turned, so closing leaves the stored page at 2. The 0 seen next therefore
  // comes from the menu's choice, not from the entry.
  docs_close_document(app_, st_);

  show();
  right_click("Lecture.txt");
  click("Open at the start");
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.page, 0);
  docs_close_document(app_, st_);
  take_toasts();

  show();
  // Cleared so that finding it set afterwards can only be the removal's doing.
  st_.all_index_stale = false;
  right_click("Lecture.txt");
  EXPECT_TRUE(shown(file_real_path(path)));  // the menu names the file
  click("Remove from the list");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Removed from the list (the file itself stays)."});
  EXPECT_TRUE(st_.all_index_stale);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(entries_on_disk(), 0u);
  show();
  EXPECT_TRUE(shown("No documents yet"));
}

TEST_F(DocsHome, OpenDialogStripsSingleQuotesOnly) {
  app_.data_dir = dir_.file("data");
  const std::string path = put("docs/week 2.txt", "text");
  // The flag opens the dialog on the next draw, with the text below already in its field.
  st_.open_dialog_requested = true;
  st_.open_dialog_file = "'" + path + "'";
  show();
  click("Open");
  // Drawing the home doesn't take a finished read, so the job is still held here however fast the
  // file was read.
  EXPECT_TRUE(st_.opening_job.valid());
  EXPECT_EQ(st_.opening_name, "week 2.txt");
  EXPECT_FALSE(ImGui::IsPopupOpen("Open a document", ImGuiPopupFlags_AnyPopupId));
  docs_state_destroy(st_);
  take_toasts();

  // Starts the second half without a job, so the check below speaks only of the second click.
  st_.opening_job = {};
  st_.open_dialog_requested = true;
  st_.open_dialog_file = "\"" + path + "\"";
  show();
  click("Open");
  EXPECT_FALSE(st_.opening_job.valid());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: There's no file there."});
  // The double quotes made it a path that doesn't exist. The dialog stays open so the path can be
  // corrected.
  EXPECT_TRUE(ImGui::IsPopupOpen("Open a document", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(DocsHome, FolderIsAddedOnTheWorkerOneAtATime) {
  app_.data_dir = dir_.file("data");
  // Of these five, a.txt, b.md and sub/c.txt are added, which shows that subfolders are searched.
  // broken.pdf is the one that couldn't be read, and plan.dwg is in neither count.
  put("Semester 3/a.txt", "alpha");
  put("Semester 3/b.md", "# bravo");
  put("Semester 3/sub/c.txt", "charlie");
  put("Semester 3/broken.pdf", "%PDF-1.4 nothing more");
  put("Semester 3/plan.dwg", "AC1032");
  // The screen's draw slot lends the add-folder handler to the App.
  frame([&] { docs_screen_draw(app_, st_); });
  ASSERT_TRUE(app_.import_dialog.frame_folder_handler);
  // The blanks around the path are dropped, and true means the folder was taken.
  EXPECT_TRUE(app_.import_dialog.frame_folder_handler(app_, " " + dir_.file("Semester 3") + " "));
  ASSERT_TRUE(st_.folder_job.valid());
  // A second folder waits for the first: nothing is taken until the poll.
  docs_add_folder(st_, app_, dir_.file("Semester 3"));
  EXPECT_EQ(take_toasts(),
            std::vector<std::string>{"error: Still adding the documents in Semester 3 - one folder at a time."});
  show();
  bool progress = false;
  // Only the start is compared, since the count after the bracket changes as the worker goes on.
  for (const std::string& t : texts()) progress |= t.starts_with("Adding the documents in Semester 3 (");
  EXPECT_TRUE(progress);

  // The draw slot takes the result.
  st_.all_index_stale = false;
  for (int i = 0; i < 2000 && st_.folder_job.valid(); ++i) {
    frame([&] { docs_screen_draw(app_, st_); });
    if (st_.folder_job.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(st_.folder_job.valid());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Added 3 documents (1 couldn't be read) from Semester 3"});
  EXPECT_TRUE(st_.all_index_stale);
  EXPECT_EQ(entries_on_disk(), 3u);
  show();
  EXPECT_TRUE(shown("a.txt"));
  EXPECT_TRUE(shown("c.txt"));

  docs_add_folder(st_, app_, put("Semester 3/a.txt", "alpha"));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: That isn't a folder."});
  EXPECT_FALSE(st_.folder_job.valid());
}

TEST_F(DocsHome, QuittingWhileAddingKeepsWhatWasAdded) {
  app_.data_dir = dir_.file("data");
  for (int i = 0; i < 200; ++i) put("many/n" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  docs_add_folder(st_, app_, dir_.file("many"));
  // A second owner of the counters, so they can still be read once the state has been destroyed.
  const std::shared_ptr<FolderAddProgress> progress = st_.folder_progress;
  while (progress->added.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  docs_state_destroy(st_);
  EXPECT_FALSE(st_.folder_job.valid());
  EXPECT_TRUE(progress->stop.load());
  // Destroying the state asked the worker to stop and waited for it, so the count is final here.
  // Each file counted as added must be in the saved library, whether or not all 200 were reached.
  EXPECT_EQ(entries_on_disk(), static_cast<size_t>(progress->added.load()));
}

// Every text the home draws has its Arabic entry: cards, the menu, the open
// dialog, the progress line, the narrow layout, the empty state and the
// notices.
TEST_F(DocsHome, EveryDrawnTextHasAnArabicEntry) {
  app_.data_dir = dir_.file("data");
  put("Semester 3/a.txt", "alpha");
  put("Semester 3/broken.pdf", "%PDF-1.4");
  stored(put("Lecture.txt", "one\ftwo\fthree"), 1);
  tr_set_language("ar");
  tr_watch_misses(true);
  // One age for each wording, singular and plural. The zero is typed because a bare 0 would be an
  // int and the list needs a single type.
  for (int64_t ago : {int64_t{0}, 5 * kMin, 3 * kHour, kDay, 3 * kDay, 31 * kDay, 90 * kDay}) {
    // The library is held only until the end of this statement, so it is free again when show()
    // draws.
    docs_screen_library(app_, st_)->entries.front().opened_at = kNow - ago;
    show();
  }
  right_click("Lecture.txt");
  // The first call starts the worker and the next two are refused, which leaves error notices to
  // be translated below.
  docs_add_folder(st_, app_, dir_.file("Semester 3"));
  docs_add_folder(st_, app_, dir_.file("Semester 3"));
  docs_add_folder(st_, app_, dir_.file("Lecture.txt"));
  st_.open_dialog_requested = true;
  show();
  show();
  ASSERT_TRUE(poll_until_added());
  ui_set_narrow(true);
  show();
  show();
  ui_set_narrow(false);
  docs_screen_library(app_, st_)->entries.clear();
  show();
  // Nothing is removed through the menu in this test, so its notice is queued by hand and must
  // keep the same wording.
  app_show_toast(app_.toasts, "Removed from the list (the file itself stays).", false, 0);
  // take_toasts() puts "error: " before a failure's text. Those 7 characters aren't part of the
  // notice, so they are skipped before it is looked up.
  for (const std::string& t : take_toasts())
    frame([&] { ui_text(t.starts_with("error: ") ? t.c_str() + 7 : t.c_str()); });
  // The student's files and folders, and the UI library's hidden window.
  EXPECT_EQ(tr_misses_except({"Lecture.txt", "a.txt", file_real_path(dir_.file("Lecture.txt")), "Debug"}),
            std::vector<std::string>{});
}

}  // namespace
