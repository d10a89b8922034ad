// The website block in a hosts file: cleaning typed sites, the exact block,
// finding and removing it, and writing the file only when it changes. Every
// file written here is a temporary one; the system's own hosts file is
// checked to be untouched by the whole run.
#include "focus/hosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kSystemHosts = "/etc/hosts";

// Fails the run when anything here changed the machine's hosts file.
class SystemHostsUntouched : public ::testing::Environment {
 public:
  void SetUp() override {
    ::unsetenv("VIZIVUDADER_HOSTS_FILE");
    had_ = ::stat(kSystemHosts, &before_) == 0;
    if (had_) bytes_ = read_file_raw(kSystemHosts);
  }
  void TearDown() override {
    struct stat after {};
    const bool has = ::stat(kSystemHosts, &after) == 0;
    ASSERT_EQ(has, had_);
    if (!has) return;
    EXPECT_EQ(read_file_raw(kSystemHosts), bytes_);
    EXPECT_EQ(after.st_ino, before_.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before_.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
  }

 private:
  bool had_ = false;
  struct stat before_ {};
  std::string bytes_;
};

const auto* const kGuardEnv = ::testing::AddGlobalTestEnvironment(new SystemHostsUntouched);

// Sets VIZIVUDADER_HOSTS_FILE for one test and puts the old value back.
class ScopedHostsEnv {
 public:
  explicit ScopedHostsEnv(const std::string& value) {
    if (const char* old = std::getenv("VIZIVUDADER_HOSTS_FILE")) old_ = old;
    ::setenv("VIZIVUDADER_HOSTS_FILE", value.c_str(), 1);
  }
  ~ScopedHostsEnv() {
    if (old_) {
      ::setenv("VIZIVUDADER_HOSTS_FILE", old_->c_str(), 1);
    } else {
      ::unsetenv("VIZIVUDADER_HOSTS_FILE");
    }
  }

 private:
  std::optional<std::string> old_;
};

const std::string kStart = std::string(kHostsBlockStart) + "\n";
const std::string kEnd = std::string(kHostsBlockEnd) + "\n";
const std::string kExampleBlock = kStart +
                                  "0.0.0.0 example.com\n"
                                  ":: example.com\n"
                                  "0.0.0.0 m.example.com\n"
                                  ":: m.example.com\n"
                                  "0.0.0.0 www.example.com\n"
                                  ":: www.example.com\n" +
                                  kEnd;

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(HostsTest, NormalizeTable) {
  struct Row {
    std::string entry;
    std::optional<std::string> host;  // none: rejected
  };
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  std::string long_name;  // 4 labels of 63 and one dot each: 255 bytes
  for (int i = 0; i < 4; ++i) long_name += (i ? "." : "") + label63;
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const Row rows[] = {
      {"HTTPS://user@WWW.Example.com:8080/p?q#f", "example.com"},
      {"  example.com\t", "example.com"},
      {"m.example.com.", "example.com"},
      {"www.m.example.com", "example.com"},
      {"www.www.example.com", "example.com"},
      {"m.www.com", std::nullopt},  // "www.com" would clean to "com"
      {"m.com", "m.com"},
      {"news.example.co.uk/path", "news.example.co.uk"},
      {"a:b@c@host.org", "host.org"},
      {"example.com?x=a/b", "example.com"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {label63 + ".com", label63 + ".com"},
      {name253, name253},
      {long_name, std::nullopt},
      {label64 + ".com", std::nullopt},
      {"localhost", std::nullopt},
      {"my.vizivudader.server.org", std::nullopt},
      {"VIZIVUDADER.com", std::nullopt},
      {"exa mple.com", std::nullopt},
      {"-example.com", std::nullopt},
      {"example-.com", std::nullopt},
      {"example..com", std::nullopt},
      {"b\xc3\xbc" "cher.de", std::nullopt},
      {"under_score.com", std::nullopt},
      {"www.", std::nullopt},
      {"", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const Row& r : rows) {
    std::string host = "unchanged";
    const bool ok = host_normalize(r.entry, host);
    EXPECT_EQ(ok, r.host.has_value()) << r.entry;
    EXPECT_EQ(host, r.host.value_or("unchanged")) << r.entry;
  }
}

TEST(HostsTest, BlockForOneSiteAndSharedForms) {
  EXPECT_EQ(host_variants("example.com"), (std::vector<std::string>{"example.com", "www.example.com", "m.example.com"}));
  EXPECT_EQ(hosts_with_block("", {"example.com"}), kExampleBlock);
  EXPECT_EQ(hosts_with_block("", {"example.com", "https://www.example.com/"}), kExampleBlock);
  // Sorted by bytes over all sites; invalid entries are skipped.
  EXPECT_EQ(hosts_with_block("", {"b.org", "nonsense", "a.org"}),
            kStart + "0.0.0.0 a.org\n:: a.org\n0.0.0.0 b.org\n:: b.org\n0.0.0.0 m.a.org\n:: m.a.org\n"
                     "0.0.0.0 m.b.org\n:: m.b.org\n0.0.0.0 www.a.org\n:: www.a.org\n0.0.0.0 www.b.org\n"
                     ":: www.b.org\n" + kEnd);
  // Nothing blockable: no block, an old one removed.
  const std::string old = "127.0.0.1 localhost\n" + kExampleBlock;
  EXPECT_EQ(hosts_with_block(old, {}), "127.0.0.1 localhost\n");
  EXPECT_EQ(hosts_with_block(old, {"localhost", "vizivudader.net", "x"}), "127.0.0.1 localhost\n");
}

TEST(HostsTest, LineEndsAroundTheBlock) {
  // CRLF lines keep their carriage returns; the block's lines don't get any.
  const std::string crlf = "127.0.0.1 localhost\r\n::1 localhost\r\n";
  EXPECT_EQ(hosts_with_block(crlf, {"example.com"}), crlf + kExampleBlock);
  EXPECT_EQ(hosts_strip_block(crlf + kExampleBlock), crlf);

  // No final line feed: one is put before the block and stays once it goes.
  const std::string bare = "127.0.0.1 localhost";
  const std::string with = hosts_with_block(bare, {"example.com"});
  EXPECT_EQ(with, bare + "\n" + kExampleBlock);
  EXPECT_EQ(hosts_strip_block(with), bare + "\n");
  EXPECT_EQ(hosts_strip_block(bare), bare);
  EXPECT_EQ(hosts_strip_block("a\r"), "a\r");
  EXPECT_EQ(hosts_strip_block(""), "");
  EXPECT_EQ(hosts_strip_block("\n\n"), "\n\n");
  // A block that ends the file without a line feed.
  EXPECT_EQ(hosts_strip_block("a\n" + kStart + std::string(kHostsBlockEnd)), "a");
}

TEST(HostsTest, StripFindsEveryBlock) {
  struct Row {
    const char* name;
    std::string text;
    std::string stripped;
  };
  const Row rows[] = {
      {"two blocks", "a\n" + kExampleBlock + "b\n" + kExampleBlock + "c\n", "a\nb\nc\n"},
      {"no end marker", "a\n" + kStart + "0.0.0.0 x.com\nb\nc\n", "a\n"},
      {"indented and CRLF markers",
       "a\r\n  " + std::string(kHostsBlockStart) + "\r\n0.0.0.0 x.com\r\n\t" + std::string(kHostsBlockEnd) + " \r\nb\r\n",
       "a\r\nb\r\n"},
      {"start marker with other words", "a\n# >>> Vardel Dedur focus old\nx\n# <<< Vardel Dedur focus end\nb\n",
       "a\nb\n"},
      {"end marker alone is kept", "a\n" + kEnd + "b\n", "a\n" + kEnd + "b\n"},
      {"marker not at line start is kept", "a # >>> Vardel Dedur focus\nb\n", "a # >>> Vardel Dedur focus\nb\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(hosts_strip_block(r.text), r.stripped) << r.name;
}

TEST(HostsTest, ApplyWritesOnlyChanges) {
  TempDir dir;
  const std::string path = dir.file("hosts");
  const std::string own = "127.0.0.1 localhost\r\n# mine\r\n";
  write_file_raw(path, own);
  ::chmod(path.c_str(), 0640);

  std::string error;
  ASSERT_TRUE(hosts_apply_at(path, {"example.com"}, &error)) << error;
  EXPECT_EQ(read_file_raw(path), own + kExampleBlock);
  const struct stat first = stat_of(path);
  EXPECT_EQ(first.st_mode & 07777, 0640u);

  // The same list again: the file isn't written (a new write gives a new inode).
  ASSERT_TRUE(hosts_apply_at(path, {"www.example.com"}, &error));
  const struct stat second = stat_of(path);
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);

  // All-invalid sites remove the block, as does an empty list; no temporary
  // file is left beside it.
  ASSERT_TRUE(hosts_apply_at(path, {"not a host"}, &error));
  EXPECT_EQ(read_file_raw(path), own);
  ASSERT_TRUE(hosts_apply_at(path, {}, &error));
  EXPECT_EQ(read_file_raw(path), own);
  std::string listing;
  run_shell("ls -A '" + dir.path() + "'", &listing);
  EXPECT_EQ(listing, "hosts\n");
}

TEST(HostsTest, ApplyThroughALinkKeepsTheLink) {
  TempDir dir;
  const std::string real = dir.file("real-hosts");
  const std::string link = dir.file("hosts");
  write_file_raw(real, "a\n");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(hosts_apply_at(link, {"example.com"}));
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file_raw(real), "a\n" + kExampleBlock);
}

// A hosts file that is a mount point (as in a container) can't be renamed
// over; it is written in place. Needs the right to mount, else skipped.
TEST(HostsTest, ApplyOverAMountPointWritesInPlace) {
  TempDir dir;
  const std::string source = dir.file("source");
  const std::string path = dir.file("hosts");
  write_file_raw(source, "a\n");
  write_file_raw(path, "");
  if (run_shell("mount --bind '" + source + "' '" + path + "' 2>/dev/null") != 0) GTEST_SKIP() << "can't mount here";
  struct Unmount {
    std::string path;
    ~Unmount() { run_shell("umount '" + path + "'"); }
  } unmount{path};
  std::string error;
  ASSERT_TRUE(hosts_apply_at(path, {"example.com"}, &error)) << error;
  EXPECT_EQ(read_file_raw(path), "a\n" + kExampleBlock);
  EXPECT_EQ(read_file_raw(source), "a\n" + kExampleBlock);
  ASSERT_TRUE(hosts_apply_at(path, {}, &error)) << error;
  EXPECT_EQ(read_file_raw(source), "a\n");
  std::string listing;
  run_shell("ls -A '" + dir.path() + "'", &listing);
  EXPECT_EQ(listing, "hosts\nsource\n");
}

TEST(HostsTest, ApplyMissingFileAndUnwritablePlace) {
  TempDir dir;
  const std::string path = dir.file("hosts");
  std::string error;
  // Missing and nothing to block: nothing is created.
  ASSERT_TRUE(hosts_apply_at(path, {}, &error));
  EXPECT_FALSE(file_exists(path));
  ASSERT_TRUE(hosts_apply_at(path, {"example.com"}, &error)) << error;
  EXPECT_EQ(read_file_raw(path), kExampleBlock);

  const std::string nowhere = dir.file("missing/hosts");
  EXPECT_FALSE(hosts_apply_at(nowhere, {"example.com"}, &error));
  EXPECT_EQ(error, "Can't change " + nowhere + " (it needs administrator rights).");
  EXPECT_FALSE(file_exists(dir.file("missing")));
  EXPECT_FALSE(hosts_apply_at(nowhere, {"example.com"}));  // no error text wanted

  // A folder in the file's place is not read as empty and overwritten.
  const std::string folder = dir.file("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(hosts_apply_at(folder, {"example.com"}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(HostsTest, PathFromTheEnvironment) {
  TempDir dir;
  {
    ScopedHostsEnv empty("");
    EXPECT_EQ(hosts_file_path(), "/etc/hosts");
  }
  {
    const std::string path = dir.file("sub/../hosts");
    ScopedHostsEnv env(path);
    EXPECT_EQ(hosts_file_path(), path);  // as it stands
  }
  const std::string path = dir.file("hosts");
  ScopedHostsEnv env(path);
  EXPECT_TRUE(hosts_file_writable());
  EXPECT_TRUE(file_exists(path));
  EXPECT_EQ(read_file_raw(path), "");
  std::string error;
  ASSERT_TRUE(hosts_apply({"example.com"}, &error)) << error;
  EXPECT_EQ(read_file_raw(path), kExampleBlock);
  {
    ScopedHostsEnv missing(dir.file("missing/hosts"));
    EXPECT_FALSE(hosts_file_writable());
  }
}

}  // namespace
