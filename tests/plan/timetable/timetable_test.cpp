/*
 * Checks the timetable from its text helpers up to its stored classes. The word, time and label
 * tests need no store; the others fill a fresh one with courses under "subjects" and weekly
 * meetings under "classes", then look classes up by day, find or create their courses, and save
 * lists of them. Times are minutes after midnight, with 1440 as the end of the day. Weekdays run
 * from Monday as 0, and -1 marks a value that isn't set. Saving ties the parts together: it drops
 * classes that can't be placed, links the rest to courses, and finds duplicates by their key.
 */
#include "plan/timetable/classes.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // The fields are taken by value, so the id can be added before the record is stored.
  auto put = [&](const std::string& id, json f) {
    f["id"] = id;
    store_put(s, "classes", f);
  };
  put("late", {{"weekday", 1}, {"start", 600}, {"end", 700}});
  // Stored before "early", which starts at the same time but ends sooner, so the expected order
  // must come from comparing the ends and not from the order of the puts.
  put("early-long", {{"weekday", 1}, {"start", 480}, {"end", 600}});
  put("early", {{"weekday", 1}, {"start", 480}, {"end", 540}});
  put("night", {{"weekday", 1}, {"start", 1380}, {"end", 1440}});
  put("wednesday", {{"weekday", 2}, {"start", 480}, {"end", 540}});
  put("no-weekday", {{"start", 480}, {"end", 540}});
  put("backwards", {{"weekday", 1}, {"start", 600}, {"end", 500}});
  put("past-midnight", {{"weekday", 1}, {"start", 1400}, {"end", 1500}});
  // The last day was yesterday, so the class is over. Together with "in-term", whose first and
  // last day are both this Tuesday, this pins the dates as inclusive at both ends.
  put("term-over", {{"weekday", 1}, {"start", 480}, {"end", 540}, {"to_day", tue - 1}});
  put("term-later", {{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue + 1}});
  put("in-term", {{"weekday", 1}, {"start", 900}, {"end", 960}, {"from_day", tue}, {"to_day", tue}});
  put("gone", {{"weekday", 1}, {"start", 480}, {"end", 540}});
  store_remove(s, "classes", "gone");

  Ids ids;
  for (const json* c : timetable_classes_on_day(s, tue)) ids.push_back(json_get_string(*c, "id"));
  EXPECT_EQ(ids, (Ids{"early", "early-long", "late", "in-term", "night"}));
  // 7 * 52 + 1 = 365 days after a Tuesday is a Wednesday, so a class without dates still meets a
  // year later, and the Tuesday classes stay out.
  const std::vector<json*> wed = timetable_classes_on_day(s, tue + 7 * 52 + 1);
  ASSERT_EQ(wed.size(), 1u);
  EXPECT_EQ(json_get_string(*wed[0], "id"), "wednesday");
}

TEST(Timetable, Titles) {
  Store s;
  json course = {{"id", "c"}, {"name", "Anatomy"}};
  store_put(s, "subjects", course);
  json unnamed = {{"id", "u"}, {"name", ""}};
  store_put(s, "subjects", unnamed);
  // The linked course's name wins over the class's own title. The title is the fallback when the
  // course has an empty name or can't be found.
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "c"}, {"title", "ANAT 101"}}), "Anatomy");
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "u"}, {"title", "Gym"}}), "Gym");
  EXPECT_EQ(timetable_class_title(s, {{"subject_id", "missing"}, {"title", "Gym"}}), "Gym");
}

TEST(TimetableWords, KindsAndLabels) {
  EXPECT_EQ(timetable_kinds(),
            (Ids{"lecture", "lab", "tutorial", "seminar", "clinical", "exam", "other", "busy"}));
  struct Kind {
    const char* kind;
    const char* label;
  };
  const Kind kinds[] = {{"", "Lecture"},          {"busy", "Busy (not a class)"}, {"lab", "Lab / practical"},
                        {"Lab", "Lab"},           {"exam", "Exam"},               {"lecture", "Lecture"},
                        {"tutorial", "Tutorial"}, {"seminar", "Seminar"},         {"clinical", "Clinical"},
                        {"other", "Other"},       {"3rd", "3rd"},                 {"\xD8\xA7", "\xD8\xA7"}};
  // An empty kind reads as a lecture. The lookup is case-sensitive: "lab" gets its long label,
  // while "Lab" is unknown and comes back as written. A kind that starts with a digit or a
  // multi-byte letter must come back undamaged.
  for (const Kind& k : kinds) EXPECT_EQ(timetable_kind_label(k.kind), k.label) << k.kind;
}

TEST(TimetableWords, BlanksWordsAndWeekdayNames) {
  // Blanks within a line shrink to one and those beside a line break go, but the line breaks
  // themselves stay, even two in a row or one at the start. A carriage return counts as a blank,
  // so CRLF text comes out with plain line feeds.
  EXPECT_EQ(timetable_collapse_blanks("  a \t b \n  c  "), "a b\nc");
  EXPECT_EQ(timetable_collapse_blanks("a \r\n\n \tb"), "a\n\nb");
  EXPECT_EQ(timetable_collapse_blanks(" \t\r "), "");
  EXPECT_EQ(timetable_collapse_blanks("\n a"), "\na");

  struct Word {
    size_t offset, length;
    std::string text;
  };
  // Offsets and lengths are in bytes, not characters: the six Arabic letters below take 12 bytes.
  auto words = [](std::string_view text) {
    std::vector<Word> out;
    for (const TimetableWord& w : timetable_words(text)) out.push_back({w.offset, w.length, w.text});
    return out;
  };
  // The sizes are compared first, so the loop can index both lists by the same position.
  auto same = [](const std::vector<Word>& a, const std::vector<Word>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].offset != b[i].offset || a[i].length != b[i].length || a[i].text != b[i].text) return false;
    return true;
  };
  EXPECT_TRUE(same(words("Mon/Wed 8:30"), {{0, 3, "Mon"}, {4, 3, "Wed"}, {8, 1, "8"}, {10, 2, "30"}}));
  // A run of non-ASCII bytes is a word, whatever it holds.
  EXPECT_TRUE(same(words("(الخميس) x"), {{1, 12, "الخميس"}, {15, 1, "x"}}));
  // The dash isn't treated as a separator: its three bytes join the x after it into one word of 4
  // bytes, starting at offset 14, just after the closing bracket.
  EXPECT_TRUE(same(words("(الخميس)\xE2\x80\x94x"), {{1, 12, "الخميس"}, {14, 4, "\xE2\x80\x94x"}}));
  // The literal is split because b is a hex digit: written in one piece, the escape before it
  // would take it in.
  EXPECT_TRUE(same(words("a\xE2\x80\x94" "b"), {{0, 5, "a\xE2\x80\x94" "b"}}));
  EXPECT_TRUE(words(" .,;-").empty());

  const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(timetable_weekday_name(d), names[d]);
  // Numbers outside 0 to 6 give an empty name; they don't wrap round to another day.
  EXPECT_EQ(timetable_weekday_name(7), "");
  EXPECT_EQ(timetable_weekday_name(-1), "");
}

TEST(TimetableTimes, Ranges) {
  struct Case {
    const char* text;
    int start, end;  // -1: no range
  } const cases[] = {
      {"08:00 - 10:00", 480, 600},
      {"8 to 10", 480, 600},
      {"8  TO  10", 480, 600},
      {"8to10", -1, -1},
      {"8 tO 10", -1, -1},
      {"9-11 am", 540, 660},
      {"9-11am", 540, 660},
      {"11-1pm", 660, 780},
      {"2-4", 840, 960},
      {"02-04", 120, 240},
      {"11-1", 660, 780},
      {"11-01", -1, -1},
      {"11am-1", -1, -1},
      {"8-24", 480, 1440},
      {"6-23", -1, -1},
      {"-5", -1, -1},
      {"", -1, -1},
      {"8:30\xE2\x80\x93" "10", 510, 600},  // en dash
      {"8:30 \xE2\x80\x94 10", 510, 600},  // em dash
      {"8\xE2\x88\x92" "10", 480, 600},  // minus sign
      {"8 \xE2\x86\x92 10", 480, 600},  // arrow
      {"8~10", 480, 600},
      {"1 till 3pm", 780, 900},
      {"10 until noon", 600, 720},
      {"8 إلى 10", 480, 600},
      {"٨ الى ١٠ ص", 480, 600},
      {"8 حتى 10", 480, 600},
      {"2pm-4pm", 840, 960},
      {"10pm-2am", -1, -1},
      {"8-8", 480, 1200},  // the end read as the evening
      {"lunch", -1, -1},
      {"8:00-9:30-11:00", -1, -1},
  };
  // A marker on the end also serves the start when that fits: "9-11 am" is 540 to 660, but
  // "11-1pm" starts at 660, in the morning. Bare hours may be moved to the afternoon, so "2-4" is
  // 840 to 960, while a leading zero means the time is as written: "02-04" stays at 120 to 240,
  // and "11-01" is refused because it would end before it starts. Ranges over midnight are refused
  // too. The words between times need blanks around them, and "tO" isn't accepted though "to" and
  // "TO" are.
  for (const Case& c : cases) {
    // -7 is neither a time nor the table's mark for a refusal, so any write to the outputs on a
    // failed parse shows up.
    int start = -7, end = -7;
    const bool ok = timetable_parse_range(c.text, start, end);
    EXPECT_EQ(ok, c.start >= 0) << c.text;
    EXPECT_EQ(start, ok ? c.start : -7) << c.text;  // neither written on failure
    EXPECT_EQ(end, ok ? c.end : -7) << c.text;
  }

  struct Text {
    int start, end;
    const char* text;
  } const texts[] = {{480, 570, "08:00-09:30"}, {480, 1440, "08:00-24:00"}, {1440, 1500, "00:00-01:00"},
                     {0, 60, "00:00-01:00"}};
  // The same 1440 prints as 24:00 when it is an end and as 00:00 when it is a start. Later minutes
  // wrap: 1500 - 1440 = 60 gives 01:00.
  for (const Text& t : texts) EXPECT_EQ(timetable_range_text(t.start, t.end), t.text);
}

TEST(TimetableTimes, LabelSlots) {
  using Slots = std::vector<std::pair<int, int>>;
  struct Case {
    std::vector<std::string> labels;
    Slots slots;
  } const cases[] = {
      {{"8", "lunch", "10"}, {{480, 600}, {-1, -1}, {600, 720}}},
      {{"8:00-9:30", "9:30-11:00"}, {{480, 570}, {570, 660}}},
      // Bare times after noon go on into the afternoon.
      {{"8", "9", "10", "11", "12", "1", "2"},
       {{480, 540}, {540, 600}, {600, 660}, {660, 720}, {720, 780}, {780, 840}, {840, 900}}},
      // A first bare time from 1 to 6 is in the afternoon; a marked one is as written.
      {{"2", "3"}, {{840, 900}, {900, 960}}},
      {{"2am", "3"}, {{120, 180}, {180, 240}}},
      // Too long a gap to the next label: the typical step instead.
      {{"8", "9", "10", "4pm"}, {{480, 540}, {540, 600}, {600, 660}, {960, 1020}}},
      // A range is left as it is and gives the next time its previous value.
      {{"8-10", "11", "1"}, {{480, 600}, {660, 780}, {780, 900}}},
      // Steps are clamped: 5 minutes apart counts for nothing, so 60.
      {{"8:00", "8:05"}, {{480, 485}, {485, 545}}},
      {{"8", "8pm"}, {{480, 720}, {1200, 1440}}},
      {{"11pm", "23:30"}, {{1380, 1410}, {1410, 1440}}},
      {{"x", ""}, {{-1, -1}, {-1, -1}}},
      {{}, {}},
  };
  // There is one slot per label, in label order, with -1 for a label that holds no time. A time
  // lasts until the next one, looking past such labels: "8" runs over "lunch" to 600, and that
  // step of 120 then ends "10" at 720. In "8", "8pm" the gap of 720 is too long, so a step of 240
  // is used for both: 480 to 720 and 1200 to 1440.
  for (const Case& c : cases) {
    // The labels are joined for the failure message, such as [8][lunch][10], to tell which case
    // failed.
    std::string name;
    for (const std::string& l : c.labels) name += "[" + l + "]";
    EXPECT_EQ(timetable_label_slots(c.labels), c.slots) << name;
  }
}

TEST(Timetable, CourseForAClass) {
  Store s;
  json anat = {{"id", "anat"}, {"name", "Anatomy"}, {"code", "ANAT 101"}};
  store_put(s, "subjects", anat);
  json phys = {{"id", "phys"}, {"name", "Physiology"}};
  store_put(s, "subjects", phys);
  json gone = {{"id", "gone"}, {"name", "Biology"}};
  store_put(s, "subjects", gone);
  // Leaves a deleted course with a matching name, so that the "Biology" lookup further down has
  // something it must not find.
  store_remove(s, "subjects", "gone");

  // Starts as true so that the first check proves the function clears the flag when it finds a
  // course.
  bool created = true;
  // Blanks, ASCII case and Arabic-Indic digits don't matter.
  EXPECT_EQ(timetable_subject_for_class(s, "", " anat \u0661\u0660\u0661 ", &created), "anat");
  EXPECT_FALSE(created);
  EXPECT_EQ(timetable_subject_for_class(s, "anatomy", "", &created), "anat");
  // A name written as a course's code finds that course.
  EXPECT_EQ(timetable_subject_for_class(s, "Anat 101", "", &created), "anat");
  EXPECT_FALSE(created);
  // A found course without a code takes the class's code.
  EXPECT_EQ(timetable_subject_for_class(s, " PHYSIOLOGY", "PHYS 110", &created), "phys");
  // Looking up a course can therefore change it: the missing code was filled in by the call above.
  EXPECT_EQ(json_get_string(*store_get(s, "subjects", "phys"), "code"), "PHYS 110");
  // ... but a course's own code is kept.
  EXPECT_EQ(timetable_subject_for_class(s, "Anatomy", "ANAT 999", &created), "anat");
  EXPECT_EQ(json_get_string(*store_get(s, "subjects", "anat"), "code"), "ANAT 101");

  // With nothing but blanks in both name and code there is nothing to search for or to name a
  // course by, so the id is empty and no course is made.
  EXPECT_EQ(timetable_subject_for_class(s, "  ", "\t", &created), "");
  EXPECT_FALSE(created);
  // The flag is optional; a caller that doesn't need it can leave it out.
  EXPECT_EQ(timetable_subject_for_class(s, "", ""), "");

  // A deleted course is not found: a new one is made, named by the code when
  // there is no name.
  const std::string bio = timetable_subject_for_class(s, "Biology", "", &created);
  EXPECT_TRUE(created);
  EXPECT_NE(bio, "gone");
  EXPECT_EQ(json_get_string(*store_get(s, "subjects", bio), "name"), "Biology");
  const std::string chem = timetable_subject_for_class(s, " ", " CHEM 2 ", &created);
  EXPECT_TRUE(created);
  const json& c = *store_get(s, "subjects", chem);
  EXPECT_EQ(json_get_string(c, "name"), "CHEM 2");
  EXPECT_EQ(json_get_string(c, "code"), "CHEM 2");
  // The fallback here is 0, so -1 can only come from the stored record: a new course is saved with
  // an explicit "no exam day".
  EXPECT_EQ(json_get_int(c, "exam_day", 0), -1);
  // The course just made is found again in another letter case, so a second class with this code
  // won't create a second course.
  EXPECT_EQ(timetable_subject_for_class(s, "chem 2", "", &created), chem);
  EXPECT_FALSE(created);
}

TEST(TimetableClasses, MeetsOn) {
  const int tue = day_from_civil(2026, 3, 3);
  // The table's weekday 1 relies on this day being a Tuesday, so the test stops here if it isn't.
  ASSERT_EQ(day_weekday(tue), 1);
  struct Case {
    json record;
    int day;
    bool meets;
  } const cases[] = {
      {{{"weekday", 1}, {"start", 480}, {"end", 1440}}, tue, true},  // to midnight
      {{{"weekday", 1}, {"start", 480}, {"end", 1441}}, tue, false},
      {{{"weekday", 1}, {"start", 480}, {"end", 480}}, tue, false},
      {{{"weekday", 1}, {"start", 0}, {"end", 60}}, tue, true},
      {{{"weekday", 1}, {"end", 60}}, tue, false},  // no start
      {{{"weekday", 1}, {"start", 480}}, tue, false},  // no end
      {{{"weekday", 7}, {"start", 480}, {"end", 540}}, tue + 6, false},
      {{{"weekday", "1"}, {"start", 480}, {"end", 540}}, tue, false},  // wrongly typed: not set
      {{{"weekday", 1}, {"start", 480}, {"end", 540}}, tue + 1, false},
      {{{"weekday", 1}, {"start", 480}, {"end", 540}}, tue + 700, true},  // no dates: every week
      {{{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue}}, tue + 7000, true},
      {{{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue}}, tue - 7, false},
      {{{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue}, {"to_day", tue}}, tue, true},
      {{{"weekday", 1}, {"start", 480}, {"end", 540}, {"from_day", tue}, {"to_day", tue}}, tue + 7, false},
      {{{"weekday", 2}, {"start", 480}, {"end", 540}, {"from_day", tue}, {"to_day", tue}}, tue, false},
      {{{"weekday", 1}, {"start", 480}, {"end", 540}, {"to_day", tue}}, tue - 700, true},
  };
  // The weekday and the dates must both agree: weekday 2 fails on a Tuesday even when that day is
  // the class's first and last. A missing first or last day leaves that side open, as tue + 7000
  // and tue - 700 show. Weekday 7 isn't taken as Monday, though tue + 6 is one. The message gives
  // the day as its distance from that Tuesday.
  for (const Case& c : cases) EXPECT_EQ(class_meets_on(c.record, c.day), c.meets) << c.record.dump() << " " << c.day - tue;
}

TEST(TimetableClasses, RecordForm) {
  ClassEntry e;
  EXPECT_EQ(e.kind, "lecture");
  EXPECT_EQ(e.weekday, -1);
  e.title = "Anatomy";
  e.code = "ANAT 101";
  e.kind = "lab";
  e.weekday = 2;
  e.start = 480;
  e.end = 570;
  e.location = "Hall 3";
  e.teacher = "Dr Sara";
  e.from_day = 20000;
  e.subject_id = "anat";
  e.id = "c1";
  const json j = class_to_json(e);
  // Every field but the id is written, set or not, so the record has the same shape for each
  // class. An unset last day is stored as -1 and not left out.
  EXPECT_EQ(j.size(), 11u);
  EXPECT_FALSE(j.contains("id"));
  EXPECT_FALSE(j.contains("source"));
  EXPECT_TRUE(j["start"].is_number_integer());
  EXPECT_EQ(j["to_day"], -1);

  json stored = j;
  stored["id"] = "c1";
  const ClassEntry back = class_from_json(stored);
  // The two are compared in record form, which leaves out the id; that is why the id gets a check
  // of its own.
  EXPECT_EQ(class_to_json(back), j);
  EXPECT_EQ(back.id, "c1");

  // The start is text where a number belongs, so it reads as not set; it isn't converted to 8.
  // Missing fields keep the defaults of a new entry.
  const ClassEntry empty = class_from_json(json{{"start", "8"}});
  EXPECT_EQ(empty.kind, "lecture");
  EXPECT_EQ(empty.start, -1);
  EXPECT_EQ(empty.to_day, -1);
  EXPECT_EQ(empty.title, "");

  // Location, teacher and code are not part of the key; the title's case is not either.
  ClassEntry other = e;
  other.location = "Room 9";
  other.teacher = "";
  other.code = "";
  EXPECT_EQ(timetable_class_key(other), timetable_class_key(e));
  // The second part, the title, is empty because the class is linked to a course, and the course
  // id identifies it. Without a course, as for the gym below, the first part is empty and the
  // lower-cased title takes over. The dates are part of the key, so the same hour in another term
  // is another class.
  EXPECT_EQ(timetable_class_key(e), "anat||2|480|570|lab|20000|-1");
  ClassEntry free;
  free.title = "Gym";
  free.kind = "busy";
  free.weekday = 0;
  free.start = 1020;
  free.end = 1080;
  EXPECT_EQ(timetable_class_key(free), "|gym|0|1020|1080|busy|-1|-1");
}

// Leaves the kind at "lecture" and the dates, course id and own id unset, as in a class that
// hasn't been saved yet.
ClassEntry make_class(const std::string& title, const std::string& code, int weekday, int start, int end) {
  ClassEntry e;
  e.title = title;
  e.code = code;
  e.weekday = weekday;
  e.start = start;
  e.end = end;
  return e;
}

TEST(TimetableClasses, SaveTwiceAndDuplicates) {
  Store s;
  json anat = {{"id", "anat"}, {"name", "Anatomy"}, {"code", "ANAT 101"}};
  store_put(s, "subjects", anat);
  ClassEntry busy = make_class("Gym", "", 4, 1020, 1080);
  busy.kind = "busy";
  const std::vector<ClassEntry> list = {
      make_class("", "anat \u0661\u0660\u0661", 0, 480, 570),  // finds ANAT 101
      make_class("Physiology", "PHYS 110", 1, 480, 570),
      make_class("physiology", "", 1, 480, 570),  // the same class again: one duplicate
      make_class("", "", 2, 600, 660),           // no course
      busy,                                      // no course either
      make_class("Late", "", 3, 1380, 1441),     // not placeable: not counted
      make_class("Backwards", "", 3, 600, 600),
      make_class("No day", "", -1, 600, 660),
  };
  TimetableSaveOptions options;
  options.source = "term.csv";
  options.from_day = 20000;
  options.to_day = 20100;
  // Of the 8 entries, 4 are stored, 1 is a duplicate and 3 can't be placed. The duplicate is found
  // within the same save: "physiology" matches the course that the entry before it created.
  const TimetableSaveResult first = timetable_save_classes(s, list, options);
  EXPECT_EQ(first.added, 4);
  EXPECT_EQ(first.duplicates, 1);
  EXPECT_EQ(first.removed, 0);
  // Being 1, this also shows that "Late", "Backwards" and "No day" made no course, and neither did
  // the busy "Gym": only placeable classes that aren't busy time may create one.
  EXPECT_EQ(first.courses_created, 1);  // Physiology
  ASSERT_EQ(store_list(s, "subjects").size(), 2u);

  std::vector<json*> stored = store_list(s, "classes");
  ASSERT_EQ(stored.size(), 4u);
  // Sorted by weekday so that the checks below don't depend on the order in which the store lists
  // its records. The weekdays 0, 1, 2 and 4 are all different, so the result is fixed.
  std::sort(stored.begin(), stored.end(),
            [](const json* a, const json* b) { return json_get_int(*a, "weekday", 0) < json_get_int(*b, "weekday", 0); });
  EXPECT_EQ(json_get_string(*stored[0], "subject_id"), "anat");
  EXPECT_EQ(json_get_string(*stored[0], "source"), "term.csv");
  // The class had no dates, so it took those of the options. They are filled in before duplicates
  // are looked for; otherwise the second save would miss the stored classes.
  EXPECT_EQ(json_get_int(*stored[0], "from_day", 0), 20000);
  EXPECT_EQ(json_get_int(*stored[0], "to_day", 0), 20100);
  EXPECT_NE(json_get_string(*stored[1], "subject_id"), "");
  EXPECT_EQ(json_get_string(*stored[2], "subject_id"), "");
  EXPECT_EQ(json_get_string(*stored[3], "subject_id"), "");
  EXPECT_EQ(json_get_string(*stored[3], "kind"), "busy");

  // The second save of the same list finds every placeable class there.
  const TimetableSaveResult second = timetable_save_classes(s, list, options);
  EXPECT_EQ(second.added, 0);
  // The four stored classes and the repeated "physiology" entry all match now, hence 5 and not 4.
  EXPECT_EQ(second.duplicates, 5);
  EXPECT_EQ(second.courses_created, 0);
  EXPECT_EQ(store_list(s, "classes").size(), 4u);
  EXPECT_EQ(store_list(s, "subjects").size(), 2u);

  // A class with dates of its own keeps them, and so is another class.
  ClassEntry dated = list[1];
  // Setting just the first day is enough to keep both option dates out: the last day stays -1 and
  // doesn't become 20100.
  dated.from_day = 20050;
  const TimetableSaveResult third = timetable_save_classes(s, {dated}, options);
  EXPECT_EQ(third.added, 1);
  EXPECT_EQ(store_count(s, "classes", [](const json& c) { return json_get_int(c, "from_day", 0) == 20050 &&
                                                                  json_get_int(c, "to_day", 0) == -1; }),
            1);
}

TEST(TimetableClasses, SaveReplacingAnImport) {
  Store s;
  TimetableSaveOptions hand;  // the class editor: no source, no replace
  EXPECT_EQ(timetable_save_classes(s, {make_class("Anatomy", "", 0, 480, 540)}, hand).added, 1);
  TimetableSaveOptions other;
  other.source = "other.pdf";
  EXPECT_EQ(timetable_save_classes(s, {make_class("Anatomy", "", 1, 480, 540)}, other).added, 1);

  TimetableSaveOptions import;
  import.source = "term.csv";
  import.replace = true;
  TimetableSaveResult r = timetable_save_classes(
      s, {make_class("Anatomy", "", 2, 480, 540), make_class("Anatomy", "", 3, 480, 540)}, import);
  EXPECT_EQ(r.added, 2);
  // Nothing from this source was stored yet. The hand-entered class and the one from "other.pdf"
  // stay, since replacing is limited to classes with the same source.
  EXPECT_EQ(r.removed, 0);

  // Reading term.csv again: its earlier classes go first, so nothing is a duplicate.
  r = timetable_save_classes(s, {make_class("Anatomy", "", 2, 480, 540), make_class("Anatomy", "", 4, 600, 660)},
                             import);
  EXPECT_EQ(r.removed, 2);
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.duplicates, 0);
  // Replacing removes classes but not their courses, so the Anatomy course from the first save is
  // found again.
  EXPECT_EQ(r.courses_created, 0);
  EXPECT_EQ(store_count(s, "classes", [](const json& c) { return json_get_string(c, "source") == "term.csv"; }), 2);
  // One entered by hand, one from "other.pdf" and the two just imported.
  EXPECT_EQ(store_list(s, "classes").size(), 4u);

  // With no source, replace removes nothing: the hand-entered class is a duplicate.
  TimetableSaveOptions no_source;
  no_source.replace = true;
  r = timetable_save_classes(s, {make_class("anatomy", "", 0, 480, 540)}, no_source);
  EXPECT_EQ(r.removed, 0);
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_EQ(store_list(s, "classes").size(), 4u);
}

}  // namespace
