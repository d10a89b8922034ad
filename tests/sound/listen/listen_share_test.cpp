// Sharing an overview's sound: the ".wav" copy in the exports folder and its
// name, a copy that fails, and the platform's share and saved-file hooks.
#include "sound/listen/listen_share.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "sound/listen/overview_record.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Shares a "ready" record from a temporary data folder and checks three places: the exports
// folder, the toasts and the platform hooks. The sound is a short text that is no real WAV, so a
// match in exports shows that the bytes are copied without being read as audio. Without hooks the
// result is a saved copy and a toast; file_saved takes the place of the toast, and share_audio
// takes the place of the copy as well.
constexpr char kId[] = "0123456789abcdef0123456789abcdef";

class ListenShareTest : public testing::Test {
 protected:
  TempDir dir_;
  App app_;
  ListenState ls_;

  void SetUp() override {
    app_.data_dir = dir_.path();
    app_.read_only = true;
    fs::create_directories(dir_.file("audio"));
    fs::create_directories(dir_.file("exports"));
    write_file_raw(listen_audio_path(app_.data_dir, kId), "RIFF sound");
  }
  json record(const std::string& title) { return {{"id", kId}, {"title", title}, {"status", "ready"}}; }
  // Empties the list as it reads it, so each call gives only the toasts since the one before.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
};

TEST_F(ListenShareTest, CopiesTheWavIntoExports) {
  struct Row {
    const char* title;
    const char* file;
  };
  // The slash, colon and question mark each become "_", so "a/b:c?" gives "a_b_c_". An empty
  // title, or one of only spaces and dots, falls back to "audio overview".
  const Row rows[] = {{"a/b:c?", "exports/a_b_c_.wav"},
                      {"", "exports/audio overview.wav"},
                      {" .. ", "exports/audio overview.wav"},
                      {"Cell division", "exports/Cell division.wav"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    const std::string target = dir_.file(row.file);
    // The share has to replace a file that already has its name.
    write_file_raw(target, "an older share of the same name");
    listen_share_sound(ls_, app_, record(row.title));
    EXPECT_EQ(read_file_raw(target), "RIFF sound");
    EXPECT_EQ(toasts(), std::vector<std::string>{"Saved " + app_.data_dir + "/" + row.file});
  }
  EXPECT_EQ(listen_share_name("a/b:c?"), "a_b_c_");
}

TEST_F(ListenShareTest, AMissingSoundIsNotReportedSaved) {
  fs::remove(listen_audio_path(app_.data_dir, kId));
  listen_share_sound(ls_, app_, record("Cells"));
  EXPECT_EQ(toasts(), std::vector<std::string>{"error: Couldn't save the sound file."});
  EXPECT_FALSE(fs::exists(dir_.file("exports/Cells.wav")));
  // An id that isn't a record's names no file at all.
  json odd = record("Cells");
  odd["id"] = "../../secret";
  listen_share_sound(ls_, app_, odd);
  EXPECT_EQ(toasts(), std::vector<std::string>{"error: Couldn't save the sound file."});
}

TEST_F(ListenShareTest, PlatformHooks) {
  std::vector<std::string> saved;
  app_.platform.file_saved = [&](const std::string& path, const std::string& type) {
    saved.push_back(path + " " + type);
  };
  listen_share_sound(ls_, app_, record("a/b"));
  EXPECT_EQ(saved, std::vector<std::string>{dir_.file("exports/a_b.wav") + " audio/wav"});
  EXPECT_TRUE(toasts().empty());

  std::vector<std::string> shared;
  // This hook gets the untouched WAV as source, an ".m4a" path to write to and the title as typed.
  // Since file_saved is still set, the unchanged count of 1 below shows that it isn't called as
  // well.
  app_.platform.share_audio = [&](const std::string& source, const std::string& target, const std::string& title) {
    shared = {source, target, title};
  };
  listen_share_sound(ls_, app_, record("Cells: part 1"));
  EXPECT_EQ(shared, (std::vector<std::string>{listen_audio_path(app_.data_dir, kId),
                                              dir_.file("exports/Cells_ part 1.m4a"), "Cells: part 1"}));
  EXPECT_EQ(toasts(), std::vector<std::string>{"Getting the sound ready to share..."});
  EXPECT_FALSE(fs::exists(dir_.file("exports/Cells_ part 1.wav")));
  EXPECT_EQ(saved.size(), 1u);
}

}  // namespace
