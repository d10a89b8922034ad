// The overview list's figures: the records' order and split, a ready row's
// status and minutes, and the exam an overview is suggested for.
#include "sound/listen/listen_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"

namespace {

// The tests fill a Store or a single record and compare the plain values the list is drawn from:
// the order and split of the overviews, a ready row's figures and the exam suggestion. The current
// day and whether the sound is here are passed in as arguments, so the results don't depend on the
// real date or on sound files. This helper reduces records to their ids, so that a whole order can
// be compared at once and a failure prints readable names.
std::vector<std::string> ids(const std::vector<const json*>& records) {
  std::vector<std::string> out;
  for (const json* r : records) out.push_back(json_get_string(*r, "id"));
  return out;
}

// Only the exact text "ready" counts as ready. "Ready" and "Failed" are in neither a special group
// nor an error: they go with the unfinished ones, sorted by the same rule.
TEST(ListenListModelTest, NewestFirstSplitByExactStatus) {
  Store s;
  auto put = [&](const char* id, json fields) {
    fields["id"] = id;
    store_put(s, "audio", fields);
  };
  put("a", {{"status", "ready"}, {"created_at", 1000}});
  put("b", {{"status", "ready"}, {"created_at", 2000}});
  put("c", {{"status", "Failed"}, {"created_at", 1500}});
  put("d", {{"status", "Ready"}, {"created_at", 3000}});
  put("f", {{"status", "waiting"}, {"created_at", 1500}});
  // The newest ready record, so it would come first if removed records were still listed.
  put("g", {{"status", "ready"}, {"created_at", 5000}});
  store_remove(s, "audio", "g");

  const ListenListSplit split = listen_list_split(s);
  EXPECT_EQ(ids(split.ready), (std::vector<std::string>{"b", "a"}));
  // Equal times keep the Store's order.
  EXPECT_EQ(ids(split.unfinished), (std::vector<std::string>{"d", "c", "f"}));
  Store empty;
  EXPECT_TRUE(listen_list_split(empty).ready.empty());
  EXPECT_TRUE(listen_list_split(empty).unfinished.empty());
}

// The status is decided in order: sound that isn't here comes first, then a record not played is
// new, and only then does the position matter.
TEST(ListenListModelTest, ReadyRowFigures) {
  struct Row {
    const char* name;
    json record;
    bool sound;
    ListenHeard heard;
    // minutes_left is 0 in every case but ListenHeard::left.
    int32_t minutes_left, minutes;
    const char* style;
    const char* language;
  };
  // Minutes are rounded to the nearest, with 1 as the least: 90000 ms is 1.5 and gives 2, while
  // 29999 ms would round to 0 and gives 1. The time left is rounded too: 600000 - 400000 = 200000
  // ms is about 3.3 and gives 3. With 5000 ms or less to go, the overview counts as played. An
  // unknown kind falls back to "Deep dive", and a language other than exactly "ar", such as "AR",
  // to "English".
  const std::vector<Row> rows = {
      {"29999 ms is one minute", {{"duration_ms", 29999}}, true, ListenHeard::fresh, 0, 1, "Deep dive", "English"},
      {"90000 ms rounds to two", {{"duration_ms", 90000}, {"language", "ar"}}, true, ListenHeard::fresh, 0, 2,
       "Deep dive", "Arabic"},
      {"89999 ms rounds to one", {{"duration_ms", 89999}}, true, ListenHeard::fresh, 0, 1, "Deep dive", "English"},
      {"unknown length: the style's estimate", {{"duration_ms", 0}, {"kind", "brief"}, {"length", 0}}, true,
       ListenHeard::fresh, 0, 3, "Brief", "English"},
      {"no keys: a medium deep dive", json::object(), true, ListenHeard::fresh, 0, 14, "Deep dive", "English"},
      {"another kind and a long length", {{"kind", "Quiz"}, {"length", 9}, {"language", "AR"}}, true,
       ListenHeard::fresh, 0, 20, "Deep dive", "English"},
      {"3 min left", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 400000}, {"kind", "quiz"}}, true,
       ListenHeard::left, 3, 10, "Quiz me", "English"},
      {"within the last 5 s", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 596000}}, true,
       ListenHeard::played, 0, 10, "Deep dive", "English"},
      {"exactly 5 s before the end", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 595000}}, true,
       ListenHeard::played, 0, 10, "Deep dive", "English"},
      {"heard, no position", {{"played", true}, {"duration_ms", 600000}}, true, ListenHeard::played, 0, 10,
       "Deep dive", "English"},
      {"not played: new whatever the position", {{"played", false}, {"duration_ms", 600000}, {"played_ms", 1000}},
       true, ListenHeard::fresh, 0, 10, "Deep dive", "English"},
      {"sound not here comes first", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 1000},
                                      {"kind", "debate"}},
       false, ListenHeard::not_here, 0, 10, "Debate", "English"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ListenReadyFacts f = listen_ready_facts(row.record, row.sound);
    EXPECT_EQ(f.heard, row.heard);
    EXPECT_EQ(f.minutes_left, row.minutes_left);
    EXPECT_EQ(f.minutes, row.minutes);
    EXPECT_EQ(f.style, row.style);
    EXPECT_STREQ(f.language, row.language);
  }
  // The text is a format: the caller fills in minutes_left for %d.
  EXPECT_STREQ(listen_heard_format(ListenHeard::left), "%d min left");
}

// An exam is suggested from today up to and including 30 days ahead. The nearest wins, and an exam
// day that has passed is skipped even when no other subject has one.
TEST(ListenListModelTest, ExamSuggestion) {
  // Days are plain day numbers, so adding or subtracting days needs no calendar.
  const int32_t today = 20000;
  // An estimate of a third of a month: its day from year, month and part.
  const int32_t estimate = day_from_civil(2024, 10, 15);
  struct Row {
    const char* name;
    std::vector<json> subjects;  // in id order
    std::string chosen;          // empty: none
    std::string text;
  };
  // Both edges of the window are covered: 30 days ahead is suggested and 31 is not, today is and
  // yesterday is not. In the estimate row, part 1 of October 2024 stands for the 15th.
  const std::vector<Row> rows = {
      {"today", {{{"id", "s1"}, {"name", "Biology"}, {"exam_day", today}}}, "s1", "Biology exam today"},
      {"tomorrow", {{{"id", "s1"}, {"name", "Biology"}, {"exam_day", today + 1}}}, "s1", "Biology exam in 1 day"},
      {"30 days ahead", {{{"id", "s1"}, {"name", "Biology"}, {"exam_day", today + 30}}}, "s1",
       "Biology exam in 30 days"},
      {"31 days ahead", {{{"id", "s1"}, {"name", "Biology"}, {"exam_day", today + 31}}}, "", ""},
      {"yesterday, even alone", {{{"id", "s1"}, {"name", "Biology"}, {"exam_day", today - 1}}}, "", ""},
      {"the nearest; past ones skipped",
       {{{"id", "s1"}, {"name", "Late"}, {"exam_day", today + 9}},
        {{"id", "s2"}, {"name", "Past"}, {"exam_day", today - 2}},
        {{"id", "s3"}, {"name", "Near"}, {"exam_day", today + 4}}},
       "s3", "Near exam in 4 days"},
      {"a tie: the first in id order",
       {{{"id", "s1"}, {"name", "First"}, {"exam_day", today + 4}},
        {{"id", "s2"}, {"name", "Second"}, {"exam_day", today + 4}}},
       "s1", "First exam in 4 days"},
      {"no exam day: the estimate",
       {{{"id", "s1"}, {"name", "Chemistry"}, {"exam_estimate", {{"year", 2024}, {"month", 10}, {"part", 1}}}}},
       "s1", "Chemistry exam in 30 days"},
      {"neither", {{{"id", "s1"}, {"name", "Art"}}}, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new store for each row, as the rows reuse ids such as "s1" and an earlier subject could
    // win.
    Store s;
    for (json subject : row.subjects) store_put(s, "subjects", subject);
    // The estimate row is measured from 30 days before its estimated day.
    const int32_t day = row.subjects.front().contains("exam_estimate") ? estimate - 30 : today;
    const ListenExamSuggestion got = listen_exam_suggestion(s, day);
    EXPECT_EQ(got.subject_id, row.chosen);
    // A negative number of days is the sign that there is no suggestion, so it must agree with an
    // empty subject id.
    EXPECT_EQ(got.days < 0, row.chosen.empty());
    if (!row.chosen.empty()) EXPECT_EQ(listen_exam_text(got), row.text);
  }
}

}  // namespace
