/*
 * Opens files from a temporary folder through the library and checks what it caches, keeps and
 * writes. An entry whose size and modified time still match its file is answered from data/reader;
 * otherwise the file is read again and the old text kept under versions. library_open has to come
 * first, as it loads the list from library.json. Many tests open a second Library on the same
 * folder, to see what reached the disk and not just what the first holds in memory. The last test
 * kills a process in the middle of its saves.
 */
#include "docs/library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json_util.h"
#include "docs/open.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A fixed modified time in whole seconds, so that the tests and not the clock decide whether a
// file looks changed.
constexpr int64_t kSecond = 1700000000;

// A data folder and a folder of documents beside it.
struct LibraryFixture : ::testing::Test {
  // Has to stay the first member: members are built in order, and the two paths below are made
  // from it.
  TempDir dir;
  std::string data = dir.file("data");
  std::string docs = dir.file("docs");
  Library lib;

  void SetUp() override {
    fs::create_directories(docs);
    library_open(lib, data);
  }

  // Writes the file and sets its modified time.
  std::string put(const std::string& name, const std::string& text, int64_t sec, long ns) {
    // Putting the same name again overwrites the file, which is how the tests change a document.
    const std::string path = docs + "/" + name;
    write_file_raw(path, text);
    // The pair is access time, then modified time. It is set after the write, which would
    // otherwise leave the current time on the file.
    const timespec times[2] = {{sec, ns}, {sec, ns}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }

  // Opens the file through the library: the first page's text, or the message.
  std::string open(const std::string& path, LibraryEntry* entry = nullptr) {
    // Success and failure both come back as one string, so a test needs a single comparison. The
    // entry is filled in only on success, and a Document without pages throws at the last line.
    Document doc;
    LibraryEntry e;
    std::string message;
    if (!library_open_file(lib, path, doc, e, &message)) return "error: " + message;
    if (entry) *entry = e;
    return doc.pages.at(0).text;
  }

  // The library's own files: the list, a document for each id and the versions folder.
  std::string reader(const std::string& name) const { return data + "/reader/" + name; }
};

TEST_F(LibraryFixture, OpensOnceAndReopensFromTheCache) {
  const std::string path = put("a.txt", "hello world", kSecond, 100);
  LibraryEntry e;
  EXPECT_EQ(open(path, &e), "hello world");
  EXPECT_TRUE(library_id_valid(e.id));
  // The id comes from the path alone, so it can be worked out before the file is ever opened.
  EXPECT_EQ(e.id, library_id_for_path(path));
  EXPECT_EQ(e.path, path);
  EXPECT_EQ(e.name, "a.txt");
  EXPECT_EQ(e.kind, "Text");
  EXPECT_EQ(e.pages, 1);
  EXPECT_EQ(e.words, 2);
  EXPECT_EQ(e.size, 11u);
  EXPECT_EQ(e.modified, kSecond);
  EXPECT_GT(e.opened_at, 0);
  EXPECT_TRUE(fs::exists(reader(e.id + ".json")));

  // Other bytes under the same size and time: what comes is the cache, so the
  // file wasn't read. Also from a library opened afresh.
  put("a.txt", "HELLO WORLD", kSecond, 100);
  // Both texts are 11 bytes with the same stamp, and the nanoseconds aren't zero, so the library
  // has no reason to look at the bytes.
  EXPECT_EQ(open(path), "hello world");
  Library again;
  library_open(again, data);
  Document doc;
  LibraryEntry cached;
  std::string abs, message;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  // The detour through ".." must resolve to the path the entry was stored under, or the same file
  // would get a second id.
  ASSERT_TRUE(library_check_cached(again, docs + "/../docs/a.txt", doc, cached, abs, size, modified_ns, message));
  EXPECT_EQ(doc.pages.at(0).text, "hello world");
  EXPECT_EQ(cached.id, e.id);
  EXPECT_EQ(abs, path);
  EXPECT_EQ(size, 11u);
  // Seconds and nanoseconds in one number: 1700000000 and 100 give 1700000000000000100, which fits
  // in 64 bits.
  EXPECT_EQ(modified_ns, kSecond * 1000000000 + 100);
  EXPECT_EQ(message, "");
  Document loaded;
  EXPECT_TRUE(library_load_document(again, e.id, loaded));
  // The file was opened and looked up several times, but it is still one entry.
  EXPECT_EQ(library_sorted_entries(again).size(), 1u);
}

// A byte-order mark stays in the bytes handed to the readers and in the sizes
// kept; the readers that decode text drop it, and the library's own JSON may
// begin with one.
// "linkdir/.." is the folder above the link's target, as the kernel takes it,
// not the folder that holds the link: the library opens, caches and names
// the file the kernel opens.
TEST_F(LibraryFixture, DotDotAfterALinkOpensTheKernelsFile) {
  // The link in sub points to other/inner, so "linkdir/.." is other. Striking out "linkdir/.." as
  // mere text would give sub/doc.txt, a real file with other words in it, so a wrong answer shows
  // at once.
  fs::create_directories(docs + "/sub");
  fs::create_directories(docs + "/other/inner");
  put("sub/doc.txt", "beside the link", kSecond, 100);
  const std::string target = put("other/doc.txt", "where the kernel goes", kSecond, 200);
  fs::create_directory_symlink(docs + "/other/inner", docs + "/sub/linkdir");
  const std::string dotted = docs + "/sub/linkdir/../doc.txt";
  std::string kernel;
  // A plain read settles first which file the kernel opens; without that, the rest would prove
  // nothing.
  ASSERT_TRUE(file_read_all(dotted, kernel));
  ASSERT_EQ(kernel, "where the kernel goes");

  LibraryEntry e;
  EXPECT_EQ(open(dotted, &e), "where the kernel goes");
  // The entry keeps the resolved path, not the one asked for, and its id is made from that.
  EXPECT_EQ(e.path, target);
  EXPECT_EQ(e.id, library_id_for_path(target));
  EXPECT_EQ(e.name, "doc.txt");
  Document cached;
  ASSERT_TRUE(library_load_document(lib, e.id, cached));
  EXPECT_EQ(cached.pages.at(0).text, "where the kernel goes");

  // The file by its own name, by a link to it and by a relative path is the
  // same entry, from the cache.
  fs::create_symlink(target, docs + "/alias.txt");
  const std::string before = fs::current_path().string();
  // The working folder belongs to the whole process, so it is put back before any check can end
  // the test.
  fs::current_path(docs + "/sub");
  const std::string relative = open("linkdir/../doc.txt");
  fs::current_path(before);
  EXPECT_EQ(relative, "where the kernel goes");
  for (const std::string& path : {target, docs + "/alias.txt", docs + "/sub/./linkdir/../doc.txt"}) {
    SCOPED_TRACE(path);
    Document doc;
    LibraryEntry again;
    std::string abs, message;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    EXPECT_TRUE(library_check_cached(lib, path, doc, again, abs, size, modified_ns, message));
    EXPECT_EQ(abs, target);
    EXPECT_EQ(again.id, e.id);
  }
  // The dotted path, the relative one, the link and the real name all lead to one entry.
  EXPECT_EQ(lib.entries.size(), 1u);
}

TEST_F(LibraryFixture, ByteOrderMarksLeaveTheTextButNotTheBytes) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path = put("a.txt", bom + "hello world", kSecond, 0);
  LibraryEntry e;
  EXPECT_EQ(open(path, &e), "hello world");
  // Three bytes of mark and 11 of text: the size is that of the file, so it can be compared with
  // what the file system says.
  EXPECT_EQ(e.size, 14u);
  const struct {
    const char* name;
    std::string bytes;
    const char* text;
  } kinds[] = {
      {"a.txt", "hello", "hello"},
      {"a.md", "# Title\n\nhello", "Title\n\nhello"},
      {"a.html", "<p>hello</p>", "hello"},
      {"a.py", "x = 1\n", "x = 1"},
      {"a.rtf", "{\\rtf1 hello}", "hello"},
      {"a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"1\" y=\"1\">hello</text></svg>", "hello"},
  };
  for (const auto& k : kinds) {
    const std::string file = put(k.name, bom + k.bytes, kSecond, 0);
    std::string message;
    // Reads the file without the library, so no cached text can stand in for what each reader
    // makes of the mark.
    const Document doc = doc_read_file(file, k.bytes.size() + 3, &message);
    EXPECT_EQ(message, "") << k.name;
    EXPECT_EQ(json_get_int(doc.info, "size", 0), static_cast<int>(k.bytes.size() + 3)) << k.name;
    ASSERT_FALSE(doc.pages.empty()) << k.name;
    EXPECT_EQ(doc.pages[0].text, k.text) << k.name;
  }
  const Document table = doc_read_file(put("a.csv", bom + "name,age\nAnn,31\n", kSecond, 0), 20, nullptr);
  ASSERT_EQ(table.pages.size(), 1u);
  ASSERT_FALSE(table.pages[0].rows.empty());
  // A mark left in the text would stick to the first cell, and it would no longer equal "name".
  EXPECT_EQ(table.pages[0].rows[0][0], "name");

  write_file_raw(reader("library.json"), bom + read_file_raw(reader("library.json")));
  Library again;
  library_open(again, data);
  // Were the mark to stop the JSON from loading, the entry would be missing here.
  EXPECT_FALSE(again.read_only);
  EXPECT_EQ(again.entries.size(), 1u);
  Document cached;
  EXPECT_TRUE(library_load_document(again, e.id, cached));
}

TEST_F(LibraryFixture, CheckCachedSaysWhatIsThere) {
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {docs, "That's a folder, not a file."},
      {docs + "/missing.txt", "There's no file there."},
      {"", "There's no file there."},
      {put("new.txt", "never opened", kSecond, 0), ""},
  };
  for (const auto& c : cases) {
    Document doc;
    LibraryEntry e;
    // Filled beforehand to show that the call sets the message each time, even to an empty one.
    std::string abs, message = "stale";
    uint64_t size = 0;
    int64_t modified_ns = 0;
    // False with a message means that the path can't be used; false with an empty one means that
    // the file is there but has to be read.
    EXPECT_FALSE(library_check_cached(lib, c.path, doc, e, abs, size, modified_ns, message)) << c.path;
    EXPECT_EQ(message, c.message) << c.path;
  }
}

// A changed file is read again and the old text kept as a version. Same-size
// edits within one second are caught by the nanoseconds, and where the file
// system keeps whole seconds only, by the bytes.
TEST_F(LibraryFixture, ChangedFileIsReadAgainAndKeepsAVersion) {
  // The two texts are both 10 bytes, so the size never gives the change away. The first two cases
  // differ in their stamps. The third has equal stamps with zero nanoseconds, which can't prove
  // that a file is unchanged, so there the bytes are compared.
  const struct {
    const char* name;
    int64_t sec1;
    long ns1;
    int64_t sec2;
    long ns2;
  } cases[] = {
      {"another second", kSecond, 100, kSecond + 1, 100},
      {"same second", kSecond, 100, kSecond, 200},
      {"whole seconds only", kSecond, 0, kSecond, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = put(std::string(c.name) + ".txt", "first text", c.sec1, c.ns1);
    LibraryEntry e;
    ASSERT_EQ(open(path, &e), "first text");
    ASSERT_EQ(open(path), "first text");  // unchanged: no version
    EXPECT_TRUE(library_list_versions(lib, e).empty());

    put(std::string(c.name) + ".txt", "later text", c.sec2, c.ns2);
    EXPECT_EQ(open(path, &e), "later text");
    // Opening the changed file a second time must not keep another version.
    EXPECT_EQ(open(path), "later text");
    const std::vector<KeptVersion> versions = library_list_versions(lib, e);
    ASSERT_EQ(versions.size(), 1u);
    // A version carries the old file's modified time, not that of the file which replaced it.
    EXPECT_EQ(versions[0].modified, c.sec1);
    EXPECT_EQ(versions[0].size, 10u);
    EXPECT_EQ(versions[0].pages, 1);
    EXPECT_EQ(versions[0].words, 2);
    EXPECT_GT(versions[0].kept_at, 0);
    Document old;
    ASSERT_TRUE(library_load_version(lib, e, versions[0], old));
    EXPECT_EQ(old.pages.at(0).text, "first text");
  }
}

TEST_F(LibraryFixture, VersionsAreListedWithoutReadingThem) {
  const std::string path = put("a.txt", "one", kSecond, 1);
  // Three texts, each opened once: the first two are pushed out and kept, the third is the current
  // one.
  open(path);
  put("a.txt", "two", kSecond, 2);
  open(path);
  put("a.txt", "six", kSecond, 3);  // the same stamp name twice within a second
  LibraryEntry e;
  open(path, &e);
  const std::vector<KeptVersion> versions = library_list_versions(lib, e);
  ASSERT_EQ(versions.size(), 2u);
  // Versions kept within the same second need different file names, or the later would overwrite
  // the earlier.
  EXPECT_NE(versions[0].file, versions[1].file);
  // Newest first, which is why "two" comes before "one" below.
  EXPECT_GE(versions[0].kept_at, versions[1].kept_at);
  Document doc;
  ASSERT_TRUE(library_load_version(lib, e, versions[0], doc));
  EXPECT_EQ(doc.pages.at(0).text, "two");
  ASSERT_TRUE(library_load_version(lib, e, versions[1], doc));
  EXPECT_EQ(doc.pages.at(0).text, "one");

  // Spoilt version files are still listed with what the library knows.
  for (const KeptVersion& v : versions) write_file_raw(reader("versions/" + e.id + "/" + v.file), "x");
  Library again;
  library_open(again, data);
  const std::vector<KeptVersion> listed = library_list_versions(again, e);
  ASSERT_EQ(listed.size(), 2u);
  // The words and times come from what the library stored about the version, so a spoilt file
  // costs only its text: it is listed, but loading it fails.
  EXPECT_EQ(listed[0].words, 1);
  EXPECT_EQ(listed[0].kept_at, versions[0].kept_at);
  EXPECT_FALSE(library_load_version(again, e, listed[0], doc));

  // A version's file has to be a bare name. One with a slash, a backslash or dots could lead out
  // of the entry's folder, so it is refused.
  for (const char* name : {"../library.json", "a/b.json", "a\\b.json", "..", ""}) {
    KeptVersion v;
    v.file = name;
    EXPECT_FALSE(library_load_version(again, e, v, doc)) << name;
  }
}

// An entry stored with seconds only can't vouch for its file: it is read again.
TEST_F(LibraryFixture, EntryWithoutNanosecondsIsReadAgain) {
  const std::string path = put("a.txt", "old text", kSecond, 500);
  open(path);
  std::string text = read_file_raw(reader("library.json"));
  // The piece cut out is 18 characters, comma included, so what stays is still valid JSON.
  const size_t at = text.find(",\"modified_ns\":500");
  ASSERT_NE(at, std::string::npos);
  write_file_raw(reader("library.json"), text.erase(at, 18));
  library_open(lib, data);
  // Same length and same stamp as before: only the missing nanoseconds can make the library read
  // the file again.
  put("a.txt", "new text", kSecond, 500);
  EXPECT_EQ(open(path), "new text");
}

TEST_F(LibraryFixture, RemoveDeletesOnlyItsOwnCache) {
  const std::string a = put("a.txt", "alpha", kSecond, 1);
  const std::string b = put("b.txt", "beta", kSecond, 1);
  LibraryEntry ea, eb;
  open(a, &ea);
  open(b, &eb);
  put("a.txt", "alpha two", kSecond, 2);
  open(a);
  // Makes sure that there is a versions folder to delete, or its absence later would mean nothing.
  ASSERT_TRUE(fs::exists(reader("versions/" + ea.id)));

  library_remove(lib, library_find_entry(lib, ea.id)->id);  // an id inside the entry it drops
  // Removing an entry deletes what the library made, never the user's own document.
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(reader(ea.id + ".json")));
  EXPECT_FALSE(fs::exists(reader("versions/" + ea.id)));
  EXPECT_TRUE(fs::exists(reader(eb.id + ".json")));
  Library again;
  library_open(again, data);
  ASSERT_EQ(again.entries.size(), 1u);
  EXPECT_EQ(again.entries[0].id, eb.id);
  EXPECT_EQ(library_find_entry(again, ea.id), nullptr);
  EXPECT_NE(library_find_entry(again, eb.id), nullptr);
}

TEST_F(LibraryFixture, HostileIdsAreSkippedAndTouchNothing) {
  // From the reader folder the id "../x" would name this very file, so it shows whether a bad id
  // was used to save or delete.
  write_file_raw(data + "/x.json", "mine");
  write_file_raw(reader("0123456789abcdef.json"), "{\"pages\":[{\"text\":\"kept\"}]}");
  write_file_raw(reader("library.json"),
                 R"({"entries":[{"id":"../x"},{"id":"ABCDEF0123456789"},{"id":"abc"},)"
                 R"({"id":"0123456789abcdeg"},{"id":7},{"id":"0123456789abcdef","name":"ok","last_page":3},)"
                 R"({"id":"0123456789abcdef0"}]})");
  library_open(lib, data);
  // Of the seven entries only one has an id of exactly 16 lower-case hex digits. The others are
  // dropped one by one and don't spoil the list.
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].name, "ok");

  for (const char* id : {"../x", "ABCDEF0123456789", "abc", "", "0123456789abcdef/"}) {
    EXPECT_FALSE(library_id_valid(id)) << id;
    Document doc;
    EXPECT_FALSE(library_load_document(lib, id, doc)) << id;
    LibraryEntry e;
    e.id = id;
    EXPECT_FALSE(library_save_document(lib, e, doc)) << id;
    // Removing by a bad id must do nothing at all: the file above and the good entry are checked
    // after the loop.
    library_remove(lib, id);
  }
  EXPECT_EQ(read_file_raw(data + "/x.json"), "mine");
  EXPECT_EQ(lib.entries.size(), 1u);

  // Negative pages count as 0; the saved value comes back.
  library_set_last_page(lib, "0123456789abcdef", -4);
  EXPECT_EQ(lib.entries[0].last_page, 0);
  library_set_last_page(lib, "0123456789abcdef", 2);
  Library again;
  library_open(again, data);
  EXPECT_EQ(again.entries.at(0).last_page, 2);
}

TEST_F(LibraryFixture, BrokenLibraryFileIsCopiedAside) {
  // Deep enough to upset a parser that calls itself for each bracket. The "[1,2]" beside it is
  // good JSON but not an object, so it can't be a list of entries either.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const std::string& bad : {std::string("{\"entries\": [ not json"), std::string("[1,2]"), deep}) {
    // Each round starts from an empty folder, so exactly one copy set aside is expected.
    fs::remove_all(data);
    fs::create_directories(data + "/reader");
    write_file_raw(reader("library.json"), bad);
    library_open(lib, data);
    EXPECT_TRUE(lib.entries.empty());
    std::vector<std::string> aside;
    for (const auto& f : fs::directory_iterator(data + "/reader")) {
      if (f.path().filename().string().rfind("library.json.broken-", 0) == 0) aside.push_back(f.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    // The copy has the same bytes as the bad file, so nothing the user had is lost when the next
    // save replaces it.
    EXPECT_EQ(read_file_raw(aside[0]), bad);

    // The library goes on: the next save writes a good file.
    EXPECT_EQ(open(put("a.txt", "text", kSecond, 1)), "text");
    Library again;
    library_open(again, data);
    EXPECT_EQ(again.entries.size(), 1u);
  }
}

TEST_F(LibraryFixture, NothingIsStoredWhenTheFileCantBeOpened) {
  const std::string big = put("big.txt", "", kSecond, 0);
  // One byte over the limit: 536,870,913. Stretching the file sets its length without writing all
  // those bytes.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>((uint64_t{512} << 20) + 1)), 0);
  EXPECT_EQ(open(big), "error: That file is too big to read here (over 512 MB).");
  EXPECT_EQ(open(put("a.pdf", "%PDF-1.7", kSecond, 0)), "error: This PDF couldn't be read; it may be damaged.");
  EXPECT_EQ(open(docs), "error: That's a folder, not a file.");
  EXPECT_TRUE(lib.entries.empty());
  // A failed open doesn't even create the list, let alone an entry.
  EXPECT_FALSE(fs::exists(reader("library.json")));
}

TEST_F(LibraryFixture, LastPageIsHeldToThePages) {
  // A form feed ends a page in plain text, so this file has three.
  const std::string path = put("a.txt", "one\ftwo\fthree", kSecond, 1);
  LibraryEntry e;
  open(path, &e);
  EXPECT_EQ(e.pages, 3);
  // Pages count from 0, so 2 is the third and last.
  library_set_last_page(lib, e.id, 2);
  put("a.txt", "one\ftwo\fthree!", kSecond, 2);
  open(path, &e);
  // The changed file still has three pages, so the reader's place survives the new text.
  EXPECT_EQ(e.last_page, 2);
  put("a.txt", "only one", kSecond, 3);
  open(path, &e);
  // With one page left, 2 would point past the end, so it falls back to 0, the only page there is.
  EXPECT_EQ(e.last_page, 0);
  EXPECT_EQ(e.pages, 1);
}

TEST_F(LibraryFixture, SortedNewestFirstAndSavedDocumentsShow) {
  LibraryEntry a, b;
  open(put("a.txt", "alpha", kSecond, 1), &a);
  open(put("b.txt", "beta", kSecond, 1), &b);
  // Both files may be opened within the same second, so the time is moved by hand; it also turns
  // the order round, as "a" was opened first.
  library_find_entry(lib, a.id)->opened_at = b.opened_at + 10;
  const std::vector<LibraryEntry> sorted = library_sorted_entries(lib);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].id, a.id);
  EXPECT_EQ(sorted[1].id, b.id);

  Document doc;
  ASSERT_TRUE(library_load_document(lib, b.id, doc));
  doc.pages[0].text = "beta, edited";
  ASSERT_TRUE(library_save_document(lib, b, doc));
  // The file on disk still says "beta" and is unchanged, so the edited text can only come from the
  // saved document.
  EXPECT_EQ(open(docs + "/b.txt"), "beta, edited");
}

}  // namespace

namespace {

// A process killed at any moment while it saves "library.json" leaves a file
// that loads whole: the old list or the new one, never a cut one.
TEST(LibraryKill, KillDuringSaveLeavesALoadableList) {
  TempDir dir;
  const std::string data = dir.file("data");
  // So many entries make the list long, and a save slow enough for the kill to fall inside one.
  constexpr int kEntries = 20000;
  {
    Library lib;
    library_open(lib, data);
    for (int i = 0; i < kEntries; ++i) {
      LibraryEntry e;
      e.id = library_id_for_path("/books/book" + std::to_string(i) + ".pdf");
      e.path = "/books/book" + std::to_string(i) + ".pdf";
      e.name = "book" + std::to_string(i) + ".pdf";
      e.kind = "PDF";
      e.pages = 300;
      lib.entries.push_back(e);
    }
    // The entries were put in memory only; setting a page is what writes the list, which the first
    // child needs to find.
    library_set_last_page(lib, lib.entries[0].id, 1);
  }
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Should the test itself die, the kernel kills the child too; its loop has no end of its
      // own.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      Library lib;
      library_open(lib, data);
      // Every call saves the whole list, so the child is nearly always in the middle of a write.
      // It never leaves the loop, and so never runs the rest of the tests a second time.
      for (int page = 2;; ++page) library_set_last_page(lib, lib.entries[page % kEntries].id, page);
    }
    // The waits run from 40 to 201 ms in steps of 23, so the kills fall at different points of a
    // save.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + 23 * round));
    ::kill(child, SIGKILL);
    // The child is waited for before the list is loaded, so that no writer is left while it is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    Library lib;
    library_open(lib, data);
    // The count is the same in the old list and the new one, so either will do; fewer would mean a
    // cut file.
    ASSERT_EQ(lib.entries.size(), static_cast<size_t>(kEntries)) << "round " << round;
    for (const auto& f : fs::directory_iterator(data + "/reader")) {
      // A list that failed to load would have been copied aside under a name with "broken" in it.
      EXPECT_EQ(f.path().filename().string().find("broken"), std::string::npos) << f.path();
    }
  }
}

}  // namespace
