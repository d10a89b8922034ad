/*
 * Checks the timetable functions that plan/timetable.h makes available: the classes of one day in
 * order, the title of a class, and the texts for kinds and time ranges. Class and course records
 * are put straight into a fresh store, so no parsing or saving code is involved. Days are whole
 * day numbers, times are minutes after midnight, and weekday 1 is Tuesday.
 */
#include "plan/timetable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"

namespace {

using Ids = std::vector<std::string>;

TEST(Timetable, ClassesOnADay) {
  Store s;
  const int tue = day_from_civil(2026, 3, 3);  // a Tuesday
  ASSERT_EQ(day_weekday(tue), 1);
  auto put = [&](const std::string& id, json f) {
    f["id"] = id;
    store_put(s, "classes", f);
  };
  put("late", {{"weekday", 1}, {"start", 600}, {"end", 700}});
  put("early-long", {{"weekday", 1}, {"start", 480}, {"end", 600}});
  // Starts together with "early-long" but ends an hour sooner, so it must be listed first although
  // it was stored later.
  put("early", {{"weekday", 1}, {"start", 480}, {"end", 540}});
  put("night", {{"weekday", 1}, {"start", 1380}, {"end", 1440}});
  put("wednesday", {{"weekday", 2}, {"start", 480}, {"end", 540}});
  put("no-weekday", {{"start", 480}, {"end", 540}});
  put("backwards", {{"weekday", 1}, {"start", 600}, {"end", 500}});
  put("past-midnight", {{"weekday", 1}, {"start", 1400}, {"end", 1500}});
  put("term-over", {{"weekday", 1}, {"start", 480}, {"end", 540}, {"to_day", tue - 1}});
  put("term-later", {{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue + 1}});
  put("in-term", {{"weekday", 1}, {"start", 900}, {"end", 960}, {"from_day", tue}, {"to_day", tue}});
  put("gone", {{"weekday", 1}, {"start", 480}, {"end", 540}});
  store_remove(s, "classes", "gone");

  Ids ids;
  for (const json* c : timetable_classes_on_day(s, tue)) ids.push_back(json_get_string(*c, "id"));
  EXPECT_EQ(ids, (Ids{"early", "early-long", "late", "in-term", "night"}));
  // 365 days on is a Wednesday; the undated class still meets, and the dated Tuesday ones don't
  // appear.
  const std::vector<json*> wed = timetable_classes_on_day(s, tue + 7 * 52 + 1);
  ASSERT_EQ(wed.size(), 1u);
  EXPECT_EQ(json_get_string(*wed[0], "id"), "wednesday");
}

TEST(Timetable, TitlesLabelsAndRanges) {
  Store s;
  json course = {{"id", "c"}, {"name", "Anatomy"}};
  store_put(s, "subjects", course);
  json unnamed = {{"id", "u"}, {"name", ""}};
  store_put(s, "subjects", unnamed);
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "c"}, {"title", "ANAT 101"}}), "Anatomy");
  // A course with an empty name gives nothing to show, so the class's own title is used.
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "u"}, {"title", "Gym"}}), "Gym");
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "missing"}, {"title", "Gym"}}), "Gym");

  struct Kind {
    const char* kind;
    const char* label;
  };
  const Kind kinds[] = {{"", "Lecture"},        {"busy", "Busy (not a class)"}, {"lab", "Lab / practical"},
                        {"Lab", "Lab"},         {"exam", "Exam"},               {"lecture", "Lecture"},
                        {"3rd", "3rd"}};
  // Known kinds are matched by exact case, so "Lab" isn't expanded to the long label.
  for (const Kind& k : kinds) EXPECT_EQ(timetable_kind_label(k.kind), k.label) << k.kind;

  struct Range {
    int start, end;
    const char* text;
  };
  const Range ranges[] = {{480, 570, "08:00-09:30"}, {480, 1440, "08:00-24:00"}, {1440, 1500, "00:00-01:00"}};
  // 1440 is 24:00 as an end but 00:00 as a start, and 1500 wraps to 01:00.
  for (const Range& r : ranges) EXPECT_EQ(timetable_range_text(r.start, r.end), r.text);
}

}  // namespace
