#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr off_t kGiB = 1073741824;

bool make_sparse(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(FileReadAll, RefusesFoldersAndMissingFilesLeavingOutAlone) {
  TempDir dir;
  std::string out = "keep";
  EXPECT_FALSE(file_read_all(dir.path(), out));
  EXPECT_FALSE(file_read_all(dir.file("missing"), out));
  EXPECT_EQ(out, "keep");
}

// A device, a pipe without a writer (also behind a link) and a folder are
// refused at once, before anything is read: reading them would never end or
// never start.
TEST(FileReadAll, RefusesWhatIsNotARegularFileAtOnce) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir.file("link"));
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir.file("link"), dir.path()}) {
    SCOPED_TRACE(path);
    auto got = std::make_shared<std::pair<FileRead, std::string>>(FileRead::ok, "keep");
    ASSERT_TRUE(finishes_within(1.0, [path, got] { got->first = file_read(path, got->second); }));
    EXPECT_EQ(got->first, FileRead::not_a_file);
    EXPECT_EQ(got->second, "keep");
    EXPECT_EQ(file_check_regular(path, kFileReadCap), FileRead::not_a_file);
  }
  std::string out;
  EXPECT_EQ(file_read(dir.file("missing"), out), FileRead::missing);
  EXPECT_EQ(file_read(dir.file("missing/below"), out), FileRead::missing);
}

// A byte-order mark too: the bytes of a binary file may begin as one does, and
// the text decoders drop it themselves.
TEST(FileReadAll, ReturnsTheBytesAsTheyAre) {
  TempDir dir;
  for (const std::string& bytes : {std::string(), std::string("a\0b\xff\r\n", 6), std::string("\xEF\xBB\xBF{\"a\":1}"),
                                   std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBF\0\x01\x02", 6),
                                   std::string("x\xEF\xBB\xBF")}) {
    write_file_raw(dir.file("f"), bytes);
    std::string out = "stale";
    ASSERT_TRUE(file_read_all(dir.file("f"), out));
    EXPECT_EQ(out, bytes);
  }
}

TEST(FileReadAll, LargerThanABlockIsReadWhole) {
  TempDir dir;
  std::string big(3 * 65536 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  write_file_raw(dir.file("big"), big);
  std::string out;
  ASSERT_TRUE(file_read_all(dir.file("big"), out));
  EXPECT_EQ(out, big);
}

// Files of the kind that report size 0 still have content.
TEST(FileReadAll, ReadsFilesThatReportSizeZero) {
  std::string out;
  ASSERT_TRUE(file_read_all("/proc/self/status", out));
  EXPECT_NE(out.find("Name:"), std::string::npos);
}

TEST(FileReadAll, OneGibIsTheLimit) {
  TempDir dir;
  const std::string path = dir.file("sparse");
  ASSERT_TRUE(make_sparse(path, kGiB + 1));
  std::string out = "keep";
  EXPECT_FALSE(file_read_all(path, out));
  EXPECT_EQ(out, "keep");

  // Accepting the limit means holding 1 GiB in memory.
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0 &&
      static_cast<double>(pages) * static_cast<double>(page_size) < 3.0 * kGiB) {
    GTEST_SKIP() << "not enough free memory to read 1 GiB";
  }
  ASSERT_TRUE(make_sparse(path, kGiB));
  ASSERT_TRUE(file_read_all(path, out));
  EXPECT_EQ(out.size(), static_cast<size_t>(kGiB));
  EXPECT_EQ(out.back(), '\0');
}

TEST(FileReadAll, ACapOfItsOwnForFilesOfKnownAndUnknownSize) {
  TempDir dir;
  write_file_raw(dir.file("f"), "0123456789");
  struct Case {
    const char* path;
    uint64_t cap;
    bool ok;
  };
  const std::string file = dir.file("f");
  const Case cases[] = {
      {file.c_str(), 9, false},
      {file.c_str(), 10, true},
      {file.c_str(), kFileReadNoCap, true},
      {"/proc/self/status", 10, false},  // reports size 0: the cap applies to what was read
      {"/proc/self/status", kFileReadNoCap, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.cap));
    std::string out;
    EXPECT_EQ(file_read(c.path, out, c.cap), c.ok ? FileRead::ok : FileRead::too_large);
  }
}

// The read into pages of their own gives what file_read gives, refusals and
// caps included, less a leading byte-order mark: its text is for a decoder.
TEST(FileReadPages, ReadsAsFileReadDoes) {
  TempDir dir;
  std::string big(5 * 65536 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  write_file_raw(dir.file("big"), big);
  write_file_raw(dir.file("empty"), "");
  write_file_raw(dir.file("bom"), "\xEF\xBB\xBF{}");
  write_file_raw(dir.file("short"), "\xEF\xBB");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    uint64_t cap;
  };
  const Case cases[] = {
      {dir.file("big"), kFileReadCap},  {dir.file("big"), big.size() - 1}, {dir.file("empty"), kFileReadCap},
      {dir.file("bom"), kFileReadCap},  {dir.file("short"), kFileReadCap}, {"/proc/self/cmdline", kFileReadCap},
      {"/proc/self/cmdline", 1},        {dir.file("pipe"), kFileReadCap},  {dir.path(), kFileReadCap},
      {dir.file("missing"), kFileReadCap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.cap));
    std::string text;
    const FileRead want = file_read(c.path, text, c.cap);
    FilePages pages;
    EXPECT_EQ(file_read_pages(c.path, pages, c.cap), want);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    EXPECT_EQ(file_pages_text(pages), want == FileRead::ok ? text : std::string());
  }
}

// The pages go from the one holding the first byte to the one holding the
// last, which stays with the bytes after it.
TEST(FileReadPages, GivesBackThePagesBeforeTheEnd) {
  TempDir dir;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::string bytes(5 * page, 'x');
  write_file_raw(dir.file("f"), bytes);
  FilePages pages;
  ASSERT_EQ(file_read_pages(dir.file("f"), pages), FileRead::ok);
  file_pages_release(pages, page + 10, 2 * page - 1);  // within the page that holds the end
  EXPECT_EQ(file_pages_text(pages), bytes);
  file_pages_release(pages, page + 1, 4 * page + 1);
  const std::string_view text = file_pages_text(pages);
  EXPECT_EQ(text.substr(0, page), bytes.substr(0, page));
  EXPECT_EQ(text.substr(page, 3 * page), std::string(3 * page, '\0'));
  EXPECT_EQ(text.substr(4 * page), bytes.substr(4 * page));
}

// ---------------------------------------------------------------- atomic write

TEST(FileWriteAtomic, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  const std::string binary("\0\xff\xEF\xBB\xBFz", 6);
  ASSERT_TRUE(file_write_atomic(path, binary));
  EXPECT_EQ(read_file_raw(path), binary);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  ASSERT_TRUE(file_write_atomic(path, "new"));
  EXPECT_EQ(read_file_raw(path), "new");
  ASSERT_TRUE(file_write_atomic(path, ""));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(FileWriteAtomic, StaleLongerTemporaryFileIsOverwrittenNotAppended) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  write_file_raw(path + ".tmp", std::string(1000, 'x'));
  ASSERT_TRUE(file_write_atomic(path, "short"));
  EXPECT_EQ(read_file_raw(path), "short");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(FileWriteAtomic, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  const std::string path = dir.file("no/such/folder/data.json");
  EXPECT_FALSE(file_write_atomic(path, "x"));
  EXPECT_FALSE(fs::exists(dir.file("no")));
}

// A target that can't be replaced (a non-empty folder: permissions don't stop
// root) must make the write fail and stay exactly as it was.
TEST(FileWriteAtomic, FailedRenameKeepsTheOldTarget) {
  TempDir dir;
  const std::string path = dir.file("target");
  ASSERT_TRUE(fs::create_directory(path));
  write_file_raw(path + "/inside", "old");
  EXPECT_FALSE(file_write_atomic(path, "new"));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(read_file_raw(path + "/inside"), "old");
  // Nothing else was written under the target's name; a later save still works.
  fs::remove_all(path);
  EXPECT_TRUE(file_write_atomic(path, "new"));
  EXPECT_EQ(read_file_raw(path), "new");
}

// A failed write (disk full) leaves the target whole and no half-written
// temporary file that could later be taken for a finished save.
TEST(FileWriteAtomic, FailedWriteKeepsTargetAndDropsTheTemporaryFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  TempDir dir;
  const std::string path = dir.file("data.json");
  write_file_raw(path, "old");
  fs::create_symlink("/dev/full", path + ".tmp");
  EXPECT_FALSE(file_write_atomic(path, "new content"));
  EXPECT_EQ(read_file_raw(path), "old");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
  EXPECT_TRUE(fs::exists("/dev/full"));

  // The same holds when there was no target yet: nothing to rescue later.
  const std::string fresh = dir.file("fresh.json");
  fs::create_symlink("/dev/full", fresh + ".tmp");
  EXPECT_FALSE(file_write_atomic(fresh, "new content"));
  EXPECT_FALSE(file_rescue_tmp(fresh));
  EXPECT_FALSE(fs::exists(fresh));
}

// The streaming form: pieces of every size, more than the buffer holds.
TEST(FileWriteAtomicWith, WritesThePiecesInOrderThroughTheTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  write_file_raw(path, "old");
  std::string expected;
  ASSERT_TRUE(file_write_atomic_with(path, [&](FileWriter& w) {
    for (int i = 0; i < 200000; ++i) {
      const std::string piece = std::to_string(i) + (i % 1000 == 0 ? std::string(300000, 'x') : ",");
      file_writer_put(w, piece);
      expected += piece;
    }
    file_writer_room(w, 3);
    std::memcpy(w.data + w.used, "end", 3);
    w.used += 3;
    expected += "end";
  }));
  EXPECT_EQ(read_file_raw(path), expected);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(FileWriteAtomicWith, AFillThatThrowsLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  write_file_raw(path, "old");
  EXPECT_THROW(file_write_atomic_with(path,
                                      [](FileWriter& w) {
                                        file_writer_put(w, std::string(3 << 20, 'x'));
                                        throw std::runtime_error("stop");
                                      }),
               std::runtime_error);
  EXPECT_EQ(read_file_raw(path), "old");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(FileWriter, WithoutAFileKeepsEverythingInMemory) {
  FileWriter w;
  EXPECT_EQ(file_writer_text(w), "");
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    file_writer_put(w, std::to_string(i));
    expected += std::to_string(i);
  }
  EXPECT_EQ(file_writer_text(w), expected);
}

TEST(FileWriteAtomic, FilesAreOwnerOnlyEvenOverAnOpenTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  write_file_raw(path + ".tmp", "stale");
  ::chmod((path + ".tmp").c_str(), 0644);
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(file_write_atomic(path, "{\"token\":\"x\"}"));
  ASSERT_TRUE(file_write_atomic(dir.file("plain.json"), "{}"));
  ASSERT_TRUE(file_copy_atomic(dir.file("plain.json"), dir.file("copy.json")));
  ::umask(old_mask);
  for (const char* name : {"settings.json", "plain.json", "copy.json"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(FileRescueTmp, MovesAnUnfinishedSaveIntoPlaceOnlyWhenTheTargetIsMissing) {
  TempDir dir;
  const std::string path = dir.file("data.json");

  EXPECT_FALSE(file_rescue_tmp(path));  // neither exists

  write_file_raw(path + ".tmp", "saved");
  EXPECT_TRUE(file_rescue_tmp(path));
  EXPECT_EQ(read_file_raw(path), "saved");
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // With a target present the temporary file is not trusted over it.
  write_file_raw(path + ".tmp", "other");
  EXPECT_FALSE(file_rescue_tmp(path));
  EXPECT_EQ(read_file_raw(path), "saved");
  EXPECT_EQ(read_file_raw(path + ".tmp"), "other");

  // Only a regular file is moved.
  const std::string other = dir.file("b.json");
  fs::create_directory(other + ".tmp");
  EXPECT_FALSE(file_rescue_tmp(other));
  EXPECT_FALSE(fs::exists(other));
}

TEST(FileCopyAtomic, CopiesWholeOrLeavesTheTargetAlone) {
  TempDir dir;
  std::string big(600'000, 'x');  // more than one block
  for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  write_file_raw(dir.file("from"), big);
  ASSERT_TRUE(file_copy_atomic(dir.file("from"), dir.file("to")));
  EXPECT_EQ(read_file_raw(dir.file("to")), big);
  EXPECT_FALSE(fs::exists(dir.file("to.tmp")));

  // A source that can't be read whole: no target, no temporary file.
  fs::create_directory(dir.file("folder"));
  EXPECT_FALSE(file_copy_atomic(dir.file("folder"), dir.file("copy")));
  EXPECT_FALSE(file_copy_atomic(dir.file("missing"), dir.file("copy")));
  EXPECT_FALSE(fs::exists(dir.file("copy")));
  EXPECT_FALSE(fs::exists(dir.file("copy.tmp")));
}

TEST(FileCopyAside, NeverOverATakenNameNorFromAPipe) {
  TempDir dir;
  write_file_raw(dir.file("from"), "{broken");
  ASSERT_TRUE(file_copy_aside(dir.file("from"), dir.file("aside")));
  EXPECT_EQ(read_file_raw(dir.file("aside")), "{broken");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("aside").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  write_file_raw(dir.file("taken"), "kept");
  EXPECT_FALSE(file_copy_aside(dir.file("from"), dir.file("taken")));
  EXPECT_EQ(read_file_raw(dir.file("taken")), "kept");

  // A pipe without a writer is refused at once, not waited on.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(file_copy_aside(dir.file("pipe"), dir.file("pipe-copy")));
  EXPECT_FALSE(fs::exists(dir.file("pipe-copy")));
}

TEST(FileFindCopy, KnowsTheCopyOfTheFileAsItIsNow) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  const std::string prefix = path + ".broken-";
  write_file_raw(path, "{broken");
  EXPECT_FALSE(file_find_copy(path, prefix));
  // A file of the same size made by hand an hour ago.
  write_file_raw(prefix + "1", "{other!");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const struct timespec hour_ago[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 3600, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (prefix + "1").c_str(), hour_ago, 0), 0);
  EXPECT_FALSE(file_find_copy(path, prefix));

  ASSERT_TRUE(file_copy_aside(path, prefix + "2"));
  std::string copy;
  EXPECT_TRUE(file_find_copy(path, prefix, &copy));
  EXPECT_EQ(copy, prefix + "2");
  EXPECT_FALSE(file_find_copy(path, path + ".damaged-"));  // another kind of copy

  // A link is no copy, even to the file itself.
  fs::remove(prefix + "2");
  fs::create_symlink(path, prefix + "3");
  EXPECT_FALSE(file_find_copy(path, prefix));

  // The file written again, even with the same bytes, is another state.
  ASSERT_TRUE(file_copy_aside(path, prefix + "4"));
  ASSERT_TRUE(file_find_copy(path, prefix));
  const struct timespec later[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_FALSE(file_find_copy(path, prefix));
  EXPECT_FALSE(file_find_copy(dir.file("missing"), prefix));
}

// ---------------------------------------------------------------- folders and files

TEST(FileMakeDir, NewFoldersAreOwnerOnlyAndOldOnesKeepTheirMode) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("old").c_str(), 0755), 0);
  const mode_t old_mask = ::umask(022);
  const bool made = file_make_dir(dir.file("old/a/b"));
  ::umask(old_mask);
  ASSERT_TRUE(made);
  auto mode = [&](const char* name) {
    struct stat st {};
    return ::stat(dir.file(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode("old"), 0755u);
  EXPECT_EQ(mode("old/a"), 0700u);
  EXPECT_EQ(mode("old/a/b"), 0700u);
}

TEST(FileMakeDir, CreatesParentsAndReportsWhetherTheFolderExists) {
  TempDir dir;
  const std::string nested = dir.file("a/b/c");
  EXPECT_TRUE(file_make_dir(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(file_make_dir(nested));  // already there

  write_file_raw(dir.file("plain"), "x");
  EXPECT_FALSE(file_make_dir(dir.file("plain")));
  EXPECT_FALSE(file_make_dir(dir.file("plain/sub")));
  EXPECT_FALSE(file_make_dir(""));
}

TEST(FileRemove, RemovesTheFileAndEmptiesTheText) {
  TempDir dir;
  std::string path = dir.file("lock");
  write_file_raw(path, "x");
  file_remove(path);
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(fs::exists(dir.file("lock")));

  std::string missing = dir.file("missing");
  file_remove(missing);
  EXPECT_TRUE(missing.empty());

  std::string empty;
  file_remove(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(FileExists, TrueForFilesAndFolders) {
  TempDir dir;
  write_file_raw(dir.file("f"), "");
  EXPECT_TRUE(file_exists(dir.file("f")));
  EXPECT_TRUE(file_exists(dir.path()));
  EXPECT_FALSE(file_exists(dir.file("missing")));
  EXPECT_FALSE(file_exists(""));
}

// ---------------------------------------------------------------- path pieces

TEST(FilePaths, JoinAndParent) {
  EXPECT_EQ(file_join("a", "b.json"), "a/b.json");
  EXPECT_EQ(file_join("a/", "b"), "a/b");
  EXPECT_EQ(file_join("C:\\data\\", "b"), "C:\\data\\b");
  EXPECT_EQ(file_join("", "b"), "b");
  EXPECT_EQ(file_join("/", "b"), "/b");

  EXPECT_EQ(file_parent("a/b/c.json"), "a/b");
  EXPECT_EQ(file_parent("C:\\x\\y"), "C:\\x");
  EXPECT_EQ(file_parent("/top"), "/");
  EXPECT_EQ(file_parent("name"), "");
}

TEST(FilePaths, ExtensionAndStem) {
  struct Case {
    const char* path;
    const char* ext;
    const char* stem;
  } cases[] = {
      {"C:\\Docs\\Notes.PDF", ".pdf", "Notes"},
      {"C:/a/b/archive.tar.gz", ".gz", "archive.tar"},
      {"mixed/sep\\Book.EPub", ".epub", "Book"},
      {".profile", "", ".profile"},
      {"/home/u/.bashrc", "", ".bashrc"},
      {"..profile", ".profile", "."},
      {".", "", "."},
      {"..", "", ".."},
      {"dir/..", "", ".."},
      {"name.", ".", "name"},
      {"plain", "", "plain"},
      {"a.b/c", "", "c"},  // a dot in a folder is not the file's extension
      {"folder/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_extension_lower(c.path), c.ext) << c.path;
    EXPECT_EQ(file_stem(c.path), c.stem) << c.path;
  }
}

TEST(FileSafeName, ReplacesTrimsAndAvoidsReservedNames) {
  struct Case {
    std::string title;
    std::string expected;
  } cases[] = {
      {"  ..Report: week 1?..  ", "Report_ week 1_"},
      {"a/b\\c:d*e?f<g>h|i\"j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("t\x01\tx\x7f\0y", 7), "t__x__y"},
      {"\tTabbed\t", "_Tabbed_"},  // only blanks and dots are trimmed
      {"....", "fallback"},
      {"", "fallback"},
      {" . . ", "fallback"},
      {"NUL", "NUL_"},
      {"con.txt", "con.txt_"},
      {"Lpt1", "Lpt1_"},
      {"nul.tar.gz", "nul.tar.gz_"},
      {"com9", "com9_"},
      {"nullable", "nullable"},
      {"COM10", "COM10"},
      {"LPT0", "LPT0"},
      {"\xD8\xB9\xD9\x84\xD9\x85 \xC3\xA9t\xC3\xA9", "\xD8\xB9\xD9\x84\xD9\x85 \xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_safe_name(c.title, "fallback"), c.expected) << c.title;
  }
}

TEST(FileSafeName, CutsLongTitlesAtACharacterBoundary) {
  // 100 two-byte Arabic letters (200 bytes) keep 60 whole letters.
  std::string arabic;
  for (int i = 0; i < 100; ++i) arabic += "\xD8\xB3";
  std::string cut = file_safe_name(arabic, "x");
  EXPECT_EQ(cut.size(), 120u);
  EXPECT_EQ(cut, arabic.substr(0, 120));

  // An odd offset: one ASCII byte first leaves 119 bytes, never half a letter.
  cut = file_safe_name("a" + arabic, "x");
  EXPECT_EQ(cut.size(), 119u);
  EXPECT_EQ(cut, "a" + arabic.substr(0, 118));

  // Three- and four-byte characters across the limit.
  std::string mixed = std::string(119, 'b') + "\xE2\x82\xAC" + "tail";
  EXPECT_EQ(file_safe_name(mixed, "x"), std::string(119, 'b'));
  mixed = std::string(118, 'b') + "\xF0\x9F\x98\x80" + "tail";
  EXPECT_EQ(file_safe_name(mixed, "x"), std::string(118, 'b'));

  // Exactly 120 bytes stays whole; dots at the new end stay too.
  EXPECT_EQ(file_safe_name(std::string(120, 'z'), "x"), std::string(120, 'z'));
  std::string dotted = std::string(118, 'z') + ".." + "more";
  EXPECT_EQ(file_safe_name(dotted, "x"), std::string(118, 'z') + "..");

  // A long reserved name is still caught after the cut.
  std::string aux = "aux." + std::string(200, 'q');
  std::string out = file_safe_name(aux, "x");
  EXPECT_EQ(out, aux.substr(0, 120) + "_");
}

TEST(DeckPaths, LeafParentAndDepth) {
  struct Case {
    const char* path;
    const char* leaf;
    const char* parent;
    int depth;
  } cases[] = {
      {"A::B::C", "C", "A::B", 2},
      {"A", "A", "", 0},
      {"", "", "", 0},
      {"A::", "", "A", 1},
      {"::A", "A", "", 1},
      {"A:B", "A:B", "", 0},
      {"A:::B", "B", "A:", 1},  // three colons count once
      {"A::::B", "B", "A::", 2},
      {"Biology::Cells::Membranes", "Membranes", "Biology::Cells", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_path_leaf(c.path), c.leaf) << c.path;
    EXPECT_EQ(text_path_parent(c.path), c.parent) << c.path;
    EXPECT_EQ(text_path_depth(c.path), c.depth) << c.path;
  }
}

TEST(DeckPaths, SortKeyPutsChildrenRightAfterTheirParent) {
  EXPECT_EQ(text_path_sort_key("A::B"), std::string("A\x01" "B"));
  EXPECT_EQ(text_path_sort_key("A:::B"), std::string("A\x01:B"));
  // "A::Z" before "A B", though ':' sorts after ' '.
  EXPECT_LT(text_path_sort_key("A::Z"), text_path_sort_key("A B"));
}

