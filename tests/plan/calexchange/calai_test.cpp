/*
 * Checks the path from a calendar file to saved events. A file is first turned into text, marked
 * to be sent as it is, refused with a message, or, for JSON, read straight into dates. A reply
 * goes through calai_check_reply, which gives the same result type, and calai_save_events then
 * puts a list of dates into the store. Requests go to a FakeProvider, which records them so their
 * bodies can be compared.
 */
#include "plan/calexchange/calai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/fake_provider.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/calai_request.h"
#include "plan/events.h"
#include "plan/import_fixtures.h"

namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// The UTF-8 byte order mark. It is put before CSV, plain text and JSON below, and must not turn up
// in the text or stop the parsing.
const std::string kBom = "\xEF\xBB\xBF";

TEST(CalendarAi, FilesBecomeWhatTheAiReads) {
  // A workbook from the fixtures folder, used beside the ones built in memory; its date and time
  // cells must come out as readable text.
  std::string grades;
  ASSERT_TRUE(file_read_all(std::string(VD_TEST_DIR "/../../docs/fixtures/grades.xlsx"), grades));
  // Endings match in either case, and a name without one is read as plain text. Leading empty
  // cells are dropped row by row and blank rows vanish, but inner gaps stay: "Break,,2025-10-20"
  // keeps an empty middle column. "Sheet:" lines appear when there is more than one sheet. Plain
  // text passes through unchanged, braces included. An xls is refused, while a heic picture is
  // still marked for sending with advice on converting it.
  const struct {
    const char* name;
    std::string bytes;
    bool send;
    std::string text;
    std::string message;
  } cases[] = {
      {"week.png", "", false, "", "The file is empty."},
      {"scan.PNG", "\x89PNG", true, "", ""},
      {"photo.jfif", "\xff\xd8", true, "", ""},
      {"scan.HEIC", "ftyp", true, "", "Save the picture as JPG or PNG first - the AI can't read heic files."},
      {"dates.xls", "\xd0\xcf", false, "", "Save the spreadsheet as .xlsx or CSV first (xls files can't be read)."},
      {"year.xlsx", fixture_workbook({{"Year", {{"", "Term starts", "2025-09-01"}, {" ", ""}, {"Exams", "", "2026-01-10"}}}}),
       true, "Term starts | 2025-09-01\nExams |  | 2026-01-10\n", ""},
      {"grades.xlsx", grades, true,
       "Sheet: Grades\nCourse | Exam date | Starts | Score\nBiology | 2025-03-14 | 09:30 | 87\n"
       "Chemistry | 2025-04-02 | 14:00 | 91.5\nSheet: Notes\nTopic | Done\nCells | yes\n",
       ""},
      {"blank.xlsx", fixture_workbook({{"Year", {{" ", ""}}}}), false, "", "That spreadsheet looks empty."},
      {"broken.xlsx", "not a zip", false, "",
       "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first."},
      {"dates.csv", kBom + "Term starts,2025-09-01\r\nBreak,,2025-10-20\r\n", true,
       "Term starts | 2025-09-01\nBreak |  | 2025-10-20\n", ""},
      {"dates.tsv", "Term\t2025-09-01\n", true, "Term | 2025-09-01\n", ""},
      {"blank.csv", " , \n\t,\n", false, "", "That file looks empty."},
      {"notes.txt", kBom + "Term starts 1 Sep, whatever {this} is", true, "Term starts 1 Sep, whatever {this} is", ""},
      {"calendar", "Exams, 10 Jan", true, "Exams, 10 Jan", ""},
      {"scan.pdf", fixture_pdf(), true, "", "This PDF has no text (it's a scan) - the AI can read it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CalendarReadResult r = calai_read_file(c.bytes, c.name);
    EXPECT_EQ(r.send_to_ai, c.send);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.message, c.message);
    // None of these formats gives dates directly; they have to come from the reply.
    EXPECT_TRUE(r.dates.empty());
  }
}

TEST(CalendarAi, AJsonFileIsCheckedHereAndNeverSent) {
  // Runs without and with the byte order mark, since a JSON parser may stop at those bytes.
  for (const std::string& lead : {std::string(), kBom}) {
    const CalendarReadResult r =
        calai_read_file(lead + R"({"events": [{"title": "Orientation", "date": "2025-09-01"}]})", "year.JSON");
    EXPECT_FALSE(r.send_to_ai);
    EXPECT_EQ(r.text, "");
    ASSERT_EQ(r.dates.size(), 1u);
    EXPECT_EQ(r.dates[0].day, day_from_civil(2025, 9, 1));
  }
}

TEST(CalendarAi, RowsAsText) {
  // The first row loses its two leading empty cells but keeps the gap between a and b. The row of
  // blanks and the row with no cells leave no line.
  Rows rows = {{"", "", "a", "", "b"}, {"", " "}, {}, {"x"}};
  EXPECT_EQ(calai_rows_text(rows), "a |  | b\nx\n");
  Rows many(2500, {"term"});
  // Index 1999 is the 2000th row, the last one read; index 2000 is the first to be left out.
  many[1999] = {"last read"};
  many[2000] = {"too far"};
  const std::string text = calai_rows_text(many);
  EXPECT_TRUE(text.ends_with("term\nlast read\n"));
  EXPECT_EQ(text.find("too far"), std::string::npos);
}

TEST(CalendarAi, RepliesAreCheckedEntryByEntry) {
  const int apr14 = day_from_civil(2025, 4, 14);
  // Leaves the entry open after its date so that more fields can be added. What is passed in must
  // be empty or start with a comma to keep the JSON valid.
  auto one = [](const std::string& fields) {
    return R"({"events": [{"title": "Spring break", "date": "2025-04-14")" + fields + "}]}";
  };
  // An end date on or before the date is dropped without a warning and the entry stays a one-day
  // date. An end date that can't be read loses the whole entry. An unknown kind is saved as
  // "event" with a warning, but a kind that isn't text loses the entry. Entries are numbered from
  // 1, and the reply's own warnings come first, marked "Note:". The span row ends on 20 April,
  // which is apr14 + 6.
  const struct {
    const char* what;
    std::string text;
    std::string kind;  // empty: nothing kept
    int end_day;
    Texts warnings;
    std::string message;
  } cases[] = {
      {"one day", one(""), "event", -1, {}, ""},
      {"end before the date", one(R"(, "end_date": "2025-04-10")"), "event", -1, {}, ""},
      {"end on the date", one(R"(, "end_date": "2025-04-14")"), "event", -1, {}, ""},
      {"a span", one(R"(, "end_date": "2025-04-20", "kind": "DEADLINE")"), "deadline", apr14 + 6, {}, ""},
      {"unknown kind", one(R"(, "kind": "Holiday")"), "event", -1,
       {"Entry 1: unknown kind \"Holiday\" - saved as \"event\"."}, ""},
      {"bad end", one(R"(, "end_date": "soon")"), "", -1,
       {"Entry 1: the end date \"soon\" isn't YYYY-MM-DD."}, "No entry passed the checks."},
      {"bad date", R"({"events": [{"title": "Exams", "date": "14/04"}]})", "", -1,
       {"Entry 1: the date \"14/04\" isn't YYYY-MM-DD."}, "No entry passed the checks."},
      {"number kind", one(R"(, "kind": 3)"), "", -1, {"Entry 1: \"kind\" must be text."},
       "No entry passed the checks."},
      {"no title", R"({"events": [{"date": "2025-04-14"}]})", "", -1, {"Entry 1: \"title\" is missing."},
       "No entry passed the checks."},
      {"notes, fenced", "Here:\n```json\n{\"warnings\": [\"year cut off\"], \"events\": [5]}\n```", "", -1,
       {"Note: year cut off", "Entry 1: not an object."}, "No entry passed the checks."},
      {"empty list", R"({"events": [], "warnings": []})", "", -1, {}, "The calendar JSON has no dates."},
      {"no events list", R"({"classes": []})", "", -1, {}, "The JSON has no \"events\" list."},
      {"no JSON", "Sorry, I can't read it.", "", -1, {}, "The reply wasn't the calendar JSON that was asked for."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CalendarReadResult r = calai_check_reply(c.text);
    // A checked reply is a final result: whatever was wrong with it, it does not ask to be sent
    // again.
    EXPECT_FALSE(r.send_to_ai);
    EXPECT_EQ(r.text, "");
    if (c.kind.empty()) {
      EXPECT_TRUE(r.dates.empty());
    } else {
      // The single entry must exist before its fields are read, so a wrong count ends the test
      // here.
      ASSERT_EQ(r.dates.size(), 1u);
      EXPECT_EQ(r.dates[0].title, "Spring break");
      EXPECT_EQ(r.dates[0].kind, c.kind);
      EXPECT_EQ(r.dates[0].day, apr14);
      EXPECT_EQ(r.dates[0].end_day, c.end_day);
    }
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(CalendarAi, StopsAtAThousandDates) {
  // The reply may be a bare list without the "events" object around it. Its 1200 entries are
  // identical, and 1000 of them still come back, so repeats are not merged at this stage;
  // calai_save_events deals with them.
  std::string text = "[";
  for (int i = 0; i < 1200; ++i) text += std::string(i ? "," : "") + R"({"title": "Day", "date": "2025-01-01"})";
  const CalendarReadResult r = calai_check_reply(text + "]");
  EXPECT_EQ(r.dates.size(), 1000u);
  EXPECT_EQ(r.warnings, Texts{"Only the first 1000 dates were read."});
  EXPECT_EQ(r.message, "");
}

TEST(CalendarAi, Prompts) {
  EXPECT_EQ(calai_system_prompt(),
            "You read a year's worth of calendar dates (photos, scans, PDFs, spreadsheets, text) and copy them out "
            "exactly as structured data. You never invent dates or events that aren't shown. You answer with JSON "
            "only.");
  const std::string bare = calai_user_prompt("");
  // The length guards the parts of the prompt not spelled out here. Any edit that changes it needs
  // this number updated too.
  EXPECT_EQ(bare.size(), 1119u);
  EXPECT_TRUE(bare.starts_with("Read this academic-year calendar and return every one-off date on it"));
  EXPECT_NE(bare.find("...one per date],\n \"warnings\": [\"anything you couldn't read clearly, e.g. a year that's "
                      "cut off\"]}\n\nRules:\n- \"date\""),
            std::string::npos);
  EXPECT_TRUE(bare.ends_with("return an empty \"events\" list and say why in \"warnings\"."));
  // Calendar text goes at the end under its own heading; with empty text the heading is left out
  // as well.
  EXPECT_EQ(calai_user_prompt("Term | 2025-09-01\n"), bare + "\n\nHere is the calendar's text:\nTerm | 2025-09-01\n");
}

// Events by title, day, end day, kind and source, in id order.
Texts events(Store& s) {
  Texts out;
  // The fallback of -9 sets a missing day apart from a stored -1. A missing or null end day reads
  // as -1, the value for a one-day date.
  for (const json* e : store_list(s, "events"))
    out.push_back(json_get_string(*e, "title") + "|" + std::to_string(json_get_int(*e, "day", -9)) + "|" +
                  std::to_string(json_get_int(*e, "end_day", -1)) + "|" + json_get_string(*e, "kind") + "|" +
                  (e->contains("source") ? json_get_string(*e, "source") : "(none)"));
  // Sorting the finished lines makes the comparison independent of store order. Upper case sorts
  // before lower, so "Spring Break" comes ahead of "Spring break".
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CalendarAi, SavingReplacesTheSameFileAndSkipsWhatIsThere) {
  Store s;
  // This event has no source, as if entered by hand. It must survive each import below and also
  // count when looking for duplicates.
  CalendarEvent own;
  own.title = "Spring Break";
  own.day = 100;
  own.end_day = 106;
  event_save(s, own);
  // Of the six dates two are added, two are duplicates (one of the own event, one within the list)
  // and two are skipped. Skipped ones are not counted in the result.
  const std::vector<FoundDate> dates = {
      {"spring break", "event", 100, 106},  // the own event in other letter case
      {"Spring break", "event", 200, -1},   // same title, another day
      {"Finals", "exam", 150, 160},
      {"Finals", "exam", 150, 160},         // twice in one list
      {"  ", "event", 120, -1},             // no title: skipped
      {"Unplaced", "event", -1, -1},        // no day: skipped
  };
  CalendarSaveResult first = calai_save_events(s, dates, "calendar.pdf");
  EXPECT_EQ(first.added, 2);
  EXPECT_EQ(first.removed, 0);
  EXPECT_EQ(first.duplicates, 2);
  const Texts after_first = {"Finals|150|160|exam|calendar.pdf", "Spring Break|100|106|event|(none)",
                             "Spring break|200|-1|event|calendar.pdf"};
  EXPECT_EQ(events(s), after_first);
  for (const json* e : store_list(s, "events")) {
    // An imported date has no start time, stored as -1. The -9 fallback would show a field that
    // was never written.
    EXPECT_EQ(json_get_int(*e, "start", -9), -1);
    EXPECT_EQ(json_get_int(*e, "priority", -9), 3);
  }

  // Events from the same file name are removed before the new ones are compared. In the other
  // order the old copies would count as duplicates and nothing would be added.
  CalendarSaveResult again = calai_save_events(s, dates, "calendar.pdf");
  EXPECT_EQ(again.removed, 2);
  EXPECT_EQ(again.added, 2);
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(events(s), after_first);

  // With no file name there is no source to match, so nothing is removed and the event is stored
  // without one.
  CalendarSaveResult unnamed = calai_save_events(s, {{"Open day", "event", 300, -1}}, "");
  EXPECT_EQ(unnamed.removed, 0);
  EXPECT_EQ(unnamed.added, 1);
  EXPECT_EQ(events(s).size(), 4u);
  // Index 1 follows from the sorting: "Open day" falls between "Finals" and the two spring breaks.
  EXPECT_EQ(events(s)[1], "Open day|300|-1|event|(none)");
  // Stored without an end day (null), it is the same one-day date.
  EXPECT_TRUE((*store_list(s, "events", [](const json& e) { return json_get_int(e, "day", 0) == 300; })[0])["end_day"]
                  .is_null());
  // The stored null end day and the -1 in the list must give the same key, or a second import
  // would add the date again.
  EXPECT_EQ(calai_save_events(s, {{"Open day", "event", 300, -1}}, "").duplicates, 1);
}

TEST(CalendarAi, Keys) {
  // The key lowers the title's case but keeps its leading space, so titles that differ in outer
  // spaces get different keys unless the caller trims them first.
  EXPECT_EQ(calai_event_key(" Spring BREAK", 100, -1, "event"), " spring break|100|-1|event");
}

AiConfig fake_config(const FakeProvider& ai) {
  AiConfig config;
  config.provider = 0;
  // Points the request at the fake server, so the test needs no real provider and can read back
  // what was sent.
  config.server_url = ai.base();
  config.token = "made-up-token-42";
  return config;
}

TEST(CalendarAi, ASpreadsheetGoesAsTextAndAScanAsTheFile) {
  FakeProvider ai;
  // The model's answer is JSON held as a string inside the reply's own JSON, hence the escaped
  // quotes. This one answer serves both requests.
  ai.answer(200, R"({"text": "{\"events\": []}"})");
  const CalendarReadResult sheet = calai_read_file(fixture_workbook({{"Year", {{"Term starts", "2025-09-01"}}}}), "year.xlsx");
  ASSERT_TRUE(sheet.send_to_ai);
  ASSERT_TRUE(calai_ai_request(fake_config(ai), sheet.text).ok);
  const std::string pdf = fixture_pdf();
  ASSERT_TRUE(calai_ai_request(fake_config(ai), "scan.pdf", pdf, "application/pdf").ok);

  const std::vector<FakeRequest> sent = ai.requests();
  // Requests are kept in the order they were made: the spreadsheet is sent[0] and the scan is
  // sent[1].
  ASSERT_EQ(sent.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const json body = sent[i].parsed();
    EXPECT_EQ(body["system"], calai_system_prompt());
    EXPECT_EQ(body["max_tokens"], 8000);
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
  }
  const json text_message = sent[0].parsed()["messages"][0];
  EXPECT_EQ(text_message["content"], calai_user_prompt("Term starts | 2025-09-01\n"));
  // A text request may leave the attachments out or send an empty list; both mean that no file
  // goes along.
  EXPECT_TRUE(!text_message.contains("attachments") || text_message["attachments"].empty());

  const json file_message = sent[1].parsed()["messages"][0];
  // The prompt has no text section here, because the attached file carries the calendar itself.
  EXPECT_EQ(file_message["content"], calai_user_prompt(""));
  ASSERT_EQ(file_message["attachments"].size(), 1u);
  const json& file = file_message["attachments"][0];
  EXPECT_EQ(file["media_type"], "application/pdf");
  EXPECT_EQ(file["name"], "scan.pdf");
  std::string data;
  // The file travels as base64, so it is decoded and compared byte for byte with the original.
  ASSERT_TRUE(base64_decode(file["data"].get<std::string>(), data));
  EXPECT_EQ(data, pdf);
}

}  // namespace
