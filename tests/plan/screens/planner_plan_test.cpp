// The Planner's plan tab: the verdict on estimates, the study day's end and
// the longest block's lower end, saving the preferences, planning and
// clearing with the report, the focus analytics drawn and kept between
// frames, the period, and its Arabic texts.
#include "plan/screens/planner_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/tz.h"
#include "plan/day_text.h"
#include "plan/prefs.h"
#include "support/planner_screen_fixture.h"
#include "support/store_fixture.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

using Strings = std::vector<std::string>;

// The ratio is time taken over time estimated. Both edges of the "about right" band belong to it:
// 0.95 and 1.05 stay inside, while 1.06 already reads "+6% longer". 63.0 / 60 rounds to the same
// double as 1.05, so a real 63-minute case sits exactly on the edge. Outside the band the text is
// the ratio less one in percent, so 45 / 60 gives -25% and 0.0 gives -100%.
TEST(PlannerPlanRules, EstimateVerdict) {
  struct Case {
    double ratio;
    const char* verdict;
  };
  const Case cases[] = {
      {66.0 / 60, "+10% longer"}, {1.05, "about right"},       {63.0 / 60, "about right"}, {1.03, "about right"},
      {1.0, "about right"},       {0.95, "about right"},       {1.06, "+6% longer"},       {2.0, "+100% longer"},
      {0.8, "-20% quicker"},      {45.0 / 60, "-25% quicker"}, {0.0, "-100% quicker"},
  };
  for (const Case& c : cases) EXPECT_EQ(planner_estimate_verdict(c.ratio), c.verdict) << c.ratio;
}

TEST(PlannerPlanRules, DayEndAndLongestBlockFloor) {
  struct End {
    int start, end, saved;
  };
  // The saved end is at least 60 minutes after the start but no later than 1440, midnight. A start
  // of 1379 gives 1439, 1380 gives exactly 1440, and 1410 is cut to 1440, which leaves a day of
  // only 30 minutes. An end that already lies far enough after the start, as in 480 to 1320, is
  // kept.
  for (const End& c : {End{480, 1320, 1320},
                       {600, 600, 660},
                       {600, 540, 660},
                       {1379, 1000, 1439},
                       {1380, 1380, 1440},
                       {1410, 1320, 1440},
                       {0, 0, 60}}) {
    EXPECT_EQ(planner_day_end_rule(c.start, c.end), c.saved) << c.start << "-" << c.end;
  }
  struct Floor {
    int shortest, floor;
  };
  // The longest block may not go below the shortest one, nor below 15 minutes: a shortest of 10
  // still gives 15, and from 15 up the floor is the shortest itself.
  for (const Floor& c : {Floor{10, 15}, {12, 15}, {15, 15}, {16, 16}, {30, 30}, {120, 120}})
    EXPECT_EQ(planner_longest_block_floor(c.shortest), c.floor) << c.shortest;
}

TEST(PlannerPlanRules, PreferencesSavedOnlyWhenTheTabChangedThem) {
  Store s;
  // The store is empty here, so these are the default preferences. The save compares the edited
  // copy with this one to decide whether to write at all.
  const PlanPrefs loaded = plan_prefs_load(s);
  PlanPrefs edited = loaded;
  edited.peak = {{600, 720}};  // not a field of this tab
  EXPECT_FALSE(planner_plan_prefs_store(s, loaded, edited));
  // A refused save leaves no record behind, not even one holding the defaults.
  EXPECT_EQ(store_get(s, "planprefs", "planner"), nullptr);

  edited = loaded;
  edited.day_start = 1410;  // 23:30, after the end
  EXPECT_TRUE(planner_plan_prefs_store(s, loaded, edited));
  EXPECT_EQ(plan_prefs_load(s).day_start, 1410);
  // Reads the stored record directly, so the corrected end is known to have been written and not
  // merely adjusted while loading. 1410 + 60 would pass midnight, hence 1440.
  EXPECT_EQ(json_get_int(*store_get(s, "planprefs", "planner"), "day_end", 0), 1440);

  edited = plan_prefs_load(s);
  // The comparison copy is taken after the reload and before the edits. Taken later it would equal
  // the edited one, and the save would find nothing to write.
  const PlanPrefs before = edited;
  edited.day_start = 600;
  // An end equal to the start is pushed an hour on, to 660, in the same save that stores the
  // changed study day.
  edited.day_end = 600;
  edited.study_days[6] = false;
  EXPECT_TRUE(planner_plan_prefs_store(s, before, edited));
  const PlanPrefs saved = plan_prefs_load(s);
  EXPECT_EQ(saved.day_end, 660);
  EXPECT_FALSE(saved.study_days[6]);
}

// Draws the plan tab without a real window and reads back its texts. The last plan's report is
// reached through planner_plan_report() and lives outside st_, so a new screen state does not
// clear it. It is therefore reset both before and after each test, or one test's report would show
// up in the next.
class PlannerPlan : public PlannerScreenFixture {
 protected:
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    rtl_install_hooks();
    planner_plan_report() = PlannerPlanReport();
  }
  void TearDown() override {
    planner_plan_report() = PlannerPlanReport();
    PlannerScreenFixture::TearDown();
  }
  void tab() { planner_plan_tab(st_, app_); }
  // The texts drawn by one frame of the tab.
  Strings texts(float width = 1000) {
    // The capture starts inside the frame, just before the tab draws, and the texts are copied out
    // once the frame is over.
    draw(
        [&] {
          rtl_capture_frame_begin();
          tab();
        },
        width);
    Strings out;
    for (const CapturedText& t : rtl_captured_texts()) out.push_back(t.text);
    return out;
  }
  // Matches a whole drawn text, so a line with a different number in it is not found; has_start is
  // for lines whose numbers don't matter.
  static bool has(const Strings& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  static bool has_start(const Strings& texts, const std::string& start) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(start); });
  }
  // Presses a control of the tab's two columns (the table "plan" in "w").
  void press(const char* label) {
    // The first frame creates window "w", which the ID below is built from. Activation by ID is
    // only queued and takes effect in the next frame, so one more frame handles the press and a
    // last one draws its outcome.
    draw([&] { tab(); });
    ImGuiWindow* w = ImGui::FindWindowByName("w");
    ASSERT_NE(w, nullptr);
    // Rebuilds the ID as Dear ImGui does, with the label hashed on the table's ID and that on the
    // window's. If a control moves out of the table or its label changes, nothing is activated and
    // the press has no effect.
    ImGui::ActivateItemByID(ImHashStr(label, 0, ImHashStr("plan", 0, w->ID)));
    draw([&] { tab(); });
    draw([&] { tab(); });
  }
  // A session that ended at `end` (local time) on `day`.
  void session(const std::string& id, int day, int minutes, int end, json fields = json::object()) {
    // The day and minutes are what the totals use, while "at" is the end as a timestamp. With end
    // = 15 * 60 and 66 minutes, the session ran from 13:54 to 15:00.
    fields["day"] = day;
    fields["minutes"] = minutes;
    fields["at"] = ics_local_to_ms(day, end);
    put(app_.store, "sessions", id, fields);
  }
  // Counts the blocks made by the planner that are still planned. A block without a status counts
  // as planned, one without "auto" does not.
  int auto_blocks() {
    return static_cast<int>(store_count(app_.store, "blocks", [](const json& b) {
      return json_get_bool(b, "auto", false) && json_get_string(b, "status", "planned") == "planned";
    }));
  }
};

TEST_F(PlannerPlan, PlanTheNextDaysReportsUntilClearTheBlocks) {
  // A plan that placed nothing still reports, with zeros.
  press("Plan the next days");
  ASSERT_TRUE(planner_plan_report().shown);
  // Zero minutes are written as "-", not as "0m".
  EXPECT_TRUE(has(texts(), "Planned 0 blocks (-), 0 of them reviews."));

  put(app_.store, "subjects", "bio", {{"name", "Biology"}});
  put(app_.store, "tasks", "t",
      {{"title", "Essay"}, {"subject_id", "bio"}, {"minutes", 120}, {"due_day", app_.today + 4}});
  press("Plan the next days");
  const PlanResult& r = planner_plan_report().result;
  ASSERT_GT(r.blocks_placed, 0);
  // Counted from the store and kept as a number, because the Clear message is compared with it
  // after the blocks are gone.
  const int placed = auto_blocks();
  EXPECT_EQ(placed, r.blocks_placed);
  char line[128];
  std::snprintf(line, sizeof line, "Planned %d blocks (%s), %d of them reviews.", r.blocks_placed,
                plan_format_minutes(r.minutes_placed).c_str(), r.reviews_placed);
  // The report stays with the process, not the tab's state.
  st_ = PlannerScreenState();
  const Strings shown = texts();
  EXPECT_TRUE(has(shown, line)) << line;
  EXPECT_TRUE(has(shown, "See it on the calendar"));
  // Drops whatever toasts are pending, so the check below sees only the one from clearing.
  take_toasts();

  press("Clear the planned blocks");
  EXPECT_EQ(take_toasts(), Strings{"Removed " + std::to_string(placed) + " planned blocks."});
  EXPECT_EQ(auto_blocks(), 0);
  EXPECT_FALSE(planner_plan_report().shown);
  const Strings cleared = texts();
  EXPECT_FALSE(has_start(cleared, "Planned "));
  EXPECT_FALSE(has(cleared, "See it on the calendar"));
  // Clearing with nothing left still answers, with a count of 0.
  press("Clear the planned blocks");
  EXPECT_EQ(take_toasts(), Strings{"Removed 0 planned blocks."});
}

TEST_F(PlannerPlan, NoFocusTimeYet) {
  const Strings shown = texts();
  EXPECT_TRUE(has(shown, "No focus time in this period yet."));
  // The weekday averages keep their heading without any sessions, while the tag section, the best
  // hour and the estimate line are left out.
  EXPECT_TRUE(has(shown, "Average by weekday"));
  EXPECT_FALSE(has(shown, "By tag"));
  EXPECT_FALSE(has_start(shown, "Most focus around"));
  EXPECT_FALSE(has_start(shown, "Finished tasks took"));
}

TEST_F(PlannerPlan, AnalyticsOfTheLastDays) {
  put(app_.store, "subjects", "bio", {{"name", "Biology"}});
  put(app_.store, "tasks", "t",
      {{"title", "Essay"}, {"subject_id", "bio"}, {"minutes", 60}, {"done", true}, {"done_day", app_.today - 1}});
  session("s1", app_.today - 1, 66, 15 * 60, {{"subject_id", "bio"}, {"task_id", "t"}, {"tags", {"exam"}}});
  session("s2", app_.today - 2, 20, 9 * 60, {{"tags", {"lab"}}});
  const Strings shown = texts();
  // 66 + 20 minutes make 1h 26m. There are no planned blocks, so the planned side shows "-".
  EXPECT_TRUE(has(shown, "1h 26m studied of - planned"));
  // Only s1 names the finished task, so 66 minutes stand against an estimate of 60, a ratio of
  // 1.1. The 20 minutes of s2 don't enter.
  EXPECT_TRUE(has(shown, "Finished tasks took 1h 6m against estimates of 1h (+10% longer)"));
  EXPECT_TRUE(has(shown, "Biology"));
  EXPECT_TRUE(has(shown, "No course"));
  EXPECT_TRUE(has(shown, "By tag"));
  EXPECT_TRUE(has(shown, "#exam"));
  EXPECT_TRUE(has(shown, "#lab"));
  // s1 ran from 13:54 to 15:00, so 60 of its 66 minutes fall in the hour from 14:00. s2 has just
  // 20 minutes before 9:00.
  EXPECT_TRUE(
      has(shown, "Most focus around 14:00 - a good time for your hardest work (Calendar > Settings > best hours)."));
  EXPECT_FALSE(has(shown, "No focus time in this period yet."));
}

TEST_F(PlannerPlan, AnalyticsAreKeptUntilTheirInputsChange) {
  session("s1", app_.today, 30, 600);
  const int now = 720;
  EXPECT_EQ(planner_plan_analytics(st_, app_, now).studied_minutes, 30);
  // A change behind the Store's back is not seen: nothing is recomputed.
  (*store_get(app_.store, "sessions", "s1"))["minutes"] = 45;
  EXPECT_EQ(planner_plan_analytics(st_, app_, now).studied_minutes, 30);
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).studied_minutes, 45);  // a new minute
  session("s2", app_.today - 20, 50, 600);
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).studied_minutes, 45);  // before the period
  st_.analytics_days = 30;
  // The longer period now reaches back to the session 20 days ago: 45 + 50 = 95. The minute is the
  // same as before, so it is the changed period that forces the new result.
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).studied_minutes, 95);
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).goal_days, 0);
  app_.settings.daily_goal = 45;
  // A day counts once it reaches the goal, equality included: 45 and 50 minutes both meet a goal
  // of 45.
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).goal_days, 2);
  app_.today += 1;
  EXPECT_EQ(planner_plan_analytics(st_, app_, now + 1).last_day, app_.today);
}

TEST_F(PlannerPlan, PeriodChosenStaysInTheState) {
  press("##period");
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty());
  // An open combo is a window of its own, so its entries hang on the popup's ID and press(), which
  // looks inside the table, can't reach them.
  ImGuiWindow* popup = g.OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  ImGui::ActivateItemByID(ImHashStr("Last 30 days", 0, popup->ID));
  draw([&] { tab(); });
  draw([&] { tab(); });
  EXPECT_EQ(st_.analytics_days, 30);
  // Other tabs and frames leave it.
  st_.requested_tab = kPlannerWeek;
  st_.switch_pending = true;
  draw([&] { planner_draw(st_, app_); });
  draw([&] { planner_draw(st_, app_); });
  EXPECT_EQ(st_.analytics_days, 30);
  EXPECT_EQ(planner_plan_analytics(st_, app_, 600).days, 30);
}

TEST_F(PlannerPlan, TypedStartAfterTheEndSavesAnEndAtMidnight) {
  press("##ds");
  ImGuiIO& io = ImGui::GetIO();
  // Selects the old time so that the typed one replaces it. Ctrl has to be up again before the
  // characters arrive, since a text field ignores them while it is held.
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  draw([&] { tab(); });
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddInputCharactersUTF8("23:30");
  draw([&] { tab(); });
  io.AddKeyEvent(ImGuiKey_Enter, true);
  draw([&] { tab(); });
  io.AddKeyEvent(ImGuiKey_Enter, false);
  draw([&] { tab(); });
  // Read back from the store, so this covers the whole way from the typed text to the saved
  // record: 23:30 is 1410, and the end moves to midnight.
  const PlanPrefs p = plan_prefs_load(app_.store);
  EXPECT_EQ(p.day_start, 1410);
  EXPECT_EQ(p.day_end, 1440);
}

TEST_F(PlannerPlan, ArabicTextsOfTheTab) {
  tr_set_language("ar");
  tr_watch_misses(true);
  press("Plan the next days");  // nothing to plan: the planner's note
  // The texts themselves are not needed; drawing them makes the lookups that the check at the end
  // collects.
  texts();
  put(app_.store, "subjects", "bio", {{"name", "Biology"}});
  put(app_.store, "tasks", "t",
      {{"title", "Essay"}, {"subject_id", "bio"}, {"minutes", 60}, {"done", true}, {"done_day", app_.today - 1}});
  // 900 minutes due tomorrow are more than the planner can place by then, which brings up the
  // lines about work that doesn't fit.
  put(app_.store, "tasks", "late",
      {{"title", "Lab report"}, {"subject_id", "bio"}, {"minutes", 900}, {"due_day", app_.today + 1}});
  session("s1", app_.today - 1, 66, 15 * 60, {{"subject_id", "bio"}, {"task_id", "t"}, {"tags", {"exam"}}});
  session("s2", app_.today - 2, 40, 9 * 60, {{"task_id", "t"}});
  // Work that won't fit by a date or is overdue, and one whose estimate is used up.
  put(app_.store, "tasks", "thesis", {{"title", "Thesis"}, {"minutes", 3000}, {"due_day", app_.today + 5}});
  put(app_.store, "tasks", "old", {{"title", "Old"}, {"minutes", 90}, {"due_day", app_.today - 1}});
  put(app_.store, "tasks", "used", {{"title", "Used"}, {"minutes", 30}});
  session("s3", app_.today - 3, 45, 9 * 60, {{"task_id", "used"}});
  press("Plan the next days");
  ASSERT_TRUE(planner_plan_report().shown);
  for (const bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    texts(narrow ? 420 : 1000);
    texts(narrow ? 420 : 1000);
  }
  ui_set_narrow(false);
  // A line that did not fit keeps the student's title and translates the rest.
  const Strings shown = texts();
  auto thesis =
      std::find_if(shown.begin(), shown.end(), [](const std::string& t) { return t.starts_with("Thesis: "); });
  ASSERT_NE(thesis, shown.end());
  EXPECT_EQ(thesis->find("still to fit in"), std::string::npos) << *thesis;
  // The other verdicts: quicker (31 of 60 minutes) and about right (63).
  for (const int minutes : {1, 33}) {
    // Replaces the earlier sessions of the finished task. 1 + 30 gives 31 of 60 minutes, 33 + 30
    // gives 63, the upper edge of "about right".
    put(app_.store, "sessions", "s2", {{"day", app_.today - 2}, {"minutes", minutes}, {"task_id", "t"}});
    put(app_.store, "sessions", "s1", {{"day", app_.today - 1}, {"minutes", 30}, {"task_id", "t"}});
    texts();
  }
  press("Clear the planned blocks");
  // The report held each kind of line.
  const PlanResult& r = planner_plan_report().result;
  // Clearing hides the report but leaves its result readable, so the kinds of line can still be
  // checked here.
  EXPECT_GE(r.unplaced.size(), 2u);
  EXPECT_FALSE(r.notes.empty());
  EXPECT_EQ(arabic_misses_except("Debug|Biology|#exam"), Strings{});
}

}  // namespace
