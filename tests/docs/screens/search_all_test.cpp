// The search of every document drawn headless: blanks search nothing, typing
// waits for Enter, the results grouped under a heading per run of a
// document, the error line, a row opening its page with the query, the
// library's changes seen by the next search, and Arabic entries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

class SearchAll : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.data_dir = dir_.file("data");
  }
  void TearDown() override {
    docs_state_destroy(st_);
    ScreenFixture::TearDown();
  }
  // A text file of pages (split at form feeds) in the library.
  std::string add(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    write_file_raw(path, text);
    Document doc;
    LibraryEntry entry;
    EXPECT_TRUE(library_open_file(*docs_screen_library(app_, st_), path, doc, entry, nullptr));
    return path;
  }
  void show() {
    frame([&] {
      rtl_capture_frame_begin();
      docs_search_all(app_, st_);
    });
  }
  // Frames until the search handed over has landed.
  void settle() {
    for (int i = 0; i < 4000 && st_.search_all_running; ++i) {
      show();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(st_.search_all_running);
    show();
  }
  // The text as left in the field while it is not being edited: it is searched.
  void search(const std::string& query) {
    st_.search_all_input = query;
    show();
    settle();
  }
  // The texts drawn in the last frame that start with the prefix.
  std::vector<std::string> drawn_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& t : texts())
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }
  // A heading as captured (its icon left out).
  static std::string heading(const std::string& name) { return name; }
};

TEST_F(SearchAll, BlanksSearchNothing) {
  add("Cells.txt", "cell membrane");
  for (const char* blank : {"", "   ", " \t "}) {
    st_.search_all_input = blank;
    st_.search_all_query = "old";
    show();
    EXPECT_FALSE(st_.search_all_running) << "[" << blank << "]";
    EXPECT_EQ(st_.search_all_query, "");
    EXPECT_FALSE(shown("Press Enter to search."));
  }
  EXPECT_EQ(st_.all_index, nullptr);
}

TEST(SearchAllShows, ResultsOfTheFieldOrEarlierOnesWhileANewSearchRuns) {
  const struct {
    const char* input;
    const char* query;
    bool running, shows;
  } rows[] = {
      {"cell", "cell", false, true},  {"cells", "cell", false, false}, {"cells", "cell", true, true},
      {"cells", "", true, false},     {"  ", "", false, false},        {" ", " ", true, false},
  };
  for (const auto& r : rows) {
    DocsScreenState s;
    s.search_all_input = r.input;
    s.search_all_query = r.query;
    s.search_all_running = r.running;
    EXPECT_EQ(docs_search_all_shows_results(s), r.shows) << r.input << "|" << r.query << "|" << r.running;
  }
}

TEST_F(SearchAll, HeadingsForEachRunOfADocument) {
  // Ranked by how often the word occurs: a run of Bio, then Chem, then Bio again.
  add("Bio.txt", "enzyme enzyme enzyme enzyme enzyme\fenzyme enzyme enzyme enzyme\fenzyme once, among many other words");
  add("Chem.txt", "enzyme enzyme enzyme and a catalyst");
  search("enzyme");
  EXPECT_EQ(st_.search_all_query, "enzyme");
  ASSERT_EQ(st_.search_all_hits.size(), 4u);
  EXPECT_TRUE(shown("4 pages found"));
  std::vector<std::string> order;
  for (const CapturedText& t : rtl_captured_texts())
    if (t.text == heading("Bio.txt") || t.text == heading("Chem.txt") || t.text.rfind("Page ", 0) == 0)
      order.push_back(t.text.substr(0, t.text.find("   ")));
  std::vector<std::string> want;
  std::string last;
  for (const SearchHit& h : st_.search_all_hits) {
    const std::string name = st_.search_all_names[h.doc_id];
    if (name != last) want.push_back(heading(name));
    last = name;
    want.push_back("Page " + std::to_string(h.page + 1));
  }
  EXPECT_EQ(order, want);
  int headings = 0;
  for (const std::string& t : order) headings += t == heading("Bio.txt") ? 1 : 0;
  EXPECT_EQ(headings, 2) << "Bio's pages are not all ranked together";
  // The snippet without its match marks.
  EXPECT_EQ(drawn_starting("Page 3").size(), 1u);
  EXPECT_EQ(drawn_starting("Page 3")[0].find('\x01'), std::string::npos);
}

TEST_F(SearchAll, ErrorsAndNothingFound) {
  add("Cells.txt", "cell membrane");
  search("re:(");
  EXPECT_TRUE(shown("That isn't a valid regular expression."));
  EXPECT_TRUE(drawn_starting("Page").empty());
  search("kinase");
  EXPECT_TRUE(shown("Nothing found"));
  EXPECT_TRUE(shown("Try fewer words, prefix* or ~fuzzy."));
}

TEST_F(SearchAll, TypingWaitsForEnter) {
  add("Cells.txt", "cell membrane");
  ImGuiIO& io = ImGui::GetIO();
  st_.focus_search = true;
  show();
  show();
  io.AddInputCharactersUTF8("cell");
  for (int i = 0; i < 5; ++i) show();
  EXPECT_EQ(st_.search_all_input, "cell");
  EXPECT_FALSE(st_.search_all_running);
  EXPECT_EQ(st_.all_index, nullptr);
  EXPECT_TRUE(shown("Press Enter to search."));
  io.AddKeyEvent(ImGuiKey_Enter, true);
  show();
  io.AddKeyEvent(ImGuiKey_Enter, false);
  EXPECT_TRUE(st_.search_all_running);
  settle();
  EXPECT_EQ(st_.search_all_query, "cell");
  EXPECT_TRUE(shown("1 page found"));

  // Editing hides the results without dropping them; the searched text shows them again.
  st_.focus_search = true;
  show();
  show();
  io.AddInputCharactersUTF8("s");
  show();
  show();
  EXPECT_TRUE(shown("Press Enter to search."));
  EXPECT_EQ(st_.search_all_hits.size(), 1u);
  io.AddKeyEvent(ImGuiKey_Backspace, true);
  show();
  io.AddKeyEvent(ImGuiKey_Backspace, false);
  show();
  EXPECT_EQ(st_.search_all_input, "cell");
  EXPECT_TRUE(shown("1 page found"));
}

TEST_F(SearchAll, ARowOpensItsPageWithTheQuery) {
  add("Other.txt", "nothing here");
  add("Lecture.txt", "intro\fmore intro\fthe krebs cycle in detail\fsummary");
  search("krebs cycle");
  ASSERT_EQ(drawn_starting("Page 3").size(), 1u);
  click_drawn_text(drawn_starting("Page 3")[0], [&] { show(); });
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.entry.name, "Lecture.txt");
  EXPECT_EQ(st_.page, 2);
  EXPECT_EQ(st_.search_query, "krebs cycle");
  ASSERT_FALSE(st_.search_hits.empty());
  EXPECT_EQ(st_.search_hits[0].page, 2);
  // The reader's field holds the query, so Enter there goes to the next hit
  // rather than ending the search.
  EXPECT_EQ(st_.search_input, "krebs cycle");
}

// Opening a changed file, adding one and removing one: the next search sees it.
TEST_F(SearchAll, TheNextSearchSeesTheLibraryChange) {
  const std::string lecture = add("Lecture.txt", "glucose is split");
  search("glucose");
  EXPECT_EQ(st_.search_all_hits.size(), 1u);

  // The file changed and is opened again (its text is read and stored).
  write_file_raw(lecture, "glucose is split\ffructose too, a longer text than before");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, lecture, -1, ""));
  for (int i = 0; i < 4000 && st_.opening_job.valid(); ++i) {
    docs_poll_opening(app_, st_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(st_.doc_open);
  EXPECT_TRUE(st_.all_index_stale);
  docs_close_document(app_, st_);
  search("fructose");
  EXPECT_EQ(st_.search_all_hits.size(), 1u);
  EXPECT_FALSE(st_.all_index_stale);

  // Added as the folder add does, then removed as the home does.
  const std::string notes = add("Notes.txt", "fructose and glucose");
  st_.all_index_stale = true;
  search("glucose");
  EXPECT_EQ(st_.search_all_hits.size(), 2u);
  library_remove(*docs_screen_library(app_, st_), library_id_for_path(file_real_path(notes)));
  st_.all_index_stale = true;
  st_.search_all_input = "glucose ";  // another text, so it is searched again
  show();
  settle();
  ASSERT_EQ(st_.search_all_hits.size(), 1u);
  EXPECT_TRUE(shown(heading("Lecture.txt")));
  EXPECT_FALSE(shown(heading("Notes.txt")));
  EXPECT_EQ(st_.search_all_names.count(library_id_for_path(file_real_path(notes))), 0u);
}

// Every text the search draws has its Arabic entry.
TEST_F(SearchAll, EveryDrawnTextHasAnArabicEntry) {
  add("Bio.txt", "enzyme\fenzyme enzyme");
  add("Chem.txt", "enzyme");
  tr_set_language("ar");
  tr_watch_misses(true);
  show();  // the hint
  for (const char* q : {"enzyme", "re:(", "kinase"}) search(q);
  for (int hits : {1, 2}) {
    st_.search_all_input = "enzyme";
    show();
    settle();
    ASSERT_GE(st_.search_all_hits.size(), static_cast<size_t>(hits));
  }
  st_.search_all_input = "enzym";  // not searched yet
  st_.focus_search = true;
  show();
  show();
  // The progress lines, while a build is running and after.
  st_.search_all_running = true;
  show();
  frame([&] { ui_muted_textf("Indexing your documents (%d of %d)...", 3, 300); });
  frame([&] { ui_muted_textf("%s", "Searching..."); });
  st_.search_all_running = false;
  std::vector<std::string> kept = {"Bio.txt", "Chem.txt", "Debug"};
  for (const SearchHit& h : st_.search_all_hits) kept.push_back(h.snippet);
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
  tr_watch_misses(false);
}

}  // namespace
