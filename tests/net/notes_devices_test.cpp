// The Notes screen on two devices of one account syncing through the
// stand-in server: a change from the other device reloads into a clean
// editor, a body changed on both sides keeps both texts, and a note deleted
// on the other device while it is edited comes back as a new note.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"
#include "docs/screens/notes_screen.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "sync_fixture.h"

namespace {

// One device: an App with the Notes screen current.
struct Device {
  App app;
  NotesState* notes = nullptr;
  Device() {
    auto screen = std::make_unique<NotesScreen>("materials", "Notes", true);
    notes = &screen->state;
    app.screens.push_back(std::move(screen));
  }
  void open(const std::string& id) { notes_open_note(app, *notes, store_get(app.store, "notes", id)); }
  void type_body(const std::string& body) {
    notes->body = body;
    notes_mark_edited(app, *notes);
  }
  // A frame's tick after `seconds` more of app time.
  void tick(double seconds) {
    app.app_time += seconds;
    notes_screen_tick(app, *notes);
  }
  std::vector<std::string> take_toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app.toasts.items) out.push_back(t.text);
    app.toasts.items.clear();
    return out;
  }
  // The bodies of the live notes, by title.
  std::vector<std::pair<std::string, std::string>> notes_by_title() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const json* n : notes_list(app.store, ""))
      out.emplace_back(json_get_string(*n, "title"), json_get_string(*n, "body"));
    std::sort(out.begin(), out.end());
    return out;
  }
};

class NotesDevices : public ::testing::Test {
 protected:
  Standin standin;
  Device a, b;
  std::string note;

  void SetUp() override {
    ASSERT_TRUE(standin_start(standin));
    a.app.settings.device_id = "aaaaaaaaaaaa";
    b.app.settings.device_id = "bbbbbbbbbbbb";
    for (App* app : {&a.app, &b.app}) {
      SyncState& sync = sync_state(*app);
      sync.next_sync_at = 1e9;
      sync.next_ping_at = 1e9;
    }
    account_create(a.app, standin.url, "salma", "", "pw");
    ASSERT_TRUE(sync_settle(a.app));
    ASSERT_EQ(a.app.settings.account_name, "salma") << sync_state(a.app).account_error;
    account_log_in(b.app, standin.url, "salma", "pw");
    ASSERT_TRUE(sync_settle(b.app));
    ASSERT_EQ(b.app.settings.account_name, "salma") << sync_state(b.app).account_error;

    json fields = {{"title", "Mitosis"}, {"body", "Four phases"}, {"subject_id", ""}};
    note = json_get_string(store_put(a.app.store, "notes", fields), "id");
    converge();
    a.open(note);
    b.open(note);
    ASSERT_EQ(b.notes->body, "Four phases");
    a.take_toasts();  // the welcome
    b.take_toasts();
  }

  static void run(App& app) { sync_run_settled(app); }
  void converge() { sync_converge(a.app, b.app); }
  // Until the clock is past every change time the store gave out.
  static void wait_past(const Store& store) {
    while (time_now_ms() <= store.last_updated) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // B's edit of the body, saved by its autosave and sent.
  void edit_on_b(const std::string& body) {
    wait_past(a.app.store);
    b.type_body(body);
    b.tick(2);
    ASSERT_FALSE(b.notes->dirty);
    run(b.app);
  }
};

TEST_F(NotesDevices, AChangeFromTheOtherDeviceReloadsIntoACleanEditor) {
  edit_on_b("Prophase, metaphase, anaphase, telophase");
  run(a.app);
  a.tick(0.016);
  EXPECT_EQ(a.notes->body, "Prophase, metaphase, anaphase, telophase");
  EXPECT_EQ(a.notes->base.body, "Prophase, metaphase, anaphase, telophase");
  EXPECT_EQ(a.notes->title, "Mitosis");
  EXPECT_FALSE(a.notes->dirty);
  EXPECT_TRUE(a.take_toasts().empty());
}

TEST_F(NotesDevices, ABodyChangedOnBothKeepsBothTexts) {
  edit_on_b("B: four phases and cytokinesis");
  // A types before its sync brings B's text, and saves after it.
  a.type_body("A: prophase first");
  run(a.app);
  a.tick(0.5);
  EXPECT_TRUE(a.notes->dirty);  // the edit is not lost to the reload
  EXPECT_EQ(a.notes->body, "A: prophase first");
  wait_past(b.app.store);
  a.tick(1.5);
  EXPECT_FALSE(a.notes->dirty);
  EXPECT_EQ(a.take_toasts(), std::vector<std::string>{
                                 "This note was also changed on another device - that version was kept as a separate note."});
  EXPECT_EQ(a.notes->id, note);
  converge();

  const std::vector<std::pair<std::string, std::string>> want = {
      {"Mitosis", "A: prophase first"}, {"Mitosis (other version)", "B: four phases and cytokinesis"}};
  EXPECT_EQ(a.notes_by_title(), want);
  EXPECT_EQ(b.notes_by_title(), want);
  // B's clean editor follows its note.
  b.tick(0.016);
  EXPECT_EQ(b.notes->body, "A: prophase first");
}

TEST_F(NotesDevices, ANoteDeletedOnTheOtherDeviceWhileEditedIsSavedAsANewNote) {
  wait_past(a.app.store);
  store_remove(b.app.store, "notes", note);
  b.tick(0.016);
  run(b.app);
  a.type_body("Four phases, then the cell splits");
  run(a.app);
  ASSERT_EQ(store_get(a.app.store, "notes", note), nullptr);
  a.tick(2);
  EXPECT_EQ(a.take_toasts(), std::vector<std::string>{
                                 "This note was deleted on another device - your text was saved as a new note."});
  EXPECT_NE(a.notes->id, note);
  EXPECT_EQ(a.notes->body, "Four phases, then the cell splits");
  EXPECT_FALSE(a.notes->dirty);
  converge();

  const std::vector<std::pair<std::string, std::string>> want = {{"Mitosis", "Four phases, then the cell splits"}};
  EXPECT_EQ(a.notes_by_title(), want);
  EXPECT_EQ(b.notes_by_title(), want);
  EXPECT_NE(store_get(b.app.store, "notes", a.notes->id), nullptr);
  EXPECT_EQ(store_get(b.app.store, "notes", note), nullptr);
}

}  // namespace
