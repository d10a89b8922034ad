// The Today screen drawn headless at a set clock: the now-or-next card, its
// buttons, exams, the later rows with tasks, what is waiting, the week's
// columns in both directions, and its Arabic texts.
#include "plan/screens/today_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "core/json_util.h"
#include "core/records.h"
#include "plan/blocks.h"
#include "plan/screens/planner_screen.h"
#include "support/screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_select.h"
#include "ui/pickers.h"
#include "ui/theme.h"

namespace {

// Putting a record under an id already in use replaces it, which the exam test relies on to move
// its exam.
void add(Store& s, const char* collection, json record) { store_put(s, collection, record); }

// One text as it was drawn. The hook runs before the glyphs are added to the list, so the list's
// size at that moment is the index of the text's first vertex, and its colour can be read once the
// frame is done. The list belongs to ImGui and is refilled on later frames, so read the colour
// before the next show().
struct Drawn {
  std::string text;
  ImDrawList* list = nullptr;
  int first = 0;
  ImVec2 pos;
  // If no vertex was added after the text was noted, the index is past the end, and 0 stands for
  // no colour.
  ImU32 colour() const { return first < list->VtxBuffer.Size ? list->VtxBuffer[first].col : 0; }
};
// The hook is a free function with no fixture to write to, so the texts go into this global;
// show() empties it for each frame.
std::vector<Drawn> g_drawn;
void note_drawn(ImDrawList* list, float, const ImVec2& pos, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.push_back({std::string(begin, end), list, list->VtxBuffer.Size, pos});
}

// Stands in for the Cards screen: its badge is the cards waiting.
class FakeCards : public Screen {
 public:
  int waiting = 0;
  const char* id() const override { return "flashcards"; }
  const char* title() const override { return "Cards"; }
  void draw(App&) override {}
  int badge(App&) override { return waiting; }
};

class FakeFocus : public Screen {
 public:
  const char* id() const override { return "focus"; }
  const char* title() const override { return "Focus"; }
  void draw(App&) override {}
};

constexpr int H = 60;
// The display and the test window share this width and start at 0, so vertex positions can be
// compared with it directly.
constexpr float kWidth = 1000;

class TodayScreenTest : public ScreenFixture<TodayCache> {
 protected:
  // The clock reads this on each call, so a test moves the time by assigning it before the next
  // frame.
  int minute_ = 10 * H;
  FakeCards* cards_ = nullptr;
  std::vector<std::string> reviews_;
  int focus_starts_ = 0;
  bool focus_running_ = false;

  void SetUp() override {
    ScreenFixture::SetUp();
    // The height leaves room for the whole screen: ImGui makes no vertices for text outside the
    // visible area, and colours are read from vertices.
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, 2400);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    // Milliseconds at one second past the set minute: 10:30 is 630 * 60000 + 1000 after local
    // midnight.
    app_.clock = [this] { return sched_local_midnight_ms(app_.today) + int64_t{minute_} * 60000 + 1000; };
    app_.settings.daily_goal = 30;
    auto cards = std::make_unique<FakeCards>();
    // The app takes ownership of the fake on the next line; this plain pointer is kept so that
    // tests can change its count.
    cards_ = cards.get();
    app_.screens.push_back(std::move(cards));
    // Screens and tags are pushed in pairs, so that a screen and its tag have the same position in
    // the two lists.
    app_.screen_tags.push_back(screen_tag<FakeCards>());
    app_.screens.push_back(std::make_unique<PlannerScreen>("planner", "Planner", true));
    app_.screen_tags.push_back(screen_tag<PlannerScreen>());
    // The handoffs only record what the screen asked for, so a test can count starts and see which
    // deck was named.
    app_.handoffs.start_review = [this](App&, std::string_view deck) { reviews_.emplace_back(deck); };
    app_.screens.push_back(std::make_unique<FakeFocus>());
    app_.screen_tags.push_back(screen_tag<FakeFocus>());
    app_.handoffs.focus_running = [this](App&) { return focus_running_; };
    app_.handoffs.focus_start = [this](App&) { ++focus_starts_; };
  }
  // The hook and the direction are globals that outlive the fixture, so they are put back before
  // the next test.
  void TearDown() override {
    rtl_capture_hook = nullptr;
    rtl_set_direction(false);
    ScreenFixture::TearDown();
  }
  // Draws one frame. The mouse is mirrored before NewFrame reads it, and the vertices after
  // Render, when the draw data exists; in the other order a right-to-left click would miss what is
  // shown.
  void show() {
    g_drawn.clear();
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, 2400));
    ImGui::Begin("w", nullptr, kFixed);
    today_draw(app_, st_);
    ImGui::End();
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }
  // The panels fit their content a frame late: two frames.
  const Drawn* find(const std::string& text) {
    // The pointer returned points into g_drawn, so it is good until the next show(). The match is
    // on the whole text, not a part of it.
    show();
    show();
    for (const Drawn& d : g_drawn)
      if (d.text == text) return &d;
    return nullptr;
  }
  bool shows(const std::string& text) { return find(text) != nullptr; }
  // A text that isn't found gives 0, which fails the comparison with a visible colour.
  ImU32 colour_of(const std::string& text) {
    const Drawn* d = find(text);
    return d ? d->colour() : 0;
  }
  // The button goes down and up in separate frames, after the pointer has rested on the spot,
  // because ImGui's buttons need to see hover, press and release in turn. The last frame draws the
  // result.
  void click_at(ImVec2 p) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    show();
    show();
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
    show();
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  std::string block(int start, int end, const char* kind = "study", const char* subject = "") {
    return json_get_string(plan_block_create(app_.store, app_.today, start, end, "", subject, false, kind, {}), "id");
  }
  // State 2 with today as its due day makes a due card, state 0 a new one. The fake doesn't read
  // the store, so its badge is set by hand to the same sum.
  void due_cards(int due, int fresh) {
    add(app_.store, "decks", {{"id", "d1"}, {"name", "Bio"}});
    for (int i = 0; i < due; ++i)
      add(app_.store, "cards", {{"deck_id", "d1"}, {"state", 2}, {"first_day", app_.today - 9}, {"due", app_.today}});
    for (int i = 0; i < fresh; ++i) add(app_.store, "cards", {{"deck_id", "d1"}, {"state", 0}});
    cards_->waiting = due + fresh;
  }
  // GetColorU32 also applies the style's alpha, as it does for drawn items, so the values can be
  // compared with vertex colours.
  static ImU32 u32(ImVec4 c) { return ImGui::GetColorU32(c); }
};

TEST_F(TodayScreenTest, NowOrNextCardByTheClock) {
  add(app_.store, "subjects", {{"id", "bio"}, {"name", "Biology"}, {"code", "BIO"}, {"color", 3}});
  const std::string b1 = block(10 * H, 11 * H, "study", "bio");
  minute_ = 10 * H + 30;
  EXPECT_TRUE(shows("Now, until 11:00"));
  EXPECT_TRUE(shows("BIO"));
  // The card's outline is the course's colour.
  const ImU32 course = u32(ui_palette_color(3));
  // The outline isn't text and never reaches the hook, so the frame's vertices are searched for
  // the colour of palette entry 3, the subject's own.
  bool outlined = false;
  for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer) outlined |= v.col == course;
  EXPECT_TRUE(outlined);
  minute_ = 9 * H + 30;
  EXPECT_TRUE(shows("Next, at 10:00"));
  minute_ = 11 * H;
  EXPECT_FALSE(shows("Next, at 10:00"));
  EXPECT_TRUE(shows("All caught up"));
  // A study block's button starts the timer and shows it; while it runs the
  // button only shows it.
  minute_ = 10 * H + 30;
  // The click changes the current screen, but show() calls today_draw directly, so the Today
  // screen can still be tested after it.
  click("Start focusing");
  EXPECT_EQ(focus_starts_, 1);
  EXPECT_TRUE(app_current_screen_is(app_, "focus"));
  focus_running_ = true;
  click("Open the focus timer");
  click("Focus timer");
  EXPECT_EQ(focus_starts_, 1);
  focus_running_ = false;
  // Done and skipped blocks and busy classes show nowhere.
  plan_block_set_status(app_.store, b1, "done", 60);
  const std::string b2 = block(12 * H, 13 * H, "study");
  plan_block_set_status(app_.store, b2, "skipped", -1);
  // At 09:00 both blocks are still ahead, so they would show as next and later if their status
  // were ignored.
  minute_ = 9 * H;
  EXPECT_TRUE(shows("Nothing planned right now."));
  EXPECT_FALSE(shows("Later today"));
}

TEST_F(TodayScreenTest, NothingPlanned) {
  EXPECT_TRUE(shows("All caught up"));
  EXPECT_TRUE(shows("Nothing planned right now."));
  // With no timer running, both buttons start one, hence two starts.
  click("Start a focus session");
  click("Focus");
  EXPECT_EQ(focus_starts_, 2);
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_FALSE(shows("Also waiting"));
}

TEST_F(TodayScreenTest, CardsWaitingAndReview) {
  due_cards(12, 8);
  EXPECT_TRUE(shows("20 cards to review"));
  EXPECT_TRUE(shows("12 due, 8 new"));
  click("Start review");
  // The empty deck name is what the general review button hands over, not the id "d1".
  EXPECT_EQ(reviews_, std::vector<std::string>{""});
  // A review block with cards waiting, then with none.
  block(10 * H, 11 * H, "review");
  minute_ = 10 * H + 5;
  // The store still holds 20 cards, so the 3 in the text can only come from the badge.
  cards_->waiting = 3;
  EXPECT_TRUE(shows("3 cards waiting"));
  cards_->waiting = 0;
  // Only the fake's count changed, not the store, so the cache is emptied to keep earlier frames
  // from answering.
  st_ = TodayCache{};
  EXPECT_TRUE(shows("\xEE\x8E\x92  All caught up"));
  click("All caught up");  // disabled
  EXPECT_EQ(reviews_.size(), 1u);
}

TEST_F(TodayScreenTest, ExamColourByDaysLeft) {
  const ImU32 warning = u32(ui_warning_color());
  const ImU32 text = u32(ui_theme().text);
  // Seven days left is the last count in the warning colour; eight is drawn as plain text.
  add(app_.store, "subjects", {{"id", "a"}, {"name", "Anat"}, {"exam_day", app_.today + 7}});
  EXPECT_EQ(colour_of("in 7 days"), warning);
  add(app_.store, "subjects", {{"id", "a"}, {"name", "Anat"}, {"exam_day", app_.today + 8}});
  EXPECT_EQ(colour_of("in 8 days"), text);
  add(app_.store, "subjects", {{"id", "a"}, {"name", "Anat"}, {"exam_day", app_.today}});
  EXPECT_TRUE(shows("today"));
}

TEST_F(TodayScreenTest, LaterTodayAndOverdueTask) {
  add(app_.store, "subjects", {{"id", "bio"}, {"name", "Biology"}});
  minute_ = 7 * H + 30;
  block(9 * H, 10 * H);
  block(12 * H, 13 * H);
  json& task = records_add_task(app_.store, "Essay", "bio", app_.today - 1, 30);
  // The id is copied out so that the task can be looked up afresh after the click.
  const std::string task_id = json_get_string(task, "id");
  EXPECT_TRUE(shows("Later today"));
  EXPECT_TRUE(shows("Free until 12:00"));  // b1 is in the card
  EXPECT_EQ(colour_of("Biology, overdue"), u32(ui_warning_color()));
  const Drawn* title = find("Essay");
  ASSERT_NE(title, nullptr);
  // The checkbox has no text to find, so its middle is worked out from the title: left by the item
  // spacing and half a frame height, as the box is a square of that height, and down half a line.
  // This must come before click_at, whose frames clear what title points to.
  const ImVec2 box(title->pos.x - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFrameHeight() * 0.5f,
                   title->pos.y + ImGui::GetTextLineHeight() * 0.5f);
  click_at(box);
  const json* done = store_get(app_.store, "tasks", task_id);
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(json_get_bool(*done, "done", false));
  EXPECT_EQ(json_get_int(*done, "done_day", -1), app_.today);
  EXPECT_FALSE(shows("Essay"));
}

TEST_F(TodayScreenTest, AlsoWaitingOpensThePlannerTopics) {
  add(app_.store, "topics", {{"id", "t1"}, {"subject_id", ""}, {"title", "Cells"}, {"due", app_.today}});
  EXPECT_TRUE(shows("Also waiting"));
  EXPECT_TRUE(shows("1 revision topic due"));
  click("Revise");
  PlannerScreenState* planner = planner_state_of(app_);
  ASSERT_NE(planner, nullptr);
  EXPECT_EQ(planner->requested_tab, kPlannerTopics);
  // The request stays pending because the planner itself isn't drawn in this test.
  EXPECT_TRUE(planner->switch_pending);
  EXPECT_TRUE(app_current_screen_is(app_, "planner"));
}

TEST_F(TodayScreenTest, WeekFooterAndMinutes) {
  // With today as the first day, the other six are in the future, so the total is today's minutes
  // alone. The week's goal is 7 * 30 = 210 minutes, or 3 h 30 min.
  app_.settings.week_start = day_weekday(app_.today);
  records_log_minutes(app_.store, "", 10, app_.today, "", "");
  EXPECT_TRUE(shows("A lit flame means you reached your daily goal. Today: 20 minutes to go."));
  EXPECT_TRUE(shows("10 min of 3 h 30 min"));
  // Minutes add up over the day: 10 + 35 = 45, past the goal of 30.
  records_log_minutes(app_.store, "", 35, app_.today, "", "");
  EXPECT_TRUE(shows("A lit flame means you reached your daily goal. Today's goal is done."));
}

// The week's first day stands on the left in English and, through the
// window's mirror alone, on the right in Arabic.
TEST_F(TodayScreenTest, WeekFirstDaySideByLanguage) {
  app_.settings.week_start = day_weekday(app_.today);  // today is the first day
  records_log_minutes(app_.store, "", 40, app_.today, "", "");
  // Gives the left and right edge of the lit flame. The start values are crossed, so if no vertex
  // has the flame colour x0 stays above x1 and the ASSERT_LT after the call fails.
  auto lit_flame = [&] {
    show();
    show();
    const ImU32 flame = u32(ui_theme().flame);
    float x0 = 1e9f, x1 = -1e9f;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
      // ImGui names a draw list after its window, which keeps flames drawn elsewhere out of the
      // measurement.
      if (std::string_view(list->_OwnerName).find("week") == std::string_view::npos) continue;
      for (const ImDrawVert& v : list->VtxBuffer)
        if (v.col == flame) x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
    }
    return std::make_pair(x0, x1);
  };
  const auto [en0, en1] = lit_flame();
  ASSERT_LT(en0, en1);
  // The column is 640 wide and starts at 500 - 320 = 180; a seventh is about 91, so the flame must
  // end before 271. In Arabic it must start after about 729.
  EXPECT_LT(en1, kWidth / 2 - 640.0f / 2 + 640.0f / 7);  // the centred column's first seventh
  tr_set_language("ar");
  rtl_set_direction(true);
  const auto [ar0, ar1] = lit_flame();
  ASSERT_LT(ar0, ar1);
  EXPECT_GT(ar0, kWidth / 2 + 640.0f / 2 - 640.0f / 7);
}

TEST_F(TodayScreenTest, ArabicTexts) {
  // The records below fill the card, exams, later rows, tasks, cards, topics and week, so that the
  // texts of all these parts are drawn.
  add(app_.store, "subjects", {{"id", "bio"}, {"name", "Biology"}, {"exam_day", app_.today + 3}});
  block(11 * H, 12 * H, "study", "bio");
  block(14 * H, 15 * H, "review");
  records_add_task(app_.store, "Essay", "bio", app_.today - 1, 30);
  add(app_.store, "topics", {{"id", "t1"}, {"subject_id", "bio"}, {"title", "Cells"}, {"due", app_.today}});
  records_log_minutes(app_.store, "", 10, app_.today, "", "");
  app_.settings.account_name = "sara";
  due_cards(2, 1);
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  show();
  EXPECT_EQ(arabic_misses_except("^(Debug|Biology|BI|Essay)$"), std::vector<std::string>{});
  // At 11:10 the study block turns from next to running, which brings the card's other wording
  // under the same check.
  minute_ = 11 * H + 10;
  show();
  EXPECT_EQ(arabic_misses_except("^(Debug|Biology|BI|Essay)$"), std::vector<std::string>{});
}

}  // namespace
