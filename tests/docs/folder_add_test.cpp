// Adding a folder's documents: the notice and the folder's name, the walk
// over a real tree (kinds, links, unreadable files, skipped drawings), the
// cap of 300 also on a second run, the stop flag, and the shared library
// open that the walk's worker uses.
#include "docs/folder_add.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json_util.h"
#include "docs/library.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = VD_TEST_DIR "/fixtures/";

// The bracket appears only when something couldn't be read, "document" is singular for exactly 1,
// and without a folder the name and counts are ignored.
TEST(FolderAddNotice, CountsAndName) {
  const struct {
    bool is_folder;
    int added, unreadable;
    const char* expected;
  } rows[] = {
      {true, 12, 2, "Added 12 documents (2 couldn't be read) from Semester 3"},
      {true, 1, 0, "Added 1 document from Semester 3"},
      {true, 0, 0, "Added 0 documents from Semester 3"},
      {true, 1, 1, "Added 1 document (1 couldn't be read) from Semester 3"},
      {true, 300, 0, "Added 300 documents from Semester 3"},
      {false, 0, 0, "That isn't a folder."},
  };
  for (const auto& r : rows) {
    FolderAddResult result;
    result.is_folder = r.is_folder;
    result.added = r.added;
    result.unreadable = r.unreadable;
    result.folder_name = "Semester 3";
    EXPECT_EQ(folder_add_notice(result), r.expected);
  }
  // Blanks around the path and slashes at its end are dropped before the last part is taken; "/"
  // has no other part and stays.
  const struct {
    const char* folder;
    const char* name;
  } names[] = {{"/home/you/Semester 3", "Semester 3"}, {"/home/you/Semester 3//", "Semester 3"},
               {"  /a/b \t", "b"}, {"notes", "notes"}, {"/", "/"}};
  for (const auto& n : names) EXPECT_EQ(folder_add_name(n.folder), n.name) << n.folder;
}

// Gives each test its own temporary folder and empty library, since gtest builds a new fixture
// object per test.
class FolderAddWalk : public ::testing::Test {
 protected:
  // Declared first, so it is destroyed after lib_, whose data lies inside it.
  TempDir dir_;
  Library lib_;
  std::mutex lock_;

  // The library's data sits beside the folders that are walked, not inside them, so the walk
  // doesn't meet its files.
  void SetUp() override { library_open(lib_, dir_.file("data")); }
  // Makes the parent folders as needed, so a name may contain slashes, and returns the full path.
  // Writing to the same name again replaces the content.
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    fs::create_directories(fs::path(path).parent_path());
    write_file_raw(path, bytes);
    return path;
  }
  // Runs the walk with the real library open as its callback. The callback's result decides the
  // count: true adds to added, false to unreadable.
  FolderAddResult walk(const std::string& folder, FolderAddProgress* progress = nullptr,
                       std::vector<std::string>* seen = nullptr) {
    return folder_add_walk(
        folder,
        [&](const std::string& path) {
          // Noted before opening, so files that fail are in the list too. For a link this is the
          // link's own name.
          if (seen) seen->push_back(fs::path(path).filename().string());
          Document doc;
          LibraryEntry entry;
          return library_open_file_shared(lib_, lock_, path, doc, entry, nullptr);
        },
        progress);
  }
  // The entries of "library.json" as written on disk.
  size_t entries_on_disk() {
    const json j = json_parse_safe(read_file_raw(dir_.file("data/reader/library.json")), 200);
    const json* list = json_find_member(j, "entries");
    return list && list->is_array() ? list->size() : 0;
  }
};

// Builds a tree with one example of each case and checks which files reach the callback, how they
// are counted and what is stored.
TEST_F(FolderAddWalk, TakesKnownKindsFollowsFileLinksOnlyAndCountsWhatFails) {
  const std::string top = dir_.file("Semester 3");
  put("Semester 3/week1.txt", "alpha\fbravo");
  put("Semester 3/summary.md", "# Summary\n\nText.");
  put("Semester 3/labs/notes.pdf", read_file_raw(kFixtures + "notes.pdf"));
  put("Semester 3/labs/notes.docx", read_file_raw(kFixtures + "notes.docx"));
  put("Semester 3/labs/broken.docx", "PK\x03\x04 not really a package");
  put("Semester 3/empty.txt", "");
  put("Semester 3/plan.dwg", "AC1032 drawing bytes");
  put("Semester 3/data.bin", std::string("\x00\x01\x02", 3));
  // A folder reached through a link is not entered; a link to a file counts.
  put("elsewhere/inside.txt", "not under the folder");
  fs::create_directory_symlink(dir_.file("elsewhere"), top + "/linked");
  fs::create_symlink(put("outside/linked-file.txt", "through a link"), top + "/link.txt");
  fs::create_symlink(dir_.file("nothing.txt"), top + "/dangling.txt");
  // As root a file without permissions is still read.
  const std::string locked = put("Semester 3/locked.txt", "no permissions");
  ::chmod(locked.c_str(), 0);
  const bool root = ::geteuid() == 0;

  FolderAddProgress progress;
  std::vector<std::string> seen;
  // The blanks and the slash around the path must not matter, neither for finding the folder nor
  // for its name.
  const FolderAddResult r = walk(" " + top + "/ ", &progress, &seen);
  ::chmod(locked.c_str(), 0644);

  EXPECT_TRUE(r.is_folder);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.folder_name, "Semester 3");
  const std::set<std::string> met(seen.begin(), seen.end());
  // The drawing, the .bin file, the dangling link and the file behind the folder link never reach
  // the callback, so they aren't counted as unreadable either.
  EXPECT_EQ(met, (std::set<std::string>{"week1.txt", "summary.md", "notes.pdf", "notes.docx", "broken.docx",
                                        "empty.txt", "link.txt", "locked.txt"}));
  // Added are week1.txt, summary.md, both notes files and link.txt; unreadable are broken.docx and
  // empty.txt. locked.txt joins the first group as root and the second otherwise.
  EXPECT_EQ(r.added, root ? 6 : 5);
  EXPECT_EQ(r.unreadable, root ? 2 : 3);
  // The progress counters must end at the same numbers as the result.
  EXPECT_EQ(progress.added.load(), r.added);
  EXPECT_EQ(progress.unreadable.load(), r.unreadable);
  // Each added file was stored as it was added; the link's under its target's path.
  EXPECT_EQ(lib_.entries.size(), static_cast<size_t>(r.added));
  EXPECT_EQ(entries_on_disk(), static_cast<size_t>(r.added));
  EXPECT_NE(library_find_entry(lib_, library_id_for_path(file_real_path(dir_.file("outside/linked-file.txt")))),
            nullptr);
  EXPECT_EQ(folder_add_notice(r), root ? "Added 6 documents (2 couldn't be read) from Semester 3"
                                       : "Added 5 documents (3 couldn't be read) from Semester 3");
}

// The cap is on files added in one run, not on new entries. If unchanged files didn't count, the
// second run would go on to the other 100 and the library would hold 400.
TEST_F(FolderAddWalk, StopsAtThreeHundredAlsoWhenTheFilesAreUnchanged) {
  for (int i = 0; i < 400; ++i) put("many/n" + std::to_string(i) + ".txt", "page of file " + std::to_string(i));
  std::vector<std::string> first_seen, second_seen;
  const FolderAddResult first = walk(dir_.file("many"), nullptr, &first_seen);
  EXPECT_EQ(first.added, 300);
  EXPECT_EQ(first.unreadable, 0);
  EXPECT_EQ(lib_.entries.size(), 300u);
  // The same files again come from the cache, count as added, and the walk
  // stops after the same 300.
  const FolderAddResult second = walk(dir_.file("many"), nullptr, &second_seen);
  EXPECT_EQ(second.added, 300);
  // Compares the order as well: both runs must meet the same files in the same sequence.
  EXPECT_EQ(second_seen, first_seen);
  EXPECT_EQ(lib_.entries.size(), 300u);
  EXPECT_EQ(folder_add_notice(second), "Added 300 documents from many");
}

TEST_F(FolderAddWalk, NotAFolderAddsNothingAndTheStopFlagEndsTheWalk) {
  const std::string file = put("one.txt", "text");
  // A plain file, a path that doesn't exist and a blank path all give the same answer.
  for (const std::string& folder : {file, dir_.file("missing"), std::string("  ")}) {
    const FolderAddResult r = walk(folder);
    EXPECT_FALSE(r.is_folder) << folder;
    EXPECT_EQ(r.added + r.unreadable, 0);
    EXPECT_EQ(folder_add_notice(r), "That isn't a folder.");
  }
  for (int i = 0; i < 20; ++i) put("twenty/t" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  FolderAddProgress progress;
  int calls = 0;
  const FolderAddResult r = folder_add_walk(
      dir_.file("twenty"),
      [&](const std::string&) {
        // The flag is set during the fifth call. That file still counts, and the walk must see the
        // flag before it offers a sixth, so both counts are 5.
        if (++calls == 5) progress.stop = true;
        return true;
      },
      &progress);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.added, 5);
  EXPECT_EQ(calls, 5);
}

// Opens one file three times: new, unchanged and changed. After that come the failures, each with
// its own message.
TEST_F(FolderAddWalk, SharedOpenUsesTheCacheAndKeepsAVersionWhenTheFileChanged) {
  const std::string path = put("lecture.txt", "first\fsecond");
  Document doc;
  LibraryEntry entry;
  std::string message;
  ASSERT_TRUE(library_open_file_shared(lib_, lock_, path, doc, entry, &message)) << message;
  // The form feed separates pages, so this text has two and the longer one below has three.
  EXPECT_EQ(doc.pages.size(), 2u);
  Document again;
  LibraryEntry same;
  ASSERT_TRUE(library_open_file_shared(lib_, lock_, path, again, same, &message));
  EXPECT_EQ(same.id, entry.id);
  EXPECT_EQ(again.pages.size(), 2u);
  // Opening an unchanged file again must not store a version.
  EXPECT_TRUE(library_list_versions(lib_, same).empty());

  put("lecture.txt", "first\fsecond\fthird, written later");
  Document changed;
  LibraryEntry after;
  ASSERT_TRUE(library_open_file_shared(lib_, lock_, path, changed, after, &message));
  EXPECT_EQ(changed.pages.size(), 3u);
  EXPECT_EQ(after.pages, 3);
  // The changed file keeps its entry, now with 3 pages, and gains one version.
  EXPECT_EQ(library_list_versions(lib_, after).size(), 1u);

  EXPECT_FALSE(library_open_file_shared(lib_, lock_, dir_.file("gone.txt"), doc, entry, &message));
  EXPECT_EQ(message, "There's no file there.");
  EXPECT_FALSE(library_open_file_shared(lib_, lock_, dir_.file("data"), doc, entry, &message));
  EXPECT_EQ(message, "That's a folder, not a file.");
  const std::string empty = put("empty.txt", "");
  EXPECT_FALSE(library_open_file_shared(lib_, lock_, empty, doc, entry, &message));
  EXPECT_EQ(message, "The file is empty.");
  // Still the one entry for lecture.txt: neither the change nor the three failed opens added
  // another.
  EXPECT_EQ(lib_.entries.size(), 1u);
}

}  // namespace
