// The messages and warnings of the timetable and year-calendar readers, as
// the import sections show them: the readers are run on inputs that make
// each of them (every message literal in their sources is among what they
// made), and each is drawn in Arabic with its numbers and quoted parts kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plan/calexchange/calai.h"
#include "plan/import_fixtures.h"
#include "plan/screens/timetable_import.h"
#include "plan/timetable/files/read_file.h"
#include "plan/timetable/pdf_grid.h"
#include "plan/timetable/reply.h"
#include "plan/timetable/rows.h"
#include "plan/timetable/table.h"
#include "plan/timetable/text_reader.h"
#include "support/planner_screen_fixture.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

template <class Result>
void add(Strings& out, const Result& r) {
  if (!r.message.empty()) out.push_back(r.message);
  out.insert(out.end(), r.warnings.begin(), r.warnings.end());
}

// A reply of these entries under `key`, with one note of the AI.
std::string reply_of(const char* key, const json& entries) {
  return json{{key, entries}, {"warnings", {"Check row 4"}}}.dump();
}

// The entry with these keys set.
json changed(json entry, const json& change) {
  for (const auto& [k, v] : change.items()) entry[k] = v;
  return entry;
}

json many(int n, const json& entry) { return json(std::vector<json>(static_cast<size_t>(n), entry)); }

// A file of that name: empty, a scan without text, a sheet or CSV of blank
// cells, else bytes that are no file of its kind.
std::string file_bytes(const std::string& name) {
  if (name == "empty.csv") return "";
  if (name == "scan.pdf") return fixture_pdf();
  if (name == "blank.xlsx") return fixture_workbook({{"Year", {{" ", ""}}}});
  if (name == "blank.csv") return " ,\n";
  return "PK not really";
}

// Everything the readers say about these inputs.
Strings reader_texts() {
  Strings out;
  // Tables: a grid row without a time, days down the side without times,
  // no timetable at all, and the list's row warnings.
  add(out, timetable_read_table({{"", "Monday", "Tuesday"}, {"", "Anatomy", ""}}));
  add(out, timetable_read_table({{"Monday", "Anatomy"}, {"Tuesday", "Physiology"}}));
  add(out, timetable_read_table({{"a", "b"}}));
  add(out, timetable_read_rows({{"Day", "Time", "Course"}, {"Monday", "soon", "Anatomy"}}));
  add(out, timetable_read_rows({{"Day", "Start", "End", "Course"},
                                {"Monday", "later", "", "Anatomy"},
                                {"Monday", "08:00", "", "Anatomy"},
                                {"Monday", "08:00", "23:30", "Anatomy"},
                                {"Funday", "08:00", "10:00", "Anatomy"}}));
  add(out, timetable_read_text("Mo 9:00-10:30 Physiology"));
  add(out, timetable_read_pdf_grid("nothing here"));

  // The AI's timetable reply.
  const json fine = {{"course", "Anatomy"}, {"day", "Monday"}, {"start", "08:00"}, {"end", "10:00"}};
  auto with = [&](const json& change) { return changed(fine, change); };
  add(out, timetable_parse_reply("not json"));
  add(out, timetable_parse_reply(R"({"x": 1})"));
  add(out, timetable_parse_reply(R"({"classes": []})"));
  add(out, timetable_parse_reply(R"({"classes": [1]})"));
  add(out, timetable_parse_reply(reply_of(
               "classes", {json::object(), with({{"course", 5}}), with({{"course", std::string(301, 'a')}}),
                           with({{"course", "  "}}), json{{"course", "Anatomy"}}, with({{"code", 5}}),
                           with({{"location", std::string(301, 'a')}}), with({{"day", "Funday"}}),
                           with({{"date", "5/1/2026"}}), with({{"date", "2026-01-05"}, {"day", "Tuesday"}}),
                           json{{"course", "Anatomy"}, {"start", "08:00"}, {"end", "10:00"}},
                           with({{"start", "8am"}}), with({{"start", "10:00"}, {"end", "09:00"}}),
                           with({{"type", "party"}})})));
  add(out, timetable_parse_reply(reply_of("classes", many(601, fine))));

  // The AI's calendar reply.
  const json date = {{"title", "Term starts"}, {"date", "2026-09-01"}};
  add(out, calai_check_reply("not json"));
  add(out, calai_check_reply(R"({"x": 1})"));
  add(out, calai_check_reply(R"({"events": []})"));
  add(out, calai_check_reply(R"({"events": [1]})"));
  const json title = {{"title", "Term starts"}};
  auto dated = [&](const json& change) { return changed(date, change); };
  add(out, calai_check_reply(reply_of("events", {json::object(), title, dated({{"date", "soon"}}),
                                                 dated({{"end_date", "later"}}), dated({{"kind", "party"}})})));
  add(out, calai_check_reply(reply_of("events", many(1001, date))));

  // Files either section can't read, or finds nothing in.
  for (const char* name : {"empty.csv", "scan.tif", "old.xls", "scan.pdf", "broken.xlsx", "broken.docx"})
    add(out, timetable_read_file(file_bytes(name), name));
  for (const char* name : {"empty.csv", "photo.heic", "old.numbers", "scan.pdf", "broken.xlsx", "broken.odt",
                           "blank.xlsx", "blank.csv"})
    add(out, calai_read_file(file_bytes(name), name));
  return out;
}

std::string source_text(const std::string& path) {
  std::ifstream in(std::string(VD_TEST_DIR) + "/../../../" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The literals (adjacent ones joined, \" and \\ undone) of each statement
// that sets a message or warning in the source.
Strings message_literals(const std::string& path) {
  const std::string src = source_text(path);
  EXPECT_FALSE(src.empty()) << path;
  static const std::regex sets(R"((warnings\.push_back\(|\b(message|warning) = |std::string (prefix|at) = ))");
  Strings out;
  for (std::sregex_iterator it(src.begin(), src.end(), sets), end; it != end; ++it) {
    const size_t from = static_cast<size_t>(it->position());
    const std::string statement = src.substr(from, src.find(';', from) - from);
    std::string literal;
    bool open = false, joined = false;
    for (size_t i = 0; i < statement.size(); ++i) {
      const char c = statement[i];
      if (open) {
        if (c == '\\' && i + 1 < statement.size()) {
          literal += statement[++i];
        } else if (c == '"') {
          open = false;
          joined = true;
        } else {
          literal += c;
        }
      } else if (c == '"') {
        open = true;
      } else if (c != ' ' && c != '\n' && joined) {
        out.push_back(literal);
        literal.clear();
        joined = false;
      }
    }
    if (joined) out.push_back(literal);
  }
  return out;
}

bool has_letter(const std::string& s) {
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

bool has_arabic(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0xD8 && c <= 0xDB) return true;
  return false;
}

// What must stay as it is in a translation: the numbers, the quoted parts
// (but the kind a row is saved as, which is shown by its name) and the AI's
// note.
Strings kept_parts(const std::string& english) {
  static const std::regex parts(R"re([0-9]+(?:[:-][0-9]+)*|"[^"]*"|^Note: .*)re");
  Strings out;
  for (std::sregex_iterator it(english.begin(), english.end(), parts), end; it != end; ++it) {
    std::string p = it->str();
    if (p.front() == '"') p = p.substr(1, p.size() - 2);
    if (p.starts_with("Note: ")) p = p.substr(6);
    if (!p.empty() && p != "other" && p != "event") out.push_back(p);
  }
  return out;
}

// The English words left in a translation that are neither kept parts nor
// names of formats and files.
Strings english_left(const std::string& shown, const Strings& kept) {
  static const std::regex word("[A-Za-z]+");
  static const std::regex names("JSON|PDF|JPG|PNG|CSV|Excel|Word|OpenDocument|xlsx|xls|YYYY|MM|DD|HH|tif|heic|numbers");
  Strings out;
  for (std::sregex_iterator it(shown.begin(), shown.end(), word), end; it != end; ++it) {
    const std::string w = it->str();
    if (std::regex_match(w, names)) continue;
    if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return k.find(w) != std::string::npos; }))
      out.push_back(w);
  }
  return out;
}

TEST(TimetableImportTexts, TheInputsMakeEveryMessageOfTheReaders) {
  const Strings made = reader_texts();
  for (const char* path : {"plan/timetable/cells.cpp", "plan/timetable/rows.cpp", "plan/timetable/table.cpp",
                           "plan/timetable/text_reader.cpp", "plan/timetable/pdf_grid.cpp", "plan/timetable/reply.cpp",
                           "plan/timetable/files/read_file.cpp", "plan/calexchange/calai.cpp"}) {
    for (const std::string& literal : message_literals(path)) {
      if (!has_letter(literal)) continue;
      const bool found = std::any_of(made.begin(), made.end(),
                                     [&](const std::string& m) { return m.find(literal) != std::string::npos; });
      EXPECT_TRUE(found) << path << ": " << literal;
    }
  }
  // A few in full, byte for byte.
  for (const char* text : {"Row 2: no time for this row.", "Line 1: no day for \"Mo 9:00-10:30 Physiology\".",
                           "Entry 1: \"course\" is missing.", "Entry 10: 2026-01-05 isn't a Tuesday.",
                           "Only the first 600 classes were read.", "Only the first 1000 dates were read.",
                           "Note: Check row 4", "None of the rows could be read as classes."})
    EXPECT_NE(std::find(made.begin(), made.end(), text), made.end()) << text;
}

class TimetableImportArabic : public PlannerScreenFixture {
 protected:
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    rtl_install_hooks();
  }
  void show() {
    draw([&] {
      rtl_capture_frame_begin();
      timetable_import_draw(st_, app_);
      calai_import_draw(st_, app_);
    });
  }
};

TEST_F(TimetableImportArabic, EveryMessageOfTheReadersIsShownInArabic) {
  const Strings made = reader_texts();
  tr_set_language("ar");
  for (const std::string& english : made) {
    const std::string shown = tr_string(english);
    EXPECT_NE(shown, english);
    EXPECT_TRUE(has_arabic(shown)) << english << " -> " << shown;
    const Strings kept = kept_parts(english);
    for (const std::string& part : kept)
      EXPECT_NE(shown.find(part), std::string::npos) << english << " -> " << shown << " lost " << part;
    EXPECT_EQ(english_left(shown, kept), Strings{}) << english << " -> " << shown;
  }

  // Drawn by the sections: as statuses and in the warning lists of both.
  tr_watch_misses(true);
  ClassEntry c;
  c.title = "Anatomy";
  c.weekday = 0;
  c.start = 480;
  c.end = 600;
  st_.timetable_found.classes = {c};
  st_.timetable_keep = {true};
  st_.yearcal_found.dates = {FoundDate{"Term starts", "event", app_.today, app_.today}};
  st_.yearcal_keep = {true};
  for (size_t i = 0; i < made.size(); i += 10) {
    const Strings some(made.begin() + static_cast<long>(i),
                       made.begin() + static_cast<long>(std::min(made.size(), i + 10)));
    st_.timetable_found.warnings = some;
    st_.yearcal_found.warnings = some;
    st_.timetable_status = some.front();
    st_.yearcal_status = some.back();
    show();
    show();
    for (const std::string& english : some) EXPECT_TRUE(shown(tr_string(english))) << english;
  }
  // The student's and the AI's own words, and the example of a line that
  // reads (its weekday is the file's, so it stays English).
  EXPECT_EQ(arabic_misses_except("Debug|Anatomy|Term starts|.*\"Monday 08:00-10:00 Anatomy\".*"), Strings{});
}

}  // namespace
