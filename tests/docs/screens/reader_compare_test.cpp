// Comparing the open document on the "documents" screen: the compare view's
// counts, word marks, rows on show and clicks, the "Compare with" dialog with
// kept versions and other documents (from the cache, read on the worker,
// dropped once the document is closed, failing), the reader's menu items and
// the Arabic entries of what all of it draws.
#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/doc_pages.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "support/rtl_hooks_reset.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// "line 1\n" ... "line n\n", with line `changed` (1-based) given a word more.
std::string numbered_lines(int n, int changed = 0) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + (i == changed ? " changed" : "") + "\n";
  return out;
}

class ReaderCompare : public Gui {
 protected:
  TempDir dir_;
  App app_;
  DocsScreenState s_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.app_time = 50;
    app_.data_dir = dir_.file("data");
    fs::create_directories(dir_.file("docs"));
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
  }
  void TearDown() override {
    docs_state_destroy(s_);
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
  void draw() {
    g_drawn.clear();
    frame([&] { reader_draw(app_, s_); }, 900);
  }
  // Drawn whole, or after an icon glyph and its two blanks.
  static bool drawn(const std::string& text) { return count(text) > 0; }
  static int count(const std::string& text) {
    return static_cast<int>(std::count_if(g_drawn.begin(), g_drawn.end(), [&](const std::string& d) {
      return d == text || (d.size() == text.size() + 5 && d.ends_with("  " + text));
    }));
  }
  void click(const std::string& text) {
    click_drawn_text(text, [&] { draw(); });
  }
  // Pressed and released, and no frame after: a read it starts is not taken yet.
  void press(const std::string& text) {
    hover_drawn_text(text, [&] { draw(); });
    ImGuiIO& io = ImGui::GetIO();
    io.AddMouseButtonEvent(0, true);
    draw();
    io.AddMouseButtonEvent(0, false);
    draw();
  }

  // An open document not in any library folder.
  void show(const std::vector<std::string>& pages) {
    s_.library = std::make_shared<DocsLibrary>();
    s_.entry.id = "0123456789abcdef";
    s_.doc = doc_of_pages(pages);
    s_.doc.name = "Lecture 3";
    s_.doc_open = true;
    s_.saved_page = 0;
  }

  std::string put(const std::string& name, const std::string& text) {
    const std::string path = dir_.file("docs/" + name);
    write_file_raw(path, text);
    return path;
  }
  // Written again with a later time, so that the library sees a change.
  void change(const std::string& path, const std::string& text) {
    const auto before = fs::last_write_time(path);
    write_file_raw(path, text);
    fs::last_write_time(path, before + std::chrono::seconds(5));
  }
  Library& library() { return docs_screen_shared_library(app_, s_)->lib; }
  const LibraryEntry* entry_of(const std::string& path) {
    return library_find_entry(library(), library_id_for_path(file_real_path(path)));
  }
  // Opened as the screen opens it, the background read taken.
  void open(const std::string& path) {
    ASSERT_TRUE(docs_screen_open_file(app_, s_, path, 0, ""));
    for (int i = 0; i < 2000 && s_.opening_job.valid(); ++i) {
      docs_poll_opening(app_, s_);
      if (s_.opening_job.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(s_.doc_open);
    ASSERT_FALSE(s_.opening_job.valid());
  }
  // Frames until the read of another document has been taken.
  void draw_until_read() {
    for (int i = 0; i < 2000 && s_.compare_job.valid(); ++i) {
      draw();
      if (s_.compare_job.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(s_.compare_job.valid());
    draw();
  }
  void open_dialog() {
    s_.compare_requested = true;
    draw();
    draw();
    ASSERT_TRUE(dialog_open());
  }
  static bool dialog_open() {
    for (ImGuiPopupData& p : GImGui->OpenPopupStack)
      if (p.Window && std::string(p.Window->Name) == "Compare with") return true;
    return false;
  }
  // The compare list's draw list.
  static ImDrawList* list() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).find("/diff_") != std::string::npos) return w->DrawList;
    return draw_list();
  }
};

// Two removed lines then three added ones: two changed rows and one added;
// a changed row's added word in the success colour; the other side newer:
// "the other", and rows don't move the reader.
TEST_F(ReaderCompare, CountsWordsAndTheSides) {
  show({"intro\nthe heart pumps oxygenated blood\nend"});
  reader_open_version(app_, s_, doc_of_pages({"intro\nthe heart pumps blood\nend"}), "Lecture 1", true);
  draw();
  draw();
  for (const char* text : {"the heart pumps", "oxygenated", "blood", "+0 added", "-0 removed", "~1 changed"})
    EXPECT_TRUE(drawn(text)) << text;
  const Extent added = extent_of(u32(ui_success_color()), list());
  EXPECT_GT(added.count, 0);
  EXPECT_NEAR(added.width(), ImGui::CalcTextSize("oxygenated").x, 3);
  EXPECT_EQ(extent_of(u32(ui_danger_color()), list()).count, 0);

  const Document older = doc_of_pages({"intro\nthe heart pumps blood\nold two\nend"});
  show({"intro\nthe heart pumps oxygenated blood\nnew two\nnew three\nend"});
  reader_open_version(app_, s_, older, "Lecture 2", true);
  EXPECT_EQ(s_.tool_page, 2);
  draw();
  draw();
  for (const char* text : {"Compared with Lecture 2", "+1 added", "-0 removed", "~2 changed", "(in this one)",
                           "Only the changes", "new three"})
    EXPECT_TRUE(drawn(text)) << text;
  EXPECT_EQ(count("old"), 1);
  EXPECT_GT(extent_of(u32(ui_danger_color()), list()).count, 0);  // "old" and its strike

  // A newer version from elsewhere: the open one is the older side.
  const Document newer = doc_of_pages({"intro\nend\nnew last"});
  reader_open_version(app_, s_, newer, "Version 3", false);
  draw();
  draw();
  EXPECT_TRUE(drawn("(in the other)"));
  EXPECT_TRUE(drawn("+1 added"));
  s_.page = 0;
  click("new last");
  EXPECT_EQ(s_.tool_page, 2);

  // A document that can't be read changes nothing.
  Document broken;
  broken.error = "The file is empty.";
  reader_open_version(app_, s_, broken, "Broken", true);
  ASSERT_FALSE(app_.toasts.items.empty());
  EXPECT_EQ(app_.toasts.items.back().text, "That version can't be read: The file is empty.");
  EXPECT_TRUE(app_.toasts.items.back().error);
  EXPECT_EQ(s_.compare_label, "Version 3");
}

TEST_F(ReaderCompare, SpacingAndBlankLinesGiveTheSameText) {
  show({"one  two\n\n\tthree \n"});
  reader_open_version(app_, s_, doc_of_pages({" one two\nthree", "\n \n"}), "Lecture 2", true);
  draw();
  EXPECT_TRUE(drawn("The same text"));
  EXPECT_TRUE(drawn("No lines were added, removed or changed (spacing and blank lines don't count)."));
  EXPECT_FALSE(drawn("+0 added"));
}

// One line changed in a long page: with "Only the changes" three rows between
// gap markers; without it every line.
TEST_F(ReaderCompare, OnlyTheChangesShowsOneLineAroundEachChange) {
  show({numbered_lines(60, 30)});
  reader_open_version(app_, s_, doc_of_pages({numbered_lines(60)}), "Lecture 2", true);
  draw();
  draw();
  EXPECT_EQ(count("   ..."), 2);
  EXPECT_TRUE(drawn("line 29"));
  EXPECT_TRUE(drawn("line 30"));
  EXPECT_TRUE(drawn("changed"));
  EXPECT_TRUE(drawn("line 31"));
  EXPECT_FALSE(drawn("line 28"));
  EXPECT_FALSE(drawn("line 1"));

  click("Only the changes");
  EXPECT_FALSE(s_.compare_only_changes);
  draw();
  EXPECT_EQ(count("   ..."), 0);
  EXPECT_TRUE(drawn("line 1"));
  EXPECT_TRUE(drawn("line 2"));
  // The page column: the row's page label.
  EXPECT_TRUE(drawn("Page 1"));
}

// A row goes back to the document at its page; a removed line has no page
// in it and stays; "Back to the document" keeps the comparison.
TEST_F(ReaderCompare, RowsGoBackToTheirPage) {
  show({"first page", "second page\nnew line here", "third page"});
  reader_open_version(app_, s_, doc_of_pages({"first page\nremoved line", "second page", "third page"}), "Lecture 2",
                      true);
  s_.compare_only_changes = false;
  draw();
  click("removed line");
  EXPECT_EQ(s_.tool_page, 2);
  click("third page");
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_EQ(s_.page, 2);

  s_.tool_page = 2;
  draw();
  click("Back to the document");
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_EQ(s_.page, 2);
  EXPECT_FALSE(s_.compare_rows.empty());
}

// The menu's compare and highlights items; the panel holds its place.
TEST_F(ReaderCompare, MenuOpensTheDialogAndTheHighlightsPanel) {
  show({"text"});
  auto open_menu = [&] {
    frame([&] {
      ImGui::OpenPopup("more");
      reader_draw(app_, s_);
    }, 900);
  };
  open_menu();
  click("Compare with...");
  EXPECT_TRUE(dialog_open());
  EXPECT_FALSE(s_.compare_requested);
  click("Cancel");
  EXPECT_FALSE(dialog_open());

  open_menu();
  click("Highlights and notes");
  EXPECT_EQ(s_.panel, 4);
  draw();
  EXPECT_TRUE(drawn("Nothing yet. Highlight a passage by its words, or add a note to this page."));
}

// A kept version made by opening a file, changing it and opening it again:
// listed with its date, compared from the dialog; kept at 0 it has no date.
// The document's own entry is not offered under "Another document".
TEST_F(ReaderCompare, KeptVersionOfARealFileFromTheDialog) {
  const std::string fixtures = std::string(VD_TEST_DIR) + "/../fixtures/";
  const std::string other = put("other.txt", "something else");
  open(other);
  const std::string path = put("essay.odt", read_file_raw(fixtures + "essay-before.odt"));
  open(path);
  docs_close_document(app_, s_);
  change(path, read_file_raw(fixtures + "essay-after.odt"));
  open(path);
  const LibraryEntry own = *entry_of(path);
  const std::string other_name = entry_of(other)->name;

  draw();
  const int own_before = count(own.name);
  open_dialog();
  EXPECT_TRUE(drawn("EARLIER VERSIONS OF THIS FILE"));
  EXPECT_TRUE(drawn("ANOTHER DOCUMENT"));
  EXPECT_TRUE(drawn(other_name));
  EXPECT_EQ(count(own.name), own_before);
  ASSERT_EQ(s_.compare_versions.size(), 1u);
  const KeptVersion v = s_.compare_versions[0];  // a copy: opening the dialog again lists them again
  std::string row;
  for (const std::string& d : g_drawn)
    if (d.starts_with("As it was before ")) row = d;
  EXPECT_TRUE(std::regex_match(row, std::regex("As it was before \\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d\\d:\\d\\d  -  " +
                                                std::to_string(v.pages) + " pages, " + std::to_string(v.words) +
                                                " words")))
      << row;

  click(row);
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(s_.tool_page, 2);
  EXPECT_EQ(s_.compare_label, "the version from before " + row.substr(17, row.find("  -  ") - 17));
  std::vector<const CompareRow*> changes;
  for (const CompareRow& r : s_.compare_rows)
    if (r.kind != '=') changes.push_back(&r);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->kind, '~');
  EXPECT_EQ(changes[0]->text, "The heart pumps oxygenated blood through the arteries to every part of the body.");
  draw();
  EXPECT_TRUE(drawn("~1 changed"));
  EXPECT_TRUE(drawn("oxygenated"));

  library_find_entry(library(), own.id)->versions.at(0).kept_at = 0;
  s_.tool_page = 0;
  open_dialog();
  EXPECT_TRUE(drawn("As it was before   -  " + std::to_string(v.pages) + " pages, " + std::to_string(v.words) +
                    " words"));
}

// "Another document": unchanged, from the cache at once; changed, read on the
// worker with the rows disabled meanwhile, stored, then compared; a read for
// a document closed meanwhile is dropped; a moved file compares from its kept
// text; with neither file nor kept text, the error.
TEST_F(ReaderCompare, AnotherDocumentFromTheCacheOrTheWorker) {
  const std::string a = put("a.txt", "alpha\nbeta\n");
  const std::string b = put("b.txt", "alpha\ngamma\n");
  open(a);
  open(b);
  const std::string name = entry_of(a)->name;

  open_dialog();
  click(name);
  EXPECT_FALSE(s_.compare_job.valid());
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(s_.tool_page, 2);
  EXPECT_EQ(s_.compare_label, name);
  EXPECT_EQ(s_.compare_lines.removed, 1);

  s_.tool_page = 0;
  change(a, "alpha\ngamma\ndelta\n");
  open_dialog();
  press(name);
  EXPECT_TRUE(s_.compare_job.valid());
  EXPECT_EQ(s_.compare_opening_name, name);
  draw_until_read();
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(s_.tool_page, 2);
  EXPECT_EQ(s_.compare_lines.added, 0);
  EXPECT_EQ(s_.compare_lines.removed, 1);  // "delta", only in a.txt
  EXPECT_EQ(entry_of(a)->size, 18u);        // stored in the library
  EXPECT_EQ(library_list_versions(library(), *entry_of(a)).size(), 1u);

  // Closed while the read runs: the result is dropped.
  s_.tool_page = 0;
  change(a, "omega\n");
  open_dialog();
  press(name);
  ASSERT_TRUE(s_.compare_job.valid());
  docs_close_document(app_, s_);
  open(b);
  draw_until_read();
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_TRUE(s_.compare_rows.empty());
  EXPECT_EQ(entry_of(a)->size, 18u);  // not stored either

  fs::remove(a);
  open_dialog();
  click(name);
  EXPECT_EQ(s_.tool_page, 2);
  EXPECT_EQ(s_.compare_label, name);
  EXPECT_TRUE(app_.toasts.items.empty() || !app_.toasts.items.back().error);

  LibraryEntry gone;
  gone.id = "fedcba9876543210";
  gone.name = "gone.txt";
  gone.path = dir_.file("docs/gone.txt");
  library().entries.push_back(gone);
  s_.tool_page = 0;
  open_dialog();
  click("gone.txt");
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_TRUE(dialog_open());
  ASSERT_FALSE(app_.toasts.items.empty());
  EXPECT_EQ(app_.toasts.items.back().text, "There's no file there.");
  EXPECT_TRUE(app_.toasts.items.back().error);
}

// While a read runs the dialog says so and its rows do nothing; when the read
// fails and nothing is kept, its message.
TEST_F(ReaderCompare, RowsWaitForTheRead) {
  const std::string a = put("a.txt", "alpha\n");
  open(a);
  open(put("b.txt", "beta\n"));
  const std::string name = entry_of(a)->name;
  std::promise<DocsOpened> read;
  s_.compare_job = read.get_future().share();
  s_.compare_generation = s_.view_generation;
  s_.compare_opening_name = "c.txt";
  s_.compare_opening_id = "fedcba9876543210";
  s_.compare_opening_path = dir_.file("docs/c.txt");
  open_dialog();
  EXPECT_TRUE(drawn("Opening c.txt..."));
  click(name);
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_TRUE(dialog_open());
  EXPECT_EQ(s_.compare_opening_name, "c.txt");

  DocsOpened failed;
  failed.message = "Couldn't read that file.";
  read.set_value(std::move(failed));
  draw();
  EXPECT_FALSE(s_.compare_job.valid());
  EXPECT_EQ(s_.tool_page, 0);
  ASSERT_FALSE(app_.toasts.items.empty());
  EXPECT_EQ(app_.toasts.items.back().text, "Couldn't read that file.");
  EXPECT_TRUE(app_.toasts.items.back().error);
  draw();
  EXPECT_FALSE(drawn("Opening c.txt..."));
  click(name);
  EXPECT_EQ(s_.tool_page, 2);
}

// Cancelled while the other document is read: the read is kept in the
// library when it lands, but no comparison opens.
TEST_F(ReaderCompare, CancelDuringTheReadComparesNothing) {
  open(put("b.txt", "beta\n"));
  const std::string c = put("c.txt", "gamma\n");
  struct stat st {};
  ASSERT_EQ(::stat(c.c_str(), &st), 0);
  std::promise<DocsOpened> read;
  s_.compare_job = read.get_future().share();
  s_.compare_generation = s_.view_generation;
  s_.compare_opening_name = "c.txt";
  s_.compare_opening_id = library_id_for_path(file_real_path(c));
  s_.compare_opening_path = file_real_path(c);
  s_.compare_opening_size = static_cast<uint64_t>(st.st_size);
  s_.compare_opening_modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  open_dialog();
  click("Cancel");
  EXPECT_FALSE(dialog_open());
  const size_t toasts = app_.toasts.items.size();

  DocsOpened done;
  done.doc = doc_of_pages({"gamma"});
  read.set_value(std::move(done));
  draw();
  EXPECT_FALSE(s_.compare_job.valid());
  EXPECT_EQ(s_.tool_page, 0);
  EXPECT_EQ(app_.toasts.items.size(), toasts);
  Document kept;
  ASSERT_TRUE(library_load_document(library(), library_id_for_path(file_real_path(c)), kept));
  EXPECT_EQ(kept.pages.at(0).text, "gamma");
}

// Dates are drawn with the month translated, so a row or label left in
// English is looked for by its words too.
TEST_F(ReaderCompare, EveryDrawnTextHasAnArabicEntry) {
  const std::string a = put("a.txt", "alpha\nbeta\n");
  const std::string b = put("b.txt", "alpha\ngamma\n");
  open(a);
  change(a, "alpha\nbeta changed\n");
  open(b);
  tr_set_language("ar");
  tr_watch_misses(true);
  auto no_english = [&](const char* start) {
    for (const std::string& d : g_drawn) EXPECT_EQ(d.find(start), std::string::npos) << d;
  };
  open_dialog();  // b.txt has no kept version
  std::promise<DocsOpened> read;
  s_.compare_job = read.get_future().share();
  s_.compare_generation = s_.view_generation;
  s_.compare_opening_name = "a.txt";
  draw();
  DocsOpened failed;
  failed.message = "Couldn't read that file.";
  read.set_value(std::move(failed));
  draw();
  ASSERT_TRUE(dialog_open());
  click("a.txt");  // read on the worker: a.txt changed
  draw_until_read();
  ASSERT_EQ(s_.tool_page, 2);
  reader_open_version(app_, s_, doc_of_pages({"alpha\nbeta\n"}), "a.txt", false);
  draw();
  draw();

  open(a);
  open_dialog();
  no_english("As it was before");
  click_drawn_text("As it was before", [&] { draw(); }, 0, false);
  ASSERT_EQ(s_.tool_page, 2);
  draw();
  no_english("Compared with");
  no_english("the version from before");
  reader_open_version(app_, s_, doc_of_pages({"alpha\nbeta changed\n"}), "b.txt", true);
  draw();
  Document broken;
  broken.error = "The file is empty.";
  reader_open_version(app_, s_, broken, "b.txt", true);
  for (const Toast& t : app_.toasts.items) frame([&] { ui_text(t.text.c_str()); });
  // The documents' names, the UI library's hidden window and what the text
  // finder looked up for the click.
  EXPECT_EQ(tr_misses_except({"a.txt", "b.txt", "Debug", "As it was before"}), std::vector<std::string>{});
}

}  // namespace
