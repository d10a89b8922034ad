// The zone cache: each name read once, names from outside kept from the file
// system, and a bound on how many names it keeps. A program of its own, as
// these cases fill the cache of their process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "plan/calexchange/tz.h"
#include "support/zone_env.h"

namespace {

namespace fs = std::filesystem;

const char* const kZones = VD_TEST_DIR "/zones";

// A fresh folder under the system's temporary one, removed after.
struct TempDir {
  fs::path path;
  explicit TempDir(const char* name) : path(fs::temp_directory_path() / (name + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

void put_zone(const fs::path& to, const char* from) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(kZones) / from, to, fs::copy_options::overwrite_existing);
}

TEST(TzCache, EachNameReadOnceAlsoWhenItFailed) {
  TempDir dir("vd_tz_once_");
  ZoneEnv env(dir.path.c_str(), "UTC");
  put_zone(dir.path / "Test/Once", "Europe/Berlin");
  int offset = 0;
  const TzCacheStats start = tz_cache_stats();
  ASSERT_TRUE(tz_offset_at("Test/Once", 0, offset));
  EXPECT_EQ(offset, 60);
  const TzCacheStats loaded = tz_cache_stats();
  EXPECT_EQ(loaded.file_reads, start.file_reads + 1);  // found in the first folder
  EXPECT_EQ(loaded.names, start.names + 1);
  fs::remove(dir.path / "Test/Once");
  ASSERT_TRUE(tz_offset_at("Test/Once", 0, offset));
  EXPECT_EQ(tz_cache_stats().file_reads, loaded.file_reads);

  // A name found nowhere is tried in every folder once; a file that appears
  // later is not seen.
  EXPECT_FALSE(tz_offset_at("Test/Later", 0, offset));
  const TzCacheStats failed = tz_cache_stats();
  EXPECT_GE(failed.file_reads, loaded.file_reads + 5);
  put_zone(dir.path / "Test/Later", "Europe/Berlin");
  EXPECT_FALSE(tz_offset_at("Test/Later", 0, offset));
  EXPECT_EQ(tz_load_zone("Test/Later"), nullptr);
  EXPECT_EQ(tz_cache_stats().file_reads, failed.file_reads);
  EXPECT_EQ(tz_cache_stats().names, failed.names);
}

TEST(TzCache, ThreadsAskingAtOnceReadTheFileOnce) {
  TempDir dir("vd_tz_threads_");
  ZoneEnv env(dir.path.c_str(), "UTC");
  put_zone(dir.path / "Test/Threads", "America/St_Johns");
  const TzCacheStats start = tz_cache_stats();
  std::vector<std::thread> threads;
  std::vector<int> offsets(8, 0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&offsets, i] { tz_offset_at("Test/Threads", 0, offsets[i]); });
  for (std::thread& t : threads) t.join();
  for (const int offset : offsets) EXPECT_EQ(offset, -210);
  EXPECT_EQ(tz_cache_stats().file_reads, start.file_reads + 1);
}

TEST(TzCache, ABrokenFileMovesOnToTheNextFolder) {
  TempDir broken("vd_tz_broken_"), prefix("vd_tz_prefix_");
  ZoneEnv env(broken.path.c_str(), "UTC");
  const char* old_prefix = std::getenv("PREFIX");
  const std::string saved = old_prefix ? old_prefix : "";
  setenv("PREFIX", prefix.path.c_str(), 1);
  put_zone(broken.path / "Test/Fallback", "broken/bad_type");
  put_zone(prefix.path / "share/zoneinfo/Test/Fallback", "Asia/Kolkata");
  int offset = 0;
  EXPECT_TRUE(tz_offset_at("Test/Fallback", 0, offset));
  EXPECT_EQ(offset, 330);
  if (old_prefix) setenv("PREFIX", saved.c_str(), 1);
  else unsetenv("PREFIX");
}

TEST(TzCache, NamesThatAreNoZoneNeverReachAFile) {
  ZoneEnv env(kZones, "UTC");
  const std::string longest = "Area/" + std::string(59, 'x');
  const std::string refused[] = {
      "",
      "../zones/Europe/Berlin",
      "Europe/../Europe/Berlin",
      "/Europe/Berlin",
      longest + "x",
      "Europe/Berlin\n",
      std::string("Europe/Berlin\0x", 15),
      "Europe Berlin",
      "Europe\\Berlin",
      "Europe/Berlin.",
      "Europe/Berl\xc3\xadn",
      "Europe/Berlin%2f",
  };
  const TzCacheStats start = tz_cache_stats();
  int offset = 0;
  for (const std::string& name : refused) EXPECT_EQ(tz_load_zone(name), nullptr) << name;
  for (const char* alias : {"Z", "z", "UTC", "utc", "GMT", "Zulu", "Etc/UTC", "etc/gmt", "ETC/GMT"}) {
    offset = 99;
    EXPECT_TRUE(tz_offset_at(alias, 0, offset)) << alias;
    EXPECT_EQ(offset, 0) << alias;
  }
  EXPECT_EQ(tz_cache_stats().file_reads, start.file_reads);
  EXPECT_EQ(tz_cache_stats().names, start.names);

  // 64 bytes is still a name worth looking for.
  EXPECT_EQ(tz_load_zone(longest), nullptr);
  EXPECT_EQ(tz_cache_stats().names, start.names + 1);
  EXPECT_GT(tz_cache_stats().file_reads, start.file_reads);
  // Etc/GMT+5 is no alias: it comes from the zone folder.
  EXPECT_TRUE(tz_offset_at("Etc/GMT+5", 0, offset));
  EXPECT_EQ(offset, -300);
}

TEST(TzCache, AThousandNamesAtMost) {
  ZoneEnv env(kZones, "UTC");
  int offset = 0;
  ASSERT_TRUE(tz_offset_at("Europe/Berlin", 0, offset));
  // A calendar naming 100,000 zones: past the first thousand names nothing
  // is read and nothing kept.
  bool full = false;
  TzCacheStats at_full;
  for (int i = 0; i < 100000; ++i) {
    const std::string name = "Nowhere/Zone_" + std::to_string(i);
    EXPECT_FALSE(tz_offset_at(name, 0, offset));
    if (!full && tz_cache_stats().names == 1000) {
      full = true;
      at_full = tz_cache_stats();
    }
  }
  ASSERT_TRUE(full);
  EXPECT_EQ(tz_cache_stats().names, 1000);
  EXPECT_EQ(tz_cache_stats().file_reads, at_full.file_reads);
  // A real zone not asked before fails too; those already kept still answer.
  EXPECT_FALSE(tz_offset_at("Asia/Kolkata", 0, offset));
  EXPECT_TRUE(tz_offset_at("Europe/Berlin", 0, offset));
  EXPECT_EQ(offset, 60);
  EXPECT_TRUE(tz_offset_at("UTC", 0, offset));
  EXPECT_EQ(tz_cache_stats().file_reads, at_full.file_reads);
  EXPECT_EQ(tz_cache_stats().names, 1000);
}

}  // namespace
