// The database check tab of the card tools page, drawn headless: its button
// runs the check on a worker, the report is shown and the data saved.
#include "cards/screens/db_check_page.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "cards/db_check.h"
#include "cards/notes/cardgen.h"
#include "cards/sched/records.h"
#include "cards/upkeep.h"
#include "core/files.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Runs the database check through the drawn page, against a store seeded with one card whose ease
// is out of range and one old deletion marker. SetUp opens the tools page on the tab with the
// check, and run_check clicks the button, waits for the worker and applies its result to the app.
// The tests then compare the report lines, the store and the data file written to a temporary
// folder.
class DbCheckPageTest : public Gui {
 protected:
  TempDir dir_;
  App app_;
  CardsScreenState st_;
  void SetUp() override {
    Gui::SetUp();
    app_.data_dir = dir_.path();
    app_.data_path = dir_.file("data.json");
    app_.today = sched_clock_now().today;
    records_upkeep(app_.store, 20);
    json deck = {{"id", "d1"}, {"name", "Bio"}};
    store_put(app_.store, "decks", deck);
    note_add(app_.store, "d1", "nt-basic", {{"Front", "q"}, {"Back", "a"}}, {}, app_.today, {{"id", "n1"}});
    (*store_get(app_.store, "cards", "cn1-0"))["ease"] = 7;
    // The ease of 7 was written straight into the record, so the touch marks the card as changed.
    // The check should bring it down to 5.
    store_touch(app_.store, "cards", "cn1-0");
    // An old deletion marker that nothing waits to send.
    store_apply_remote(app_.store, "decks", {{"id", "old"}, {"deleted", true}, {"created_at", 1}, {"updated_at", 5}});
    st_.page = kCardsTools;
    st_.tools_tab = 2;
  }
  void draw() { cards_draw(app_, st_); }
  // Clicks "Check now" and takes the worker's result as the frame loop does.
  void run_check() {
    // The window and its draw list exist only after a frame, so one is drawn before the button is
    // looked for.
    frame([&] { draw(); }, 880);
    ImGuiWindow* card = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("db_check") != std::string_view::npos) card = w;
    }
    ASSERT_NE(card, nullptr);
    // The button is found by its accent colour, and the click lands in the middle of that area.
    const Extent button = extent_of(u32(ui_theme().accent), card->DrawList);
    ASSERT_GT(button.count, 0);
    click(ImVec2((button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2), [&] { draw(); }, 880);
    ASSERT_TRUE(app_.data_loading);
    EXPECT_TRUE(app_.data_checking);
    // get() blocks until the worker is done and empties the future, so each run takes its result
    // once.
    std::unique_ptr<AppDataLoad> done = app_.data_load.get();
    app_.data_loading = false;
    ASSERT_TRUE(done && done->finish);
    done->finish(app_, *done);
    EXPECT_FALSE(app_.data_checking);
  }
};

TEST_F(DbCheckPageTest, ChecksShowsTheReportAndSaves) {
  run_check();
  EXPECT_EQ(st_.check_report, (std::vector<std::string>{"1 cards with impossible schedule values repaired",
                                                         "1 old deletion markers cleared"}));
  EXPECT_EQ(json_get_double(*store_get(app_.store, "cards", "cn1-0"), "ease", 0), 5.0);
  // Saving may still be running, so the file is read only after this wait.
  store_saver_wait(app_.saver);
  const json saved = json::parse(read_file_raw(app_.data_path));
  bool found = false;
  for (const json& c : saved["collections"]["cards"]) {
    if (json_get_string(c, "id") == "cn1-0") found = json_get_double(c, "ease", 0) == 5.0;
  }
  EXPECT_TRUE(found);

  // The report is drawn; a second check finds nothing.
  frame([&] { draw(); }, 880);
  // The first run already repaired the ease and cleared the marker.
  run_check();
  EXPECT_EQ(st_.check_report, std::vector<std::string>{"No problems found."});
}

TEST_F(DbCheckPageTest, WithAServerOldMarkersStay) {
  app_.settings.server_url = "https://sync.example";
  run_check();
  EXPECT_EQ(st_.check_report, std::vector<std::string>{"1 cards with impossible schedule values repaired"});
  EXPECT_TRUE(store_was_deleted(app_.store, "decks", "old"));
}

TEST_F(DbCheckPageTest, EveryReportLineHasItsArabic) {
  tr_set_language("ar");
  // Every count is nonzero because a zero count adds no line to the report.
  std::vector<std::string> lines = deck_check_report(CheckDatabaseResult{1, 2, 3, 4, 5, 6, 7, 8});
  lines.push_back("No problems found.");
  for (const std::string& line : lines) EXPECT_NE(tr_translate_text(line), kTrNoTranslation) << line;
  EXPECT_EQ(tr_translate_text("4 duplicate cards removed"), "بطاقات مكررة أُزيلت: 4");
  // The page drawn in Arabic with a report on it.
  st_.check_report = lines;
  frame([&] { draw(); }, 880);
}

}  // namespace
