// The timetable and year-calendar import sections: reading a file off the UI
// thread, the AI read and its answer, the found list, saving with its
// notice, dropped files, the busy flag, and their Arabic texts.
#include "plan/screens/timetable_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/fake_provider.h"
#include "plan/import_fixtures.h"
#include "support/planner_screen_fixture.h"
#include "support/test_support.h"
#include "ui/charts.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kCsv = "Day,Start,End,Course,Room\nMonday,08:00,10:00,Anatomy,Hall 2\n";
// The pieces join into one JSON object with one class a day from Monday to Thursday, so a test can
// tell the AI's list from a file's single class by its size.
const char* kFourClasses =
    R"({"classes": [{"course": "Anatomy", "day": "Monday", "start": "08:00", "end": "10:00"},)"
    R"({"course": "Histology", "day": "Tuesday", "start": "08:00", "end": "10:00"},)"
    R"({"course": "Physiology", "day": "Wednesday", "start": "08:00", "end": "10:00"},)"
    R"({"course": "Genetics", "day": "Thursday", "start": "08:00", "end": "10:00"}]})";

// Anatomy on Mondays from 08:00 to 10:00.
ClassEntry monday_class(const char* kind = "lecture") {
  // Weekday 0 is Monday, and the times are minutes of the day: 8 * 60 = 480 and 10 * 60 = 600.
  ClassEntry c;
  c.title = "Anatomy";
  c.kind = kind;
  c.weekday = 0;
  c.start = 480;
  c.end = 600;
  return c;
}

// The own server's answer holding the AI's text.
std::string answer_of(const std::string& text) { return json{{"text", text}}.dump(); }

// Draws both import sections into one test window. Reads run in the background and are followed
// from frame to frame, so after pressing a read button a test calls settle() before it looks at
// the result.
class TimetableImport : public PlannerScreenFixture {
 protected:
  TempDir dir_;

  void SetUp() override {
    PlannerScreenFixture::SetUp();
    rtl_install_hooks();
  }
  void sections() {
    // Begins the frame's text capture before either section draws, so that the texts of both are
    // in it.
    rtl_capture_frame_begin();
    timetable_import_draw(st_, app_);
    calai_import_draw(st_, app_);
  }
  void show() { draw([&] { sections(); }); }
  // Writes the bytes as they are and returns the full path, so a test can put the call where a
  // path is expected. The folder belongs to dir_ and lasts as long as the test.
  std::string file(const std::string& name, const std::string& bytes) {
    write_file_raw(dir_.file(name), bytes);
    return dir_.file(name);
  }
  void press(const char* label) { press_in("w", label, [&] { sections(); }); }
  // Frames until no read of either section is under way (10 s at most).
  void settle() {
    // Keeps drawing while it waits, because the screen moves on by being drawn. The time limit
    // turns a read that hangs into a failed test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (planner_import_busy(st_) && std::chrono::steady_clock::now() < end) {
      show();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // In a helper ASSERT leaves this function alone; the calling test goes on.
    ASSERT_FALSE(planner_import_busy(st_));
    // One more frame, so the finished result is on the screen when a test asks for its texts.
    show();
  }
  void read_timetable(const std::string& path) {
    st_.timetable_path = path;
    press("Read it");
    settle();
  }
  // Points the settings at the fake server. Call it again to change servers within a test, and
  // queue the answer before the read starts.
  void use_ai(const FakeProvider& ai) {
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai.base();
    app_.settings.token = "made-up-token-42";
  }
  Strings classes_stored() {
    Strings out;
    for (const json* c : store_list(app_.store, "classes")) out.push_back(json_get_string(*c, "title", ""));
    return out;
  }
};

TEST(TimetableImportNotice, Texts) {
  // The numbers are classes saved, already there, replaced and new courses, in that order, while
  // the text names the replaced ones before those already there: {2, 1, 5, 3} reads "replacing 5
  // ..., 1 were already there". Parts that are zero are left out, apart from the saved count.
  const struct {
    TimetableSaveResult r;
    const char* text;
  } cases[] = {
      {{1, 0, 0, 0}, "Saved 1 class."},
      {{0, 0, 3, 0}, "Saved 0 classes, replacing 3 from the last import of this file."},
      {{4, 2, 0, 0}, "Saved 4 classes, 2 were already there."},
      {{2, 0, 0, 1}, "Saved 2 classes, 1 new courses."},
      {{2, 1, 5, 3}, "Saved 2 classes, replacing 5 from the last import of this file, 1 were already there, 3 new "
                     "courses."},
  };
  for (const auto& c : cases) EXPECT_EQ(timetable_import_notice(c.r), c.text);
  // The order differs from the timetable's result: the second number is the replaced dates and the
  // third those already there.
  EXPECT_EQ(calai_import_notice({1, 0, 0}), "Saved 1 date.");
  EXPECT_EQ(calai_import_notice({3, 2, 1}), "Saved 3 dates, replacing 2 from the last import of this file, 1 were "
                                            "already there.");
}

TEST_F(TimetableImport, ReadsAFileOffTheUiThreadAndSavesIt) {
  // A blank path keeps "Read it" disabled.
  st_.timetable_path = "   ";
  press("Read it");
  EXPECT_FALSE(planner_import_busy(st_));
  // Blanks around the path; the read runs on a worker, "Reading..." meanwhile.
  const std::string path = file("week.csv", kCsv);
  // The blanks must be trimmed before the file is opened, and the source kept afterwards is the
  // bare file name.
  st_.timetable_path = "  " + path + " ";
  press("Read it");
  settle();
  EXPECT_EQ(st_.timetable_source, "week.csv");
  ASSERT_EQ(st_.timetable_found.classes.size(), 1u);
  // One tick for each class found, in the same order, set at first.
  EXPECT_EQ(st_.timetable_keep, std::vector<bool>{true});
  EXPECT_TRUE(shown("Found 1 classes"));
  EXPECT_TRUE(shown("Hall 2"));
  // The button's label changes with the number of ticked rows. ImGui takes its id from the part
  // after ###, so this finds the button whatever the count.
  press("###save");
  EXPECT_EQ(take_toasts(), Strings{"Saved 1 class, 1 new courses."});
  EXPECT_TRUE(st_.timetable_found.classes.empty());
  EXPECT_TRUE(st_.timetable_keep.empty());
  EXPECT_EQ(classes_stored(), Strings{"Anatomy"});
  // The same file again, its row unticked: nothing added, the last import replaced.
  read_timetable(path);
  // With no row ticked, saving still replaces what this file brought in before: 0 are added, 1
  // goes, and the store ends up without classes.
  st_.timetable_keep[0] = false;
  show();
  EXPECT_TRUE(shown("Save 0 classes"));
  press("###save");
  EXPECT_EQ(take_toasts(), Strings{"Saved 0 classes, replacing 1 from the last import of this file."});
  EXPECT_EQ(classes_stored(), Strings{});
  // "Don't save" drops the list and stores nothing.
  read_timetable(path);
  press("Don't save");
  EXPECT_TRUE(st_.timetable_found.classes.empty());
  EXPECT_EQ(classes_stored(), Strings{});
}

TEST_F(TimetableImport, StatusesWithoutTheAi) {
  // The files are written while this list is built; missing.csv is a path that is never written.
  // The big picture has 15 * 1024 * 1024 = 15728640 bytes and one more, so it is just over the
  // limit.
  const struct {
    std::string path;
    const char* status;
  } cases[] = {
      {dir_.file("missing.csv"), "Couldn't open that file."},
      {file("empty.txt", ""), "The file is empty."},
      {file("photo.bmp", "BM"), "Save the picture as JPG or PNG first - the AI can't read bmp files."},
      {file("old.xls", "\xD0\xCF"), "Save the spreadsheet as .xlsx or CSV first (xls files can't be read)."},
      {file("notes.txt", "nothing here"),
       "No lines with a day and a time (like \"Monday 08:00-10:00 Anatomy\") were found."},
      {file("big.jpg", std::string(15728641, 'x')),
       "That file is too big to send (over 15 MB) - a smaller photo or a screenshot works."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    read_timetable(c.path);
    EXPECT_EQ(st_.timetable_status, c.status);
    // The refusal comes before any request: no AI job was started.
    EXPECT_FALSE(st_.timetable_job.valid());
    EXPECT_TRUE(shown(c.status));
  }
}

TEST_F(TimetableImport, APhotoGoesToTheAi) {
  FakeProvider ai;
  use_ai(ai);
  // Together these hold back the server's answer until the test lets it go, so the state while the
  // AI reads can be checked without a race.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  ai.before_answer([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return release; });
  });
  ai.answer(200, answer_of(kFourClasses));
  st_.timetable_path = file("week.png", "\x89PNG");
  press("Read it");
  // The file is read first and the AI job starts after that, so frames are drawn until the job
  // exists.
  ASSERT_TRUE(wait_until([&] {
    show();
    return st_.timetable_job.valid();
  }));
  show();
  EXPECT_TRUE(shown("The AI is reading the timetable..."));
  EXPECT_TRUE(planner_import_busy(st_));
  {
    // Set under the same mutex the waiting callback uses, then announced, so the wake-up cannot be
    // missed. settle() has to come after this, or it would wait for an answer that is held back.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  settle();
  EXPECT_EQ(st_.timetable_found.classes.size(), 4u);
  EXPECT_EQ(st_.timetable_keep, std::vector<bool>(4, true));
  EXPECT_EQ(st_.timetable_status, "");
  const std::vector<FakeRequest> sent = ai.requests();
  ASSERT_EQ(sent.size(), 1u);
  // The picture is sent with its type, which shows that the file itself went to the AI.
  EXPECT_NE(sent[0].body.find("image/png"), std::string::npos);
}

TEST_F(TimetableImport, APdfClassStaysWhenTheAiFindsNone) {
  FakeProvider ai;
  use_ai(ai);
  // A PDF whose text holds one class line, so there is something to keep when the AI has nothing
  // to add.
  const std::string pdf = fixture_pdf({{40, 360, "Monday 08:00-10:00 Anatomy"}});
  // An answer without a class keeps the PDF's class and sets no status.
  ai.answer(200, answer_of(R"({"classes": []})"));
  read_timetable(file("week.pdf", pdf));
  ASSERT_EQ(st_.timetable_found.classes.size(), 1u);
  EXPECT_EQ(st_.timetable_found.classes[0].title, "Anatomy");
  EXPECT_EQ(st_.timetable_status, "");
  // The AI is asked although the PDF's text already gave a class; its empty answer must not wipe
  // that class.
  EXPECT_EQ(ai.requests().size(), 1u);
  // A failed request keeps the list and says why.
  FakeProvider down;
  // The settings now lead to a second server, and the same PDF is read again from the folder.
  use_ai(down);
  down.answer(500, "{}");
  read_timetable(dir_.file("week.pdf"));
  EXPECT_EQ(st_.timetable_found.classes.size(), 1u);
  EXPECT_FALSE(st_.timetable_status.empty());
  // A scan without a class: the AI's four classes.
  FakeProvider four;
  use_ai(four);
  four.answer(200, answer_of(kFourClasses));
  // This PDF has no class line, so the four classes can only come from the AI's answer.
  read_timetable(file("scan.pdf", fixture_pdf()));
  EXPECT_EQ(st_.timetable_found.classes.size(), 4u);
}

TEST_F(TimetableImport, QuittingWhileTheAiReadsDoesNotWait) {
  // A server that gives no answer, so the request is still open when the screen goes away.
  SilentListener silent;
  app_.settings.ai_provider = 0;
  app_.settings.server_url = silent.base();
  app_.settings.token = "made-up-token-42";
  st_.timetable_path = file("week.png", "\x89PNG");
  press("Read it");
  ASSERT_TRUE(wait_until([&] {
    show();
    return st_.timetable_job.valid();
  }));
  const auto start = std::chrono::steady_clock::now();
  // Assigning a fresh state destroys the old one together with its running job, as closing the
  // screen would. This has to return at once and not wait for the request, hence the limit of one
  // second.
  st_ = PlannerScreenState{};
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(planner_import_busy(st_));
  // The abandoned request ends when it is stopped, as at the program's exit
  // (once its worker has put it on the list: on a loaded machine that can
  // come after this point).
  ASSERT_TRUE(wait_until([] { return ai_jobs_count_active() > 0; }));
  ai_jobs_stop_all();
  EXPECT_TRUE(wait_until([] { return ai_jobs_count_active() == 0; }));
}

TEST_F(TimetableImport, TheYearCalendar) {
  const std::string dates =
      R"({"events": [{"title": "Term starts", "date": "2025-09-01"},)"
      R"({"title": "Winter break", "date": "2025-12-20", "end_date": "2026-01-04"}]})";
  // This file is read without the AI: the dates are found and no job is left.
  st_.yearcal_path = file("year.json", dates);
  // Both sections have a button that reads "Read it"; the part after ## is not shown and tells
  // ImGui which one is meant.
  press("Read it##cal");
  settle();
  EXPECT_EQ(st_.yearcal_source, "year.json");
  ASSERT_EQ(st_.yearcal_found.dates.size(), 2u);
  EXPECT_FALSE(st_.yearcal_job.valid());
  EXPECT_TRUE(shown("Found 2 date(s)"));
  press("###savecal");
  EXPECT_EQ(take_toasts(), Strings{"Saved 2 dates."});
  // The break of several days is stored as one event with an end, so two dates make two records.
  EXPECT_EQ(store_list(app_.store, "events").size(), 2u);

  // A spreadsheet goes to the AI as text.
  FakeProvider ai;
  use_ai(ai);
  ai.answer(200, answer_of(dates));
  st_.yearcal_path =
      file("year.xlsx", fixture_workbook({{"Year", {{"Term starts", "2025-09-01"}, {"Winter break", "2025-12-20"}}}}));
  press("Read it##cal");
  settle();
  ASSERT_EQ(ai.requests().size(), 1u);
  // The cells of a row are sent as text joined by " | ".
  EXPECT_NE(ai.requests()[0].body.find("Term starts | 2025-09-01"), std::string::npos);
  EXPECT_EQ(st_.yearcal_found.dates.size(), 2u);
  // Nothing read, no AI asked.
  st_.yearcal_path = file("old.ods", "PK");
  press("Read it##cal");
  settle();
  EXPECT_EQ(st_.yearcal_status, "Save the spreadsheet as .xlsx or CSV first (ods files can't be read).");
}

TEST_F(TimetableImport, DroppedFilesGoToTheSectionUnderThePointer) {
  // Drawing the sections registers the drop handler and records the calendar section's area, so a
  // frame is needed before either is used.
  show();
  ASSERT_TRUE(app_.import_dialog.frame_drop_handler);
  const PlannerDropArea a = st_.yearcal_area;
  ASSERT_LT(a.y0, a.y1);
  // Inside the calendar's area the path goes to the calendar. 5 pixels above it and 50 below it
  // both go to the timetable, which takes whatever falls outside.
  EXPECT_TRUE(planner_import_take_drop(st_, "/tmp/calendar.pdf", a.x0 + 5, a.y0 + 5));
  EXPECT_EQ(st_.yearcal_path, "/tmp/calendar.pdf");
  EXPECT_TRUE(planner_import_take_drop(st_, "/tmp/week.xlsx", a.x0 + 5, a.y0 - 5));
  EXPECT_EQ(st_.timetable_path, "/tmp/week.xlsx");
  EXPECT_TRUE(planner_import_take_drop(st_, "/tmp/other.xlsx", a.x0 + 5, a.y1 + 50));
  EXPECT_EQ(st_.timetable_path, "/tmp/other.xlsx");
  // Through the hook, at the pointer: no read is started.
  ImGui::GetIO().AddMousePosEvent(a.x0 + 5, a.y0 + 5);
  show();
  EXPECT_TRUE(app_.import_dialog.frame_drop_handler(app_, "/tmp/year.png"));
  EXPECT_EQ(st_.yearcal_path, "/tmp/year.png");
  EXPECT_FALSE(planner_import_busy(st_));
  // Without the calendar's section drawn, every drop is the timetable's.
  draw([&] { timetable_import_draw(st_, app_); });
  EXPECT_TRUE(app_.import_dialog.frame_drop_handler(app_, "/tmp/b.csv"));
  EXPECT_EQ(st_.timetable_path, "/tmp/b.csv");
}

TEST_F(TimetableImport, TheFoundList) {
  // Filled by hand instead of by a read. timetable_keep needs as many entries as there are
  // classes, in the same order.
  TimetableReadResult& f = st_.timetable_found;
  f.sheet = "Week A";
  const ClassEntry weekly = monday_class();
  ClassEntry once = weekly;
  // The same first and last day makes it a class on one date, shown with that date in place of the
  // weekday.
  once.from_day = once.to_day = app_.today;
  f.classes = {weekly, once};
  for (int i = 1; i <= 15; ++i) f.warnings.push_back("Row " + std::to_string(i) + ": no day.");
  st_.timetable_keep = {true, true};
  show();
  EXPECT_TRUE(shown("Found 2 classes on the sheet \"Week A\""));
  EXPECT_TRUE(shown("Monday 08:00-10:00"));
  EXPECT_TRUE(shown(ui_day_short_text(app_.today) + " 08:00-10:00"));
  EXPECT_TRUE(shown("15 thing(s) skipped or to check:"));
  EXPECT_TRUE(shown("Row 10: no day."));
  // The heading counts all 15 warnings, but the list ends after the tenth.
  EXPECT_FALSE(shown("Row 11: no day."));
}

TEST_F(TimetableImport, ArabicTexts) {
  tr_set_language("ar");
  // Switched on after the language is set and before the first frame, so the texts of the empty
  // sections are checked as well.
  tr_watch_misses(true);
  show();
  // Found rows with warnings and a one-day class, and both statuses.
  TimetableReadResult& f = st_.timetable_found;
  f.sheet = "Week A";
  const ClassEntry lab = monday_class("lab");
  ClassEntry once = lab;
  once.from_day = once.to_day = app_.today;
  f.classes = {lab, once};
  // More than the ten that are listed, so what the list shows for a longer one is drawn too.
  f.warnings.assign(15, "Row 2: no day.");
  st_.timetable_keep.assign(2, true);
  st_.yearcal_found.dates = {FoundDate{"Term starts", "event", app_.today, app_.today + 3}};
  st_.yearcal_found.warnings = {"Note: x"};
  st_.yearcal_keep = {true};
  // The statuses are set by hand, since bringing each about would take a file or an answer of its
  // own.
  for (const char* status : {"Couldn't open that file.", "No classes found.", "The AI can't read this kind of file.",
                             "That file is too big to send (over 15 MB) - a smaller photo or a screenshot works.",
                             "The AI found no classes.", "The AI found no dates.", "No dates found."}) {
    st_.timetable_status = status;
    show();
    show();
  }
  EXPECT_EQ(timetable_import_notice({2, 1, 5, 3}).find("Saved"), std::string::npos);
  // These lines need not appear in the frames above, so they are looked up directly; getting the
  // English line back would mean that it has no entry.
  for (const char* line : {"Excel, CSV, a PDF or text file - or a photo / scan, read by the AI. You can also drop the "
                           "file on the window.",
                           "The AI is reading the timetable...", "The AI is reading the calendar...", "Reading..."})
    EXPECT_NE(tr_string(line), line);
  // The names between the bars are test data and a window name, which have no Arabic entry.
  EXPECT_EQ(arabic_misses_except("Debug|Anatomy|Term starts|Week A|Row 2: no day.|Note: x"), Strings{});
}

}  // namespace
