/*
 * Checks the life cycle of an App record: the values it holds before start-up, and what becomes of
 * the lock file on destruction, on shutdown and on one after the other. The last test leaves a
 * lone data.json.tmp in the folder and expects start-up to turn it into data.json and load it. A
 * test that calls app_start first needs a UiContext and a data folder named in
 * VIZIVUDADER_DATA_DIR, and must call app_wait_until_loaded before it looks at the store.
 */
#include "app/app.h"
#include "app/shell/app_run.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "core/files.h"
#include "core/timeid.h"
#include "net/sync.h"
#include "support/test_support.h"

namespace {
// Start-up loads fonts and sets the style, so it needs a UI context.
struct UiContext {
  UiContext() { ImGui::CreateContext(); }
  ~UiContext() { ImGui::DestroyContext(); }
};
}  // namespace

TEST(AppRecord, FreshlyConstructed) {
  App app;
  EXPECT_EQ(app.current_screen, 0u);
  EXPECT_TRUE(app.screens.empty());
  EXPECT_TRUE(app.lock.path.empty());
  EXPECT_EQ(app.platform.pinch_scale, 1.0f);
  EXPECT_EQ(app.platform.system_theme, -1);
  EXPECT_FALSE(app.sync);  // made on first use
  const SyncState& sync = sync_state(app);
  EXPECT_EQ(sync.next_sync_at, 2.0);
  EXPECT_EQ(sync.next_ping_at, 30.0);
  EXPECT_FALSE(sync.running);
  EXPECT_EQ(sync.last_sync_ms, 0);
  // A second call has to return the same object, so state made on first use stays with the App.
  EXPECT_EQ(&sync_state(app), &sync);
  EXPECT_EQ(app.ui_scale, 1.0f);
  EXPECT_FALSE(app.store.changed);
  ASSERT_TRUE(app.clock);
  EXPECT_NEAR(static_cast<double>(app.clock()), static_cast<double>(time_now_ms()), 5000);
}

TEST(AppRecord, DestructionReleasesOnlyAHeldLock) {
  TempDir dir;
  const std::string lock_path = dir.file("vizivudader.lock");
  {
    App app;  // never took the lock
    // The App above has an empty lock path, so its destructor must leave this file alone although
    // the name fits.
    write_file_raw(lock_path, "another program's lock");
  }
  EXPECT_TRUE(file_exists(lock_path));
  {
    App app;
    ASSERT_TRUE(lock_acquire_at(app.lock, dir.path(), "me", nullptr, 0x7fffffff));
  }
  EXPECT_FALSE(file_exists(lock_path));
}

TEST(AppRecord, ShutdownReleasesAndDestructionDoesNotRemoveAgain) {
  UiContext ui;
  TempDir dir;
  setenv("VIZIVUDADER_DATA_DIR", dir.path().c_str(), 1);
  const std::string lock_path = dir.file("vizivudader.lock");
  {
    App app;
    ASSERT_TRUE(app_start(app, dir.path()));
    EXPECT_FALSE(app.lock.path.empty());
    app_shutdown(app);
    EXPECT_FALSE(file_exists(lock_path));
    // Put back under the same name after shutdown: a destructor that still remembered the path
    // would delete it.
    write_file_raw(lock_path, "a new holder");
  }
  EXPECT_TRUE(file_exists(lock_path));
  unsetenv("VIZIVUDADER_DATA_DIR");
}

TEST(AppStart, RescuesALoneTemporaryDataFileAndLoadsIt) {
  UiContext ui;
  TempDir dir;
  setenv("VIZIVUDADER_DATA_DIR", dir.path().c_str(), 1);
  // A save that was killed after writing the temporary file but before the rename.
  write_file_raw(dir.file("data.json.tmp"),
                 R"({"collections":{"decks":[{"id":"d1","deleted":false,"updated_at":5}]},"dirty":[],"format":1,"sync_cursor":7})");
  {
    App app;
    ASSERT_TRUE(app_start(app, dir.path()));
    app_wait_until_loaded(app);
    EXPECT_TRUE(file_exists(dir.file("data.json")));
    EXPECT_FALSE(file_exists(dir.file("data.json.tmp")));
    EXPECT_NE(store_get(app.store, "decks", "d1"), nullptr);
    EXPECT_EQ(app.store.sync_cursor, 7);
    EXPECT_GT(app.today, 19000);
    app_shutdown(app);
  }
  unsetenv("VIZIVUDADER_DATA_DIR");
}
