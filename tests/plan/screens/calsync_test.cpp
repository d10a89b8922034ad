// "Other calendars": the rows the main page lists and their texts, a
// calendar's options, importing a .ics file (read apart, stored on the live
// Store), exporting to one, and the dialog drawn: its pages, the notices of
// what isn't built yet, the import through its worker and an Arabic entry
// for every text.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/timeid.h"
#include "plan/calexchange/tz.h"
#include "support/calendar_screen_fixture.h"
#include "support/scoped_tz.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// Two timed events and an all-day one in a calendar named "Hospital rota".
const char* const kRota =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Hospital rota\r\n"
    "BEGIN:VEVENT\r\nUID:r1@example.org\r\nDTSTART:20270104T090000\r\nDTEND:20270104T100000\r\n"
    "SUMMARY:Ward round\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r2@example.org\r\nDTSTART:20270105T140000\r\nDTEND:20270105T150000\r\n"
    "SUMMARY:Clinic\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r3@example.org\r\nDTSTART;VALUE=DATE:20270106\r\nSUMMARY:Study day\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

std::string live_ids(Store& s, const char* collection) {
  std::string out;
  for (const json* r : store_list(s, collection)) out += json_get_string(*r, "id") + " ";
  return out;
}

// ---- Rows and options ----

TEST(CalsyncRows, KindTextAndSyncButtonByKind) {
  struct Case {
    json record;
    const char* kind;
    bool syncs;
  };
  for (const Case& c : {Case{{{"kind", "ics"}}, "subscription", true},
                        {{{"kind", "caldav"}, {"push", true}}, "two-way, with your plan", true},
                        {{{"kind", "caldav"}}, "two-way", true},
                        {{{"kind", "file"}}, "file", false},
                        {json::object(), "file", true},
                        {{{"kind", "webcal"}}, "file", true}}) {
    EXPECT_STREQ(calsync_row_kind_text(c.record), c.kind) << c.record.dump();
    EXPECT_EQ(calsync_row_syncs(c.record), c.syncs) << c.record.dump();
  }
}

TEST(CalsyncRows, StateShowsAProblemBeforeTheLastSync) {
  const ScopedTz tz("UTC");
  const int64_t at = (int64_t{day_from_civil(2027, 1, 4)} * 1440 + 14 * 60 + 5) * 60000;
  CalsyncRowState s = calsync_row_state({{"last_error", "HTTP 401"}, {"last_sync", at}});
  EXPECT_EQ(s.text, "problem");
  EXPECT_TRUE(s.problem);
  EXPECT_EQ(s.tooltip, "HTTP 401");
  s = calsync_row_state({{"last_error", ""}, {"last_sync", at}});
  EXPECT_EQ(s.text, "synced 14:05");
  EXPECT_FALSE(s.problem);
  EXPECT_EQ(calsync_row_state({{"last_sync", 0}}).text, "");
  EXPECT_EQ(calsync_row_state(json::object()).text, "");
}

TEST(CalsyncRows, ListsLiveCalendarsButNotTheFeed) {
  Store s;
  for (const char* id : {"c", "a", "f", "b"}) {
    json r = {{"id", id}, {"kind", std::string(id) == "f" ? "feed" : "file"}};
    store_put(s, "calendars", r);
  }
  store_remove(s, "calendars", "b");
  std::string ids;
  for (const json* r : calsync_listed(s)) ids += json_get_string(*r, "id");
  EXPECT_EQ(ids, "ac");
}

TEST(CalsyncOptions, RenameTrimsAndIgnoresBlankAndFlagsHaveTheirDefaults) {
  Store s;
  json r = {{"id", "c"}, {"name", "Work"}, {"kind", "caldav"}};
  store_put(s, "calendars", r);
  EXPECT_TRUE(calsync_rename(s, "c", "  Rota \n"));
  EXPECT_FALSE(calsync_rename(s, "c", "   "));
  EXPECT_FALSE(calsync_rename(s, "gone", "X"));
  json* c = store_get(s, "calendars", "c");
  EXPECT_EQ(json_get_string(*c, "name"), "Rota");
  EXPECT_TRUE(calsync_flag(*c, "busy"));
  EXPECT_FALSE(calsync_flag(*c, "push"));
  const int64_t before = json_get_int64(*c, "updated_at", 0);
  calsync_set_flag(s, "c", "busy", false);
  calsync_set_flag(s, "c", "push", true);
  c = store_get(s, "calendars", "c");
  EXPECT_FALSE(calsync_flag(*c, "busy"));
  EXPECT_TRUE(calsync_flag(*c, "push"));
  EXPECT_GT(json_get_int64(*c, "updated_at", 0), before);
}

TEST(CalsyncOptions, RemovingDeletesItsEventsRecordAndPasswordOnly) {
  Store s;
  for (const char* id : {"a", "b"}) {
    json cal = {{"id", id}, {"kind", "caldav"}};
    store_put(s, "calendars", cal);
  }
  for (const auto& [id, cal] : {std::pair{"e1", "a"}, {"e2", "b"}, {"e3", "a"}, {"e4", ""}}) {
    json ev = {{"id", id}, {"title", "x"}, {"calendar_id", cal}};
    store_put(s, "events", ev);
  }
  json secrets = {{"a", "pw-a"}, {"b", "pw-b"}};
  calsync_remove(s, secrets, "a");
  EXPECT_EQ(live_ids(s, "events"), "e2 e4 ");
  EXPECT_EQ(live_ids(s, "calendars"), "b ");
  EXPECT_EQ(secrets, (json{{"b", "pw-b"}}));
}

TEST(CalsyncDialog, OpeningAPageResetsTheFieldsButNotTheKeptTexts) {
  OtherCalendarsDialog d;
  d.file_path = "/tmp/x.ics";
  d.keep_busy = false;
  d.status = "Saved";
  d.status_is_error = true;
  d.export_scope = 2;
  d.kept.name = "Rota";
  d.kept.password = "pw";
  calsync_open_page(d, 4);
  EXPECT_EQ(d.page, 4);
  EXPECT_EQ(d.file_path, "");
  EXPECT_TRUE(d.keep_busy);
  EXPECT_EQ(d.status, "");
  EXPECT_FALSE(d.status_is_error);
  EXPECT_EQ(d.export_scope, 0);
  EXPECT_EQ(d.kept.name, "Rota");
  EXPECT_EQ(d.kept.password, "pw");
}

// ---- Import ----

class CalsyncImport : public ::testing::Test {
 protected:
  TempDir dir_;
  Store store_;
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    write_file_raw(path, text);
    return path;
  }
};

TEST_F(CalsyncImport, FailuresSayWhyAndStoreNothing) {
  struct Case {
    std::string text;  // empty: no file
    std::string status;
  };
  const std::string missing = dir_.file("missing.ics");
  const std::string no_events = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
  for (const Case& c : {Case{"", "Couldn't read " + missing},
                        {"hello", "This isn't a calendar file (no BEGIN:VCALENDAR)."},
                        {no_events, "No events in it."}}) {
    if (!c.text.empty()) write("missing.ics", c.text);
    const CalsyncImportRead read = calsync_import_read("  " + missing + " ", true);
    const CalsyncStatus s = calsync_import_store(store_, read);
    EXPECT_EQ(s.text, c.status);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(store_count(store_, "calendars"), 0);
    EXPECT_EQ(store_count(store_, "events"), 0);
  }
  // A directory can't be read either.
  EXPECT_EQ(calsync_import_read(dir_.path(), true).error, "Couldn't read " + dir_.path());
}

TEST_F(CalsyncImport, StoresAFileCalendarAndItsEvents) {
  const std::string path = write("rota.ics", kRota);
  const CalsyncImportRead read = calsync_import_read(" " + path + "\t", false);
  const CalsyncStatus s = calsync_import_store(store_, read);
  EXPECT_EQ(s.text, "Hospital rota: 3 events added.");
  EXPECT_FALSE(s.error);
  const std::vector<json*> cals = store_list(store_, "calendars");
  ASSERT_EQ(cals.size(), 1u);
  const json& cal = *cals[0];
  EXPECT_EQ(json_get_string(cal, "name"), "Hospital rota");
  EXPECT_EQ(json_get_string(cal, "kind"), "file");
  EXPECT_EQ(json_get_string(cal, "url"), path);
  EXPECT_FALSE(json_get_bool(cal, "busy", true));
  const std::string id = json_get_string(cal, "id");
  const std::vector<json*> events = store_list(store_, "events");
  ASSERT_EQ(events.size(), 3u);
  for (const json* e : events) EXPECT_EQ(json_get_string(*e, "calendar_id"), id);

  // Without its own name the file's stem names it; the same file again is a
  // second calendar, and nothing of the first goes.
  std::string unnamed = kRota;
  unnamed.erase(unnamed.find("X-WR-CALNAME"), std::string("X-WR-CALNAME:Hospital rota\r\n").size());
  const CalsyncStatus again = calsync_import_store(store_, calsync_import_read(write("ward 4.ics", unnamed), true));
  EXPECT_EQ(again.text, "ward 4: 3 events added.");
  EXPECT_EQ(store_count(store_, "calendars"), 2);
  EXPECT_EQ(store_count(store_, "events"), 6);
}

TEST(CalsyncImportSummary, NamesTheOwnItemsLeftOut) {
  IcsImportCounts c;
  c.added = 5;
  EXPECT_EQ(calsync_import_summary("Rota", c), "Rota: 5 events added.");
  c.added = 0;
  c.own = 12;
  EXPECT_EQ(calsync_import_summary("Vardel Dedur", c), "Vardel Dedur: 0 events added, 12 of Vardel Dedur's own left out.");
}

// ---- Export ----

TEST(CalsyncExport, OptionsFollowTheChoice) {
  struct Case {
    int scope;
    bool classes, blocks, deadlines, exams, events;
  };
  for (const Case& c : {Case{0, true, true, true, true, true}, {1, false, false, true, true, false},
                        {2, true, false, false, false, false}}) {
    const IcsExportOptions o = calsync_scope_options(c.scope, 20000);
    EXPECT_EQ(o.include_classes, c.classes) << c.scope;
    EXPECT_EQ(o.include_blocks, c.blocks) << c.scope;
    EXPECT_EQ(o.include_deadlines, c.deadlines) << c.scope;
    EXPECT_EQ(o.include_exams, c.exams) << c.scope;
    EXPECT_EQ(o.include_events, c.events) << c.scope;
    EXPECT_EQ(o.from_day, 19970);
    EXPECT_EQ(o.to_day, 20180);
    EXPECT_EQ(o.calendar_name, "Vardel Dedur");
  }
  const ScopedTz tz("Europe/Berlin");
  const IcsExportOptions o = calsync_scope_options(0, 20000);
  EXPECT_EQ(o.tzid, tz_local_zone_name());
  EXPECT_EQ(o.utc_offset, tz_local_offset_now());
}

TEST(CalsyncExport, PathGetsIcsUnlessItEndsSoInAnyCase) {
  struct Case {
    const char* typed;
    const char* path;
  };
  for (const Case& c : {Case{"/x/plan.ics", "/x/plan.ics"}, {" /x/Plan.ICS \n", "/x/Plan.ICS"},
                        {"/x/plan.iCs", "/x/plan.iCs"}, {"/x/plan", "/x/plan.ics"},
                        {"/x/plan.txt", "/x/plan.txt.ics"}, {"/x.d/plan", "/x.d/plan.ics"}}) {
    EXPECT_EQ(calsync_export_path(c.typed), c.path) << c.typed;
  }
  EXPECT_EQ(calsync_export_default_path("/data/exports"), "/data/exports/Vardel Dedur.ics");
}

TEST(CalsyncExport, WritesTheChosenItemsAndSaysHowMany) {
  TempDir dir;
  Store s;
  const int today = day_from_civil(2027, 1, 4);
  json anatomy = {{"name", "Anatomy"}, {"exam_day", today + 3}};
  store_put(s, "subjects", anatomy);
  json later = {{"name", "Botany"}, {"exam_day", today + 400}};
  store_put(s, "subjects", later);
  json task = {{"title", "Essay"}, {"due_day", today + 2}, {"done", false}};
  store_put(s, "tasks", task);
  json lab = {{"title", "Histology lab"}, {"weekday", 1}, {"start", 600}, {"end", 720}};
  store_put(s, "classes", lab);
  auto written_text = [](const std::string& path) { return read_file_raw(path); };
  std::string written;
  auto export_to = [&](int scope, int day, const std::string& typed) {
    const CalsyncExportJob job = calsync_export_prepare(s, scope, day, typed);
    written = job.path;
    return calsync_export_write(job);
  };

  CalsyncStatus st = export_to(1, today, dir.file("plan"));
  EXPECT_EQ(written, dir.file("plan.ics"));
  EXPECT_FALSE(st.error);
  EXPECT_EQ(st.text, "Saved 2 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  std::string text = written_text(written);
  for (const char* in : {"Anatomy exam", "Due: Essay"}) EXPECT_NE(text.find(in), std::string::npos) << in;
  for (const char* out : {"Botany", "Histology"}) EXPECT_EQ(text.find(out), std::string::npos) << out;

  // Only the timetable: the class alone.
  st = export_to(2, today, dir.file("classes.ics"));
  EXPECT_EQ(st.text, "Saved 1 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  text = written_text(written);
  EXPECT_NE(text.find("Histology lab"), std::string::npos);
  EXPECT_EQ(text.find("Anatomy"), std::string::npos);

  // Nothing in range still writes a calendar.
  st = export_to(1, today + 1000, dir.file("empty.ics"));
  EXPECT_EQ(st.text, "Saved 0 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  EXPECT_NE(written_text(written).find("BEGIN:VCALENDAR"), std::string::npos);

  st = export_to(0, today, dir.file("no/such/folder/plan.ics"));
  EXPECT_TRUE(st.error);
  EXPECT_EQ(st.text, "Couldn't write " + dir.file("no/such/folder/plan.ics"));
}

// ---- The dialog drawn ----

class CalsyncDialogTest : public CalendarScreenFixture {
 protected:
  TempDir dir_;
  OtherCalendarsDialog& d() { return st_.calendars; }
  void draw() {
    frame([&] { calsync_dialog_draw(st_, app_); }, 900);
  }
  void press(const char* label) {
    press_in("Other calendars", label, [&] { draw(); });
  }
  bool open() {
    bool shown = false;
    frame(
        [&] {
          calsync_dialog_draw(st_, app_);
          shown = ImGui::IsPopupOpen("Other calendars");
        },
        900);
    return shown;
  }
  void open_dialog() {
    d().open_request = true;
    d().page = 0;
    draw();
    draw();
  }
  // Frames until the worker's result has landed; a loaded machine may take seconds.
  template <class T>
  void until_taken(std::future<T>& work) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (work.valid() && std::chrono::steady_clock::now() < end) {
      work.wait_for(std::chrono::milliseconds(5));
      draw();
    }
    draw();
  }
  void until_read() { until_taken(d().import_read); }
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    rtl_install_hooks();
    app_.data_dir = dir_.path();
  }
  bool find(const std::string& text, ImVec2* at) {
    rtl_find_text(text);
    draw();
    return rtl_found_text(at);
  }
  bool click_text(const std::string& text) {
    ImVec2 at;
    if (!find(text, &at)) return false;
    click(at, [&] { calsync_dialog_draw(st_, app_); }, 900);
    return true;
  }
};

TEST_F(CalsyncDialogTest, MainPageListsCalendarsAndSaysWhatIsntBuiltYet) {
  EXPECT_FALSE(open());
  open_dialog();
  EXPECT_TRUE(open());
  EXPECT_FALSE(d().open_request);
  ImVec2 at;
  EXPECT_TRUE(find("=None yet. Their events show on your calendar and keep study time free.", &at));
  for (const char* label : {"Add a CalDAV calendar (two-way)", "Subscribe to a calendar's address",
                            "Publish it for Google / Outlook / Apple Calendar"}) {
    press(label);
    EXPECT_EQ(take_toasts(), Strings{"Syncing with other calendars isn't available yet."}) << label;
    EXPECT_EQ(d().page, 0) << label;
  }
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}});
  put_record("calendars", {{"id", "feed"}, {"kind", "feed"}, {"name", "Vardel Dedur"}});
  draw();
  EXPECT_FALSE(find("=None yet. Their events show on your calendar and keep study time free.", &at));
  EXPECT_TRUE(find("=Holidays", &at));
  EXPECT_TRUE(find("=subscription", &at));
  EXPECT_FALSE(find("=Vardel Dedur", &at));
  ASSERT_TRUE(click_text("=Sync"));
  EXPECT_EQ(take_toasts(), Strings{"Syncing with other calendars isn't available yet."});

  press("Export Vardel Dedur's calendar to a .ics file");
  EXPECT_EQ(d().page, 4);
  EXPECT_EQ(d().file_path, dir_.path() + "/exports/Vardel Dedur.ics");
  ASSERT_TRUE(click_text("Back"));
  EXPECT_EQ(d().page, 0);
  press("Close");
  EXPECT_FALSE(open());
}

TEST_F(CalsyncDialogTest, ImportRunsOnTheWorkerAndLandsInAFrame) {
  const std::string path = dir_.file("rota.ics");
  write_file_raw(path, kRota);
  open_dialog();
  press("Import a .ics file");
  ASSERT_EQ(d().page, 3);
  d().file_path = path;
  d().keep_busy = false;
  press("Import###import");
  until_read();
  EXPECT_EQ(d().status, "Hospital rota: 3 events added.");
  EXPECT_FALSE(d().status_is_error);
  EXPECT_EQ(store_count(app_.store, "events"), 3);
  ASSERT_EQ(calsync_listed(app_.store).size(), 1u);
  EXPECT_FALSE(json_get_bool(*calsync_listed(app_.store)[0], "busy", true));
  EXPECT_EQ(d().page, 3);

  // A read still running when the page is opened anew is dropped: held
  // here, so that it lands only after the page was opened again.
  std::promise<CalsyncImportRead> held;
  d().import_read = held.get_future();
  draw();
  EXPECT_EQ(d().status, "Hospital rota: 3 events added.");
  ASSERT_TRUE(click_text("Back"));
  press("Import a .ics file");
  ASSERT_EQ(d().page, 3);
  CalsyncImportRead late;
  late.error = "Couldn't read late.ics";
  held.set_value(late);
  until_read();
  EXPECT_EQ(d().status, "");
  d().file_path = dir_.file("none.ics");
  press("Import###import");
  until_read();
  EXPECT_EQ(d().status, "Couldn't read " + dir_.file("none.ics"));
  EXPECT_TRUE(d().status_is_error);
  EXPECT_EQ(store_count(app_.store, "calendars"), 1);
}

TEST_F(CalsyncDialogTest, ExportWritesOnTheWorkerAndTellsOfTheFile) {
  put_record("subjects", {{"name", "Anatomy"}, {"exam_day", app_.today + 3}});
  open_dialog();
  press("Export Vardel Dedur's calendar to a .ics file");
  d().export_scope = 1;
  d().file_path = dir_.file("plan");
  press("Export###export");
  until_taken(d().export_write);
  EXPECT_EQ(d().status, "Saved 1 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  EXPECT_FALSE(d().status_is_error);
  EXPECT_EQ(take_toasts(), Strings{"Saved " + dir_.file("plan.ics")});
  EXPECT_NE(read_file_raw(dir_.file("plan.ics")).find("Anatomy exam"), std::string::npos);
}

TEST_F(CalsyncDialogTest, OptionsOpenOnTheNameAndRemoveTheCalendar) {
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}});
  put_record("events", {{"id", "e1"}, {"title", "Meeting"}, {"calendar_id", "dav"}});
  app_.settings.calendar_secrets = {{"dav", "pw"}};
  open_dialog();
  ImVec2 at;
  ASSERT_TRUE(click_text("=..."));
  EXPECT_EQ(d().kept.name, "Work");
  EXPECT_TRUE(find("=Put Vardel Dedur's plan in it too", &at));
  ASSERT_TRUE(click_text("=Remove it"));
  EXPECT_EQ(store_get(app_.store, "calendars", "dav"), nullptr);
  EXPECT_EQ(store_get(app_.store, "events", "e1"), nullptr);
  EXPECT_FALSE(app_.settings.calendar_secrets.contains("dav"));
}

// Every page, with a row of each kind and its options open, in Arabic.
TEST_F(CalsyncDialogTest, EveryTextHasAnArabicEntry) {
  const ScopedTz tz("UTC");
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}, {"push", true}, {"last_sync", 1800000000000}});
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}, {"last_error", "HTTP 401"}});
  put_record("calendars", {{"id", "imp"}, {"kind", "file"}, {"name", "Rota"}});
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  open_dialog();
  // The first row's options, a CalDAV calendar's: every line they have.
  ASSERT_TRUE(click_text("=..."));
  draw();
  frame(
      [&] {
        ImGui::ClosePopupToLevel(1, true);
        calsync_dialog_draw(st_, app_);
      },
      900);
  struct Page {
    int page;
    const char* status;
    bool error;
  };
  for (const Page& p : {Page{3, "Rota: 5 events added, 12 of Vardel Dedur's own left out.", false},
                        {3, "No events in it.", true},
                        {4, "Saved 3 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.", false}}) {
    d().page = p.page;
    d().status = p.status;
    d().status_is_error = p.error;
    draw();
    draw();
  }
  EXPECT_EQ(arabic_misses_except("^(Debug|Work|Holidays|Rota|HTTP 401)$"), Strings{});
}

}  // namespace
