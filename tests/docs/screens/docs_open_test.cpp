// Opening documents on the "documents" screen: which dropped files it takes,
// cached and background opens, start pages, reopening, moved and gone files,
// what closing and quitting store, reads dropped once the view moved on, the
// search run on opening, and Arabic entries for what the home and prompt draw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/open.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

namespace fs = std::filesystem;

// Three pages, split at form feeds.
const char* const kThreePages = "alpha one\fbravo two\fcharlie three";

class DocsOpen : public ::testing::Test {
 protected:
  TempDir dir_;
  App app_;
  std::unique_ptr<DocsScreen> screen_ = std::make_unique<DocsScreen>("documents", "Books and PDFs", true);
  DocsScreenState& s_ = screen_->state;

  void SetUp() override {
    app_.data_dir = dir_.file("data");
    fs::create_directories(dir_.file("docs"));
  }

  std::string put(const std::string& name, const std::string& text = kThreePages) {
    const std::string path = dir_.file("docs/" + name);
    write_file_raw(path, text);
    return path;
  }
  // The tests run on one thread: the lock is not held across calls.
  Library& library() { return docs_screen_shared_library(app_, s_)->lib; }
  const LibraryEntry* entry_of(const std::string& path) {
    return library_find_entry(library(), library_id_for_path(file_real_path(path)));
  }
  const Toast& last_toast() const { return app_.toasts.items.back(); }

  // Polls as the frames do until the read has been taken.
  bool poll_until_taken() {
    for (int i = 0; i < 2000; ++i) {
      docs_poll_opening(app_, s_);
      if (!s_.opening_job.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // A file read in the background and shown, so that the library holds it.
  void open_new(const std::string& path, int32_t page = -1) {
    ASSERT_TRUE(docs_screen_open_file(app_, s_, path, page, ""));
    ASSERT_TRUE(poll_until_taken());
    ASSERT_TRUE(s_.doc_open);
  }
};

TEST(DocsFileKind, LeavesTextAndDataFilesToTheImport) {
  const struct {
    const char* path;
    int kind;
  } rows[] = {
      {"/a/b.csv", 0},          {"/a/B.CSV", 0},         {"/a/b.TSV", 0},        {"/a/b.Txt", 0},
      {"/a/b.md", 0},           {"/a/b.JSON", 0},        {"/a/b.pdf", kDocPdf},  {"/a/B.PDF", kDocPdf},
      {"/a/b.docx", kDocDocx},  {"/a/b.py", kDocCode},   {"/a/b.svg", kDocSvg},  {"/a/b.nothing", 0},
      {"/a/noextension", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(docs_screen_file_kind(r.path), r.kind) << r.path;
}

TEST_F(DocsOpen, DropHandlerRefusesFilesForTheImportAndOpensOthers) {
  EXPECT_FALSE(docs_drop_open_handler(app_, s_, put("cards.CSV", "a,b\n")));
  EXPECT_TRUE(app_.toasts.items.empty());
  EXPECT_FALSE(s_.opening_job.valid());
  EXPECT_TRUE(docs_drop_open_handler(app_, s_, put("lecture.html", "<p>hello</p>")));
  EXPECT_TRUE(s_.opening_job.valid());
  ASSERT_TRUE(poll_until_taken());
  EXPECT_TRUE(s_.doc_open);
}

TEST_F(DocsOpen, NewFileIsReadInTheBackgroundThenCachedFileOpensAtOnce) {
  const std::string path = put("notes.txt");
  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, -1, ""));
  EXPECT_FALSE(s_.doc_open);  // nothing changes until the read is taken
  EXPECT_TRUE(s_.opening_job.valid());
  EXPECT_EQ(s_.opening_name, "notes.txt");
  EXPECT_EQ(last_toast().text, "Opening notes.txt...");
  EXPECT_FALSE(last_toast().error);

  // A second open while the first is still to be taken is refused by name.
  const std::string other = put("other.txt");
  ASSERT_TRUE(docs_screen_open_file(app_, s_, other, -1, ""));
  EXPECT_EQ(last_toast().text, "Still opening notes.txt - one at a time.");
  EXPECT_TRUE(last_toast().error);
  EXPECT_EQ(s_.opening_name, "notes.txt");

  ASSERT_TRUE(poll_until_taken());
  ASSERT_TRUE(s_.doc_open);
  EXPECT_EQ(s_.doc.pages.size(), 3u);
  EXPECT_EQ(s_.opening_name, "");
  EXPECT_EQ(s_.opening_page, -1);
  ASSERT_NE(entry_of(path), nullptr);
  EXPECT_EQ(entry_of(path)->pages, 3);
  EXPECT_EQ(s_.entry.id, entry_of(path)->id);
  EXPECT_EQ(entry_of(other), nullptr);

  docs_close_document(app_, s_);
  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, 1, ""));
  EXPECT_FALSE(s_.opening_job.valid());
  EXPECT_TRUE(s_.doc_open);
  EXPECT_EQ(s_.page, 1);
}

TEST_F(DocsOpen, StartPageIsHeldToThePages) {
  const std::string path = put("book.txt");
  open_new(path);
  const std::string id = s_.entry.id;
  const struct {
    int32_t asked;
    int32_t stored;
    int32_t page;
  } rows[] = {
      {0, 2, 0},   // "Open at the start"
      {-1, 2, 2},  // the entry's last page
      {-1, 9, 2},  // a stored page beyond the end
      {7, 0, 2},   // an asked page beyond the end
      {1, 2, 1},
  };
  for (const auto& r : rows) {
    docs_close_document(app_, s_);
    library_set_last_page(library(), id, r.stored);
    ASSERT_TRUE(docs_screen_open_file(app_, s_, path, r.asked, ""));
    EXPECT_EQ(s_.page, r.page) << r.asked << " " << r.stored;
    EXPECT_EQ(s_.scroll_to_page, r.page);
    EXPECT_EQ(s_.saved_page, r.page);
  }

  // A document without pages starts at 0 whatever is stored.
  LibraryEntry empty;
  empty.id = "0123456789abcdef";
  empty.last_page = 4;
  docs_apply_opened(app_, s_, DocsOpened{}, empty, -1, "");
  EXPECT_TRUE(s_.doc_open);
  EXPECT_EQ(s_.page, 0);
  EXPECT_EQ(reader_page_count(s_), 0);
}

TEST_F(DocsOpen, ReopeningTheOpenFileStoresThePageAndStartsWhereTheEntrySaid) {
  const std::string path = put("book.txt");
  open_new(path, 1);
  EXPECT_EQ(entry_of(path)->last_page, 0);
  s_.page = 2;  // turned a page, not yet remembered
  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, -1, ""));
  EXPECT_TRUE(s_.doc_open);
  EXPECT_EQ(s_.page, 0);                     // the entry as looked up before the close
  EXPECT_EQ(entry_of(path)->last_page, 2);  // stored by the close
}

TEST_F(DocsOpen, MovedFileOpensFromItsKeptTextAndGoneFileIsNamed) {
  const std::string path = put("moved.txt");
  open_new(path);
  library_set_last_page(library(), s_.entry.id, 1);
  const LibraryEntry entry = *entry_of(path);
  s_.panel = 1;
  docs_close_document(app_, s_);
  fs::remove(path);

  EXPECT_TRUE(docs_open_entry(app_, s_, entry, -1, "charlie"));
  EXPECT_TRUE(s_.doc_open);
  EXPECT_EQ(s_.doc.pages.size(), 3u);
  EXPECT_EQ(s_.panel, 1);
  EXPECT_EQ(s_.pdf_doc, 0);
  EXPECT_EQ(s_.search_query, "charlie");
  ASSERT_EQ(s_.search_hits.size(), 1u);
  EXPECT_EQ(s_.page, 2);  // moved to the hit
  EXPECT_EQ(s_.saved_page, 1);
  EXPECT_EQ(last_toast().text, "The file has moved - showing the text kept from when it was opened.");
  EXPECT_FALSE(last_toast().error);

  LibraryEntry gone = entry;
  gone.id = "fedcba9876543210";  // nothing kept under it
  gone.path = dir_.file("docs/gone.txt");
  docs_close_document(app_, s_);
  EXPECT_FALSE(docs_open_entry(app_, s_, gone, -1, ""));
  EXPECT_FALSE(s_.doc_open);
  EXPECT_EQ(last_toast().text, "The file isn't there any more (" + gone.path + ").");
  EXPECT_TRUE(last_toast().error);

  EXPECT_FALSE(docs_screen_open_file(app_, s_, gone.path, -1, ""));
  EXPECT_EQ(last_toast().text, "There's no file there.");
}

TEST_F(DocsOpen, ClosingAndQuittingStoreThePageOnlyWhenItChanged) {
  const std::string path = put("book.txt");
  open_new(path, 1);
  const std::string id = s_.entry.id;

  library_set_last_page(library(), id, 2);  // stored meanwhile elsewhere
  docs_close_document(app_, s_);            // page 1 was not turned
  EXPECT_EQ(entry_of(path)->last_page, 2);

  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, 1, ""));
  s_.page = 0;
  docs_close_document(app_, s_);
  EXPECT_EQ(entry_of(path)->last_page, 0);

  // Quitting with nothing open stores nothing.
  library_set_last_page(library(), id, 2);
  s_.page = 1;
  screen_->on_leave(app_);
  EXPECT_EQ(entry_of(path)->last_page, 2);

  // Quitting on a page that was turned stores it; on the stored one nothing.
  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, 2, ""));
  s_.page = 1;
  screen_->on_leave(app_);
  EXPECT_EQ(entry_of(path)->last_page, 1);
  library_set_last_page(library(), id, 0);
  screen_->on_leave(app_);
  EXPECT_EQ(entry_of(path)->last_page, 0);
}

TEST_F(DocsOpen, ReadFinishingAfterTheViewMovedOnIsDropped) {
  const std::string shown = put("shown.txt");
  open_new(shown);
  const std::string late = put("late.txt", "late text");

  // The reader was closed while the file was read.
  ASSERT_TRUE(docs_screen_open_file(app_, s_, late, -1, ""));
  docs_close_document(app_, s_);
  ASSERT_TRUE(poll_until_taken());
  EXPECT_FALSE(s_.doc_open);
  EXPECT_EQ(entry_of(late), nullptr);
  EXPECT_EQ(s_.opening_name, "");

  // Another document (kept text of a moved file) was opened meanwhile.
  const std::string moved = put("moved.txt");
  open_new(moved);
  const LibraryEntry moved_entry = s_.entry;
  docs_close_document(app_, s_);
  fs::remove(moved);
  ASSERT_TRUE(docs_screen_open_file(app_, s_, late, -1, ""));
  ASSERT_TRUE(docs_open_entry(app_, s_, moved_entry, -1, ""));
  ASSERT_TRUE(poll_until_taken());
  EXPECT_EQ(s_.entry.id, moved_entry.id);
  EXPECT_EQ(entry_of(late), nullptr);

  // The screen was left (the program quits).
  ASSERT_TRUE(docs_screen_open_file(app_, s_, late, -1, ""));
  screen_->on_leave(app_);
  ASSERT_TRUE(poll_until_taken());
  EXPECT_EQ(s_.entry.id, moved_entry.id);
  EXPECT_EQ(entry_of(late), nullptr);
  const size_t toasts = app_.toasts.items.size();
  docs_poll_opening(app_, s_);
  EXPECT_EQ(app_.toasts.items.size(), toasts);
}

TEST_F(DocsOpen, QuitWhileAReadRunsWaitsForIt) {
  std::string big(8 << 20, 'x');
  for (size_t i = 4000; i < big.size(); i += 4000) big[i] = '\f';
  const std::string path = put("big.txt", big);
  ASSERT_TRUE(docs_screen_open_file(app_, s_, path, -1, ""));
  screen_->on_leave(app_);
  screen_.reset();  // waits for the read; nothing is left running
  Library kept;
  library_open(kept, app_.data_dir);
  EXPECT_EQ(library_find_entry(kept, library_id_for_path(file_real_path(path))), nullptr);
}

TEST_F(DocsOpen, ReadErrorsAreShownAndNothingIsStored) {
  const std::string empty = put("empty.txt", "");
  ASSERT_TRUE(docs_screen_open_file(app_, s_, empty, -1, ""));
  ASSERT_TRUE(poll_until_taken());
  EXPECT_FALSE(s_.doc_open);
  EXPECT_EQ(last_toast().text, "The file is empty.");
  EXPECT_TRUE(last_toast().error);
  EXPECT_EQ(entry_of(empty), nullptr);

  EXPECT_FALSE(docs_screen_open_file(app_, s_, dir_.file("docs"), -1, ""));
  EXPECT_EQ(last_toast().text, "That's a folder, not a file.");
}

TEST_F(DocsOpen, WithoutTheEnginePdfsReadAsTextAndDrawingsNeedLines) {
  const std::string fixtures = VD_TEST_DIR "/../fixtures/";
  const std::string pdf = put("notes.pdf", read_file_raw(fixtures + "notes.pdf"));
  open_new(pdf);
  EXPECT_EQ(s_.pdf_doc, 0);
  EXPECT_FALSE(s_.password_prompt);
  EXPECT_GT(s_.doc.pages.size(), 0u);
  EXPECT_EQ(reader_page_count(s_), static_cast<int32_t>(s_.doc.pages.size()));

  const std::string locked = put("locked.pdf", read_file_raw(fixtures + "notes-locked.pdf"));
  open_new(locked);
  EXPECT_EQ(s_.pdf_doc, 0);
  EXPECT_FALSE(s_.password_prompt);  // only the engine asks for a password

  open_new(put("plan.dxf", read_file_raw(fixtures + "plan.dxf")));
  EXPECT_NE(s_.drawing, nullptr);
  open_new(put("words.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
               "<text x=\"1\" y=\"5\">Only words</text></svg>"));
  EXPECT_EQ(s_.drawing, nullptr);
}

TEST_F(DocsOpen, LibraryIsOpenedOnceAndKept) {
  Library& first = library();
  EXPECT_EQ(first.folder, dir_.file("data/reader"));
  open_new(put("kept.txt"));
  library_remove(first, s_.entry.id);
  EXPECT_EQ(&library(), &first);
}

// A document of ten pages; the word "mark" on pages 2 and 7.
class ReaderSearch : public ::testing::Test {
 protected:
  DocsScreenState s_;
  void SetUp() override {
    docs_state_init(s_);
    for (int i = 0; i < 10; ++i) {
      DocPage p;
      p.text = i == 2 || i == 7 ? "a mark here" : "plain words about chemistry";
      s_.doc.pages.push_back(p);
    }
    s_.doc_open = true;
    s_.entry.id = "0123456789abcdef";
    search_index_add_document(s_.index, s_.entry.id, s_.doc);
  }
};

TEST_F(ReaderSearch, SelectsTheFirstHitFromThePageOnAndWrapsAround) {
  s_.page = 5;
  reader_search(s_, "  mark ");
  EXPECT_EQ(s_.search_query, "mark");
  ASSERT_EQ(s_.search_hits.size(), 2u);
  EXPECT_EQ(s_.search_hits[0].page, 2);
  EXPECT_EQ(s_.search_current, 1);
  EXPECT_EQ(s_.page, 7);
  EXPECT_EQ(s_.search_words, (std::vector<std::string>{"mark"}));

  s_.page = 9;
  reader_search(s_, "mark");
  EXPECT_EQ(s_.search_current, 0);
  EXPECT_EQ(s_.page, 2);

  reader_select_hit(s_, -1);
  EXPECT_EQ(s_.search_current, 1);
  reader_select_hit(s_, 2);
  EXPECT_EQ(s_.search_current, 0);
  EXPECT_EQ(s_.page, 2);

  reader_search(s_, "   ");
  EXPECT_EQ(s_.search_query, "");
  EXPECT_TRUE(s_.search_hits.empty());
  EXPECT_EQ(s_.search_current, -1);
  EXPECT_TRUE(s_.search_words.empty());
  reader_select_hit(s_, 0);  // no hits: nothing happens
  EXPECT_EQ(s_.search_current, -1);
}

TEST_F(ReaderSearch, WordsSuggestionsAndErrors) {
  const struct {
    const char* query;
    std::vector<std::string> words;
    const char* suggestion;
    bool error;
  } rows[] = {
      {"\"a mark\"", {"a mark"}, "", false},
      {"mark* ~here", {"mark", "here"}, "", false},
      {"re:ma.k", {}, "", false},
      {"chemistyr", {"chemistyr"}, "chemistry", false},
      {"CHEMISTRY", {"CHEMISTRY"}, "", false},  // found: no suggestion
      {"Chemistri plan", {"Chemistri", "plan"}, "chemistry plain", false},
      {"re:(", {}, "", true},
  };
  for (const auto& r : rows) {
    reader_search(s_, r.query);
    EXPECT_EQ(s_.search_words, r.words) << r.query;
    EXPECT_EQ(s_.search_suggestion, r.suggestion) << r.query;
    EXPECT_EQ(!s_.search_error.empty(), r.error) << r.query;
  }
}

// What the home, the opening line and the password prompt draw has Arabic.
class DocsHomeArabic : public ScreenFixture<DocsScreenState> {};

TEST_F(DocsHomeArabic, EveryDrawnTextHasAnEntry) {
  TempDir dir;
  app_.data_dir = dir.file("data");
  const std::string path = dir.file("Lecture 3.txt");
  write_file_raw(path, kThreePages);
  Document doc;
  LibraryEntry entry;
  ASSERT_TRUE(library_open_file(*docs_screen_library(app_, st_), path, doc, entry, nullptr));

  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  const std::string late = dir.file("slides.txt");
  write_file_raw(late, "x");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, late, -1, ""));
  st_.doc_open = true;  // the prompt asks for an open PDF
  st_.entry.path = st_.pdf_path = dir.file("locked.pdf");
  st_.password_prompt = true;
  st_.password_error = "That password isn't right.";
  bool prompt_open = false;
  for (int i = 0; i < 3; ++i) {
    frame([&] {
      st_.doc_open = false;
      ui_text(("Opening " + st_.opening_name + " (can take a moment for a big file)...").c_str());
      docs_library_home(app_, st_);
      st_.doc_open = true;
      reader_password_prompt(app_, st_);
      prompt_open = ImGui::IsPopupOpen("This PDF has a password");
    });
  }
  EXPECT_TRUE(prompt_open);
  for (const Toast& t : app_.toasts.items) frame([&] { ui_text(t.text.c_str()); });
  // The student's file name and the UI library's hidden window.
  EXPECT_EQ(tr_misses_except({"Lecture 3.txt", "Debug"}), std::vector<std::string>{});
  tr_watch_misses(false);
  docs_state_destroy(st_);
}

}  // namespace
