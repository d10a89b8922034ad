// The making-progress page's plain parts: the current step and failed flag
// of each record and job, the marks and colours of the steps, the status
// texts and the buttons offered.
#include "sound/listen/overview_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Mark = OverviewStepMark;

// The lines array is always present, and scripted puts one spoken line in it. That decides which
// step a failed record stopped at: 1 without lines, 2 with them.
json record(const char* status, bool scripted) {
  json r = {{"id", "0123456789abcdef0123456789abcdef"}, {"status", status}, {"lines", json::array()}};
  if (scripted) r["lines"] = json::array({{{"host", 1}, {"text", "Today: cells."}}});
  return r;
}

// Steps are numbered 0 to 2, and -1 means none has begun. A step is lit up to and including the
// current one, so current 1 gives true, true, false. The progress text counts only for a job
// running here: it moves a "writing" record from step 1 to 2, but changes nothing for a waiting or
// failed one. The current step is marked turning only while the job runs here; otherwise it stays
// plain though lit.
TEST(OverviewProgressTest, StepsOfEachRecordAndJob) {
  struct Row {
    const char* name;
    const char* status;
    bool scripted, running_here;
    const char* progress;
    int32_t current;
    bool failed;
    std::vector<Mark> marks;
    std::vector<bool> lit;
  };
  const std::vector<Row> rows = {
      {"waiting", "waiting", false, false, "", -1, false, {Mark::plain, Mark::plain, Mark::plain},
       {false, false, false}},
      {"failed without lines", "failed", false, false, "", 1, true, {Mark::done, Mark::failed, Mark::plain},
       {true, true, false}},
      {"failed with lines", "failed", true, false, "", 2, true, {Mark::done, Mark::done, Mark::failed},
       {true, true, true}},
      // A failed record is failed even while a job for it still reports.
      {"failed, job recording", "failed", false, true, "Recording the voices", 1, true,
       {Mark::done, Mark::failed, Mark::plain}, {true, true, false}},
      {"writing, job recording", "writing", false, true, "Recording the voices", 2, false,
       {Mark::done, Mark::done, Mark::turning}, {true, true, true}},
      {"writing, another job's progress", "writing", false, false, "Recording the voices", 1, false,
       {Mark::done, Mark::plain, Mark::plain}, {true, true, false}},
      {"writing here", "writing", false, true, "Writing the conversation", 1, false,
       {Mark::done, Mark::turning, Mark::plain}, {true, true, false}},
      {"recording, not here", "recording", true, false, "", 2, false, {Mark::done, Mark::done, Mark::plain},
       {true, true, true}},
      {"no status", "", false, false, "", 1, false, {Mark::done, Mark::plain, Mark::plain}, {true, true, false}},
      {"waiting beats the job", "waiting", false, true, "Recording the voices", -1, false,
       {Mark::plain, Mark::plain, Mark::plain}, {false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The last two arguments, waiting and elsewhere, stay false here; the next test varies them.
    const OverviewProgress p = overview_progress_of(record(row.status, row.scripted), row.running_here,
                                                    row.progress, false, false);
    EXPECT_EQ(p.current, row.current);
    EXPECT_EQ(p.failed, row.failed);
    // The bound matches the three entries in each row's marks and lit; a shorter row would be read
    // past its end.
    for (int32_t step = 0; step < 3; ++step) {
      EXPECT_EQ(overview_progress_mark(p, step), row.marks[step]) << step;
      EXPECT_EQ(overview_progress_lit(p, step), row.lit[step]) << step;
    }
  }
}

// A waiting record shows the queue text if it waits here, but "Make it here" if it is queued on
// another device. An unfinished record with no job anywhere offers "Carry on". A running one
// offers neither button, and a failed one gives no status text, resume label or delete, whether or
// not elsewhere is set.
TEST(OverviewProgressTest, StatusAndButtons) {
  struct Row {
    const char* name;
    const char* status;
    bool running_here, waiting, elsewhere;
    const char* text;  // null: the record's error shows
    // Null means no resume button is offered.
    const char* resume;
    bool delete_offered;
  };
  const char* kWaiting = "Waiting for the one before it to finish.";
  const char* kElsewhere =
      "This one is being made on another device. It shows here when it's ready, or you can make it on this device.";
  const char* kStopped = "It stopped before it finished, when the app was closed. Carry on to finish it.";
  const char* kRunning =
      "This takes 2 to 4 minutes. You can leave this page: you'll get a notification when it's ready.";
  const std::vector<Row> rows = {
      {"waiting here", "waiting", false, true, false, kWaiting, nullptr, true},
      {"waiting, queued on another device", "waiting", false, false, true, kElsewhere, "Make it here", true},
      {"left by a closed app", "recording", false, false, false, kStopped, "Carry on", true},
      {"running here", "writing", true, false, false, kRunning, nullptr, false},
      {"failed", "failed", false, false, false, nullptr, nullptr, false},
      {"failed elsewhere", "failed", false, false, true, nullptr, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OverviewProgress p =
        overview_progress_of(record(row.status, false), row.running_here, "", row.waiting, row.elsewhere);
    const char* text = overview_progress_status(p);
    EXPECT_EQ(std::string(text ? text : "(error)"), std::string(row.text ? row.text : "(error)"));
    const char* resume = overview_progress_resume_label(p);
    EXPECT_EQ(std::string(resume ? resume : "-"), std::string(row.resume ? row.resume : "-"));
    EXPECT_EQ(overview_progress_offers_delete(p), row.delete_offered);
  }
}

}  // namespace
