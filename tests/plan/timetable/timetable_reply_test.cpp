/*
 * Checks how a free-text reply becomes a list of timetable classes with warnings and an overall
 * message. The cases follow the stages in turn: cutting the JSON out of the surrounding prose,
 * reading single times, checking one entry, then parsing whole replies and their limits. Parsed
 * classes are flattened to one text line, so a table row can state its expected result as a
 * string. Times are minutes after midnight, weekdays count from Monday as 0, and -1 stands for a
 * date that isn't set.
 */
#include "plan/timetable/reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"

namespace {

using Texts = std::vector<std::string>;

// A class in one line: title|code|kind|weekday|start-end|location|teacher|from_day|to_day.
std::string line(const ClassEntry& c) {
  // Blanks and letter case are kept as they are, so the comparison also shows whether the parser
  // trimmed a code or lower-cased a kind.
  return c.title + "|" + c.code + "|" + c.kind + "|" + std::to_string(c.weekday) + "|" + std::to_string(c.start) +
         "-" + std::to_string(c.end) + "|" + c.location + "|" + c.teacher + "|" + std::to_string(c.from_day) + "|" +
         std::to_string(c.to_day);
}

Texts lines(const TimetableReadResult& r) {
  Texts out;
  for (const ClassEntry& c : r.classes) out.push_back(line(c));
  return out;
}

// One entry with the usual fields, given these extra or replaced ones.
std::string entry(const std::string& fields) {
  // The extra fields are spliced in as raw JSON members, so they must be valid JSON without a
  // leading comma. With no fields the comma is left out too, as a trailing one would make the
  // object invalid.
  return R"({"course": "Anatomy", "start": "08:00", "end": "10:00", "day": "Monday")" +
         (fields.empty() ? std::string() : ", " + fields) + "}";
}

// Also expected when the reply holds no bracket at all, as with "42": the cut text is then empty,
// and that isn't JSON either.
const char* kNotJson = "The reply wasn't the timetable JSON that was asked for.";
const char* kNoneGood = "No entry passed the checks.";

TEST(TimetableReply, CutsTheJsonOutOfTheReply) {
  const struct {
    const char* what;
    std::string text;
    std::string json;
  } cases[] = {
      {"fence with prose", "Here you go:\n```json\n{\"a\": 1}\n```\nHope this helps", "{\"a\": 1}"},
      {"prose, no fence", "Sure! {\"a\": [1, 2]} Anything else?", "{\"a\": [1, 2]}"},
      {"brace in a string", R"(x {"c": "Maths {A}", "d": "}"} y)", R"({"c": "Maths {A}", "d": "}"})"},
      {"escaped quote", R"({"c": "say \"}\" now"} tail)", R"({"c": "say \"}\" now"})"},
      {"either bracket closes", "{\"a\": 1] rest", "{\"a\": 1]"},
      {"fence without a line break", "```{\"a\": 1}```", "{\"a\": 1}"},
      {"fence never closed", "```json\n{\"a\": 1}", "{\"a\": 1}"},
      {"never closed", "{\"a\": [1, 2}", ""},
      {"no bracket", "I can't read this picture.", ""},
      {"only the first bracket", "[see below] {\"classes\": []}", "[see below]"},
  };
  // The cut runs from the first opening bracket to the one that brings the depth back to zero,
  // skipping brackets inside strings. The kind of bracket isn't matched: in {"a": 1] the square
  // one ends the text. {"a": [1, 2} opens two and closes one, so the depth stays at 1 and the
  // result is empty.
  for (const auto& c : cases) EXPECT_EQ(reply_json_text(c.text), c.json) << c.what;
}

TEST(TimetableReply, TimesAreStrictlyTwentyFourHour) {
  const struct {
    const char* text;
    int minutes;  // -1: refused
  } cases[] = {
      {"08:00", 480}, {"7:05", 425},  {" 24:00 ", 1440}, {"00:00", 0},  {"٠٨:٣٠", 510},
      {"24:30", -1},  {"8.30", -1},   {"8:5", -1},       {"25:00", -1}, {"8:60", -1},
      {"8 am", -1},   {"", -1},       {"108:00", -1},
  };
  // The hour may have one digit but the minutes need two, so 7:05 gives 7 * 60 + 5 = 425 and 8:5
  // is refused. 24:00 is accepted as the end of the day, 24:30 is not. Arabic-Indic digits count
  // like ASCII ones.
  for (const auto& c : cases) {
    const std::optional<int> got = timetable_parse_hhmm(c.text);
    EXPECT_EQ(got.value_or(-1), c.minutes) << c.text;
  }
}

TEST(TimetableReply, EntriesAreCheckedOneByOne) {
  // The "date alone" case uses the next day: 4 March gives weekday 1, and mar3 + 1 as both its
  // first and last day, so that class meets once.
  const int mar3 = day_from_civil(2025, 3, 3);  // a Monday
  const std::string monday = "Anatomy||lecture|0|480-600|||-1|-1";
  const struct {
    const char* what;
    std::string fields;
    std::string kept;  // empty: rejected
    std::string warning;  // empty: none
  } cases[] = {
      {"plain", "", monday, ""},
      {"all fields", R"("code": " ANAT 101 ", "location": "Hall B", "teacher": "Dr. Amal", "type": "Lab")",
       "Anatomy|ANAT 101|lab|0|480-600|Hall B|Dr. Amal|-1|-1", ""},
      {"null code", R"("code": null)", monday, ""},
      {"number code", R"("code": 5)", "", "Entry 1: \"code\" must be text."},
      {"missing course", R"("course": null)", "", "Entry 1: \"course\" is missing."},
      {"blank course", R"("course": "   ")", "", "Entry 1: \"course\" is empty."},
      {"long course", "\"course\": \"" + std::string(301, 'x') + "\"", "", "Entry 1: \"course\" is too long."},
      {"300 bytes", "\"course\": \" " + std::string(300, 'x') + " \"",
       std::string(300, 'x') + "||lecture|0|480-600|||-1|-1", ""},
      {"not a weekday", R"("day": "Funday")", "", "Entry 1: \"Funday\" isn't a day of the week."},
      {"date on its weekday", R"("day": "Mon", "date": "2025-03-03")",
       "Anatomy||lecture|0|480-600|||" + std::to_string(mar3) + "|" + std::to_string(mar3), ""},
      {"date alone", R"("day": "", "date": "2025-03-04")",
       "Anatomy||lecture|1|480-600|||" + std::to_string(mar3 + 1) + "|" + std::to_string(mar3 + 1), ""},
      {"date on another weekday", R"("day": "Mon", "date": "2025-03-04")", "", "Entry 1: 2025-03-04 isn't a Mon."},
      {"bad date", R"("date": "03/04")", "", "Entry 1: the date \"03/04\" isn't YYYY-MM-DD."},
      {"no day", R"("day": null)", "", "Entry 1: needs a \"day\" (or a \"date\")."},
      {"14 hours", R"("end": "22:00")", "Anatomy||lecture|0|480-1320|||-1|-1", ""},
      {"over 14 hours", R"("end": "22:01")", "", "Entry 1: 08:00 - 22:01 isn't a sensible class time."},
      {"no length", R"("end": "08:00")", "", "Entry 1: 08:00 - 08:00 isn't a sensible class time."},
      {"to midnight", R"("start": "20:00", "end": "24:00")", "Anatomy||lecture|0|1200-1440|||-1|-1", ""},
      {"dotted time", R"("start": "8.30")", "", "Entry 1: times must be 24-hour HH:MM (got \"8.30\" - \"10:00\")."},
      {"missing end", R"("end": null)", "", "Entry 1: \"end\" is missing."},
      {"practical", R"("type": "Practical")", "Anatomy||lab|0|480-600|||-1|-1", ""},
      {"busy", R"("type": "busy")", "Anatomy||busy|0|480-600|||-1|-1", ""},
      {"unknown type", R"("type": "Workshop")", "Anatomy||other|0|480-600|||-1|-1",
       "Entry 1: unknown type \"Workshop\" - saved as \"other\"."},
  };
  // The limits are tested on both sides. From 08:00 (480), 14 hours end at 1320, which is kept,
  // while 22:01 is 1321 and refused. The course length is measured after trimming: 300 letters
  // with a blank at either end pass, 301 letters don't. An unknown type is the one problem here
  // that warns and still keeps the class.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // nlohmann keeps the last of two equal keys, so a field given again replaces the usual one.
    const TimetableReadResult r = timetable_parse_reply("{\"classes\": [" + entry(c.fields) + "]}");
    EXPECT_EQ(r.layout, "json");
    EXPECT_FALSE(r.needs_ai);
    EXPECT_EQ(lines(r), c.kept.empty() ? Texts{} : Texts{c.kept});
    // No expected text means an empty list, not a list holding one empty string.
    EXPECT_EQ(r.warnings, c.warning.empty() ? Texts{} : Texts{c.warning});
    // A single rejected entry leaves no class, so the overall message is set as well; one kept
    // class leaves it empty, even with a warning.
    EXPECT_EQ(r.message, c.kept.empty() ? kNoneGood : "");
  }
}

TEST(TimetableReply, WholeReplies) {
  const struct {
    const char* what;
    std::string text;
    size_t classes;
    Texts warnings;
    std::string message;
  } cases[] = {
      {"fenced", "Here you go:\n```json\n{\"classes\": [" + entry("") + "]}\n```\nHope this helps", 1, {}, ""},
      {"bare array", "[" + entry("") + ", " + entry("") + "]", 2, {}, ""},
      {"prose bracket first", "[see below]\n{\"classes\": [" + entry("") + "]}", 0, {}, kNotJson},
      {"broken JSON", "{\"classes\": [1,]}", 0, {}, kNotJson},
      {"too deep", std::string(201, '[') + std::string(201, ']'), 0, {}, kNotJson},
      {"no classes key", R"({"warnings": ["blurry"]})", 0, {}, "The JSON has no \"classes\" list."},
      {"classes not a list", R"({"classes": {}})", 0, {}, "The JSON has no \"classes\" list."},
      {"a number", "42", 0, {}, kNotJson},
      {"empty list", R"({"classes": []})", 0, {}, "The timetable JSON has no classes."},
      {"not objects", R"({"classes": [1, 2]})", 0, {"Entry 1: not an object.", "Entry 2: not an object."}, kNoneGood},
      {"notes first", "{\"warnings\": [\"row 3\\tblurry\\n\", \"  \", 7, \"two\"], \"classes\": [" +
                          entry(R"("day": "Funday")") + ", " + entry("") + "]}",
       1, {"Note: row 3 blurry ", "Note: two", "Entry 1: \"Funday\" isn't a day of the week."}, ""},
  };
  // In "notes first" the reply's own notes come before the entry warnings and don't shift the
  // entry numbers. Tabs and line breaks in a note become blanks, and a blank note or a number is
  // dropped. "too deep" is well-formed JSON, so its 201 levels of nesting are what gets it
  // refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TimetableReadResult r = timetable_parse_reply(c.text);
    EXPECT_EQ(r.classes.size(), c.classes);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(TimetableReply, LongNotesAreCutAtACharacter) {
  // 199 bytes, then a two-byte letter across the 200-byte mark.
  const std::string note = std::string(199, 'a') + "ب" + "tail";
  // The note has 199 + 2 + 4 = 205 bytes. A cut at exactly 200 would keep half of the two-byte
  // letter and leave invalid UTF-8, so the cut falls back to 199 before the dots are added.
  const TimetableReadResult r = timetable_parse_reply("{\"warnings\": [\"" + note + "\"], \"classes\": []}");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "Note: " + std::string(199, 'a') + "...");
}

TEST(TimetableReply, StopsAtSixHundredClasses) {
  // The limit counts kept classes, not entries: with 600 good ones the list has 601 entries, and
  // the last is still read without a warning. With 700 the warning comes once, not for each class
  // left out. The good entries are all equal, which also shows that the parser doesn't merge
  // duplicates.
  for (const int count : {600, 700}) {
    SCOPED_TRACE(count);
    std::string text = "{\"classes\": [" + entry(R"("code": 1)");  // one rejected entry first
    for (int i = 0; i < count; ++i) text += ", " + entry("");
    const TimetableReadResult r = timetable_parse_reply(text + "]}");
    EXPECT_EQ(r.classes.size(), 600u);
    const Texts want = count == 600 ? Texts{"Entry 1: \"code\" must be text."}
                                    : Texts{"Entry 1: \"code\" must be text.", "Only the first 600 classes were read."};
    EXPECT_EQ(r.warnings, want);
  }
}

}  // namespace
