// The "audio" record's sound paths and readiness, and what a running, failed
// or finished overview job writes into a copy of its record.
#include "sound/listen/overview_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

// Checks where a record's sound file is looked for, when that sound counts as ready, and how a
// job's result is written into the record. The record tests build a json record, fill a
// ListenJobResult by hand and pass both to one of the listen_record functions, which edits the
// record in place. Several tests pass the same record twice, so the second half starts from what
// the first call left. Only the readiness test touches the disk, inside its own TempDir.
constexpr const char kId[] = "0123456789abcdef0123456789abcdef";

// The byte size matters more than the text here: the expected voiced_of counts follow from how
// many lines fit in one voicing group.
std::vector<ScriptLine> lines_of(size_t count, size_t bytes) {
  std::vector<ScriptLine> out;
  for (size_t i = 0; i < count; ++i) out.push_back({1, std::string(bytes, 'x'), false, 0});
  return out;
}

TEST(OverviewRecord, AudioPathOnlyForRecordIds) {
  EXPECT_EQ(listen_audio_path("/data", kId), std::string("/data/audio/") + kId + ".wav");
  // Each id breaks one rule: empty, a path that climbs out, capital hex letters, 31 characters, 33
  // characters, a slash inside the right length, and a letter past f. The answer is an empty path,
  // so a bad id never becomes part of a file name.
  for (const char* id : {"", "../../etc/passwd", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde",
                         "0123456789abcdef0123456789abcdef0", "0123456789abcdef/123456789abcdef",
                         "0123456789abcdeg0123456789abcdef"})
    EXPECT_EQ(listen_audio_path("/data", id), "") << id;
}

TEST(OverviewRecord, SoundReadyNeedsExactStatusAndTheFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("audio"));
  // Four bytes are no playable sound, so readiness rests on the file being there and not on its
  // content.
  write_file_raw(dir.file("audio/") + kId + ".wav", "RIFF");
  // This file exists so that the id "x" below is refused for its form and not for a missing file.
  write_file_raw(dir.file("audio/x.wav"), "RIFF");

  const json ready = {{"id", kId}, {"status", "ready"}};
  EXPECT_TRUE(listen_sound_ready(dir.path(), ready));
  EXPECT_FALSE(listen_sound_ready(dir.path(), json{{"id", kId}, {"status", "Ready"}}));
  EXPECT_FALSE(listen_sound_ready(dir.path(), json{{"id", kId}, {"status", "recording"}}));
  EXPECT_FALSE(listen_sound_ready(dir.path(), json{{"id", "x"}, {"status", "ready"}}));
  // Synced from another device: the record is ready, its sound is not here.
  EXPECT_FALSE(listen_sound_ready(dir.path(), json{{"id", "ffffffffffffffffffffffffffffffff"}, {"status", "ready"}}));
  // The same ready record fails under another data folder, because the path is built from the
  // folder passed in.
  EXPECT_FALSE(listen_sound_ready(dir.file("elsewhere"), ready));
}

TEST(OverviewRecord, ProgressWritesLinesAndVoicedGroups) {
  json record = {{"id", kId}, {"status", "writing"}, {"lines", json::array()}};
  ListenJobResult job;
  // A job without lines changes nothing and returns false, which leaves the status at "writing".
  EXPECT_FALSE(listen_record_progress(record, job));
  EXPECT_EQ(record["status"], "writing");

  // A script handed over, nothing voiced yet (an old count from a run before is dropped).
  record["voiced_groups"] = 4;
  job.lines = lines_of(3, 1000);
  ASSERT_TRUE(listen_record_progress(record, job));
  EXPECT_EQ(record["status"], "recording");
  EXPECT_EQ(record["lines"].size(), 3u);
  EXPECT_FALSE(record.contains("voiced_groups"));
  EXPECT_FALSE(record.contains("voiced_of"));

  // Three 1000-byte lines: one group at 3600 bytes, three at 1400.
  job.voiced_groups = 1;
  // The lines add up to 3000 bytes, which fits in 3600, so voiced_of is 1.
  ASSERT_TRUE(listen_record_progress(record, job));
  EXPECT_EQ(record["voiced_groups"], 1);
  EXPECT_EQ(record["voiced_of"], 1);
  // The provider sets the group limit. With 2 it is 1400 bytes, and two lines of 1000 already pass
  // that, so each line is a group of its own and voiced_of becomes 3.
  job.provider = 2;
  ASSERT_TRUE(listen_record_progress(record, job));
  EXPECT_EQ(record["voiced_of"], 3);
}

TEST(OverviewRecord, FailedKeepsScriptAndProgress) {
  json record = {{"id", kId},
                 {"status", "recording"},
                 {"lines", json::array({{{"host", 1}, {"text", "old"}, {"at", 0}}})},
                 {"voiced_groups", 2}};
  ListenJobResult job;
  job.error = "The voice service stopped.";
  job.daily_limit = true;
  listen_record_failed(record, job);
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["error"], "The voice service stopped.");
  EXPECT_EQ(record["daily_limit"], true);
  EXPECT_EQ(record["lines"][0]["text"], "old");  // no lines from the job: the old script stays
  // The job voiced nothing, so the count of 2 left in the record is removed even though the old
  // script stays.
  EXPECT_FALSE(record.contains("voiced_groups"));
  EXPECT_FALSE(record.contains("voiced_of"));

  // A second failure that does bring lines replaces the script. Two lines of 10 bytes make one
  // group, hence 1 of 1.
  job.lines = lines_of(2, 10);
  job.voiced_groups = 1;
  job.daily_limit = false;
  listen_record_failed(record, job);
  EXPECT_EQ(record["lines"].size(), 2u);
  EXPECT_EQ(record["voiced_groups"], 1);
  EXPECT_EQ(record["voiced_of"], 1);
  // The flag is written as false and not erased, so a limit noted by an earlier failure doesn't
  // linger.
  EXPECT_EQ(record["daily_limit"], false);
}

TEST(OverviewRecord, FinishedClearsRecordingKeys) {
  // The record starts with leftovers of a recording and of earlier listening. The whole record is
  // compared below, so one key too many fails the test as surely as a missing one.
  json record = {{"id", kId},         {"status", "recording"}, {"voiced_groups", 3}, {"voiced_of", 5},
                 {"daily_limit", true}, {"use", "phone"},      {"played", true},     {"played_ms", 9000},
                 {"note", "old note"}, {"title", "Cells"}};
  ListenJobResult job;
  job.lines = lines_of(2, 5);
  job.lines[1].at = 1500;
  job.lines[1].pause = true;
  job.duration_ms = 4200;
  job.voices = "ai";
  job.device_id = "dev-1";
  listen_record_finished(record, job);
  // The progress counts, daily_limit, use and the old note are gone, played and played_ms are
  // reset, and id and title are carried over untouched.
  const json expected = {{"id", kId},
                         {"status", "ready"},
                         {"lines", overview_script_to_json(job.lines)},
                         {"duration_ms", 4200},
                         {"voices", "ai"},
                         {"made_on", "dev-1"},
                         {"played", false},
                         {"played_ms", 0},
                         {"title", "Cells"}};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(record["lines"][1]["at"], 1500);

  // The note key appears only when the job has a note. The first call removed the old one because
  // job.note was empty.
  job.note = "AI voices couldn't be reached, so the phone's own voices read it.";
  listen_record_finished(record, job);
  EXPECT_EQ(record["note"], job.note);
}

}  // namespace
