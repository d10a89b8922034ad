// The card info panel, the plug-in menu and the hand-over to the assistant,
// drawn headless with an App.
#include "cards/card_info_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "cards/plugins.h"
#include "cards/plugins_menu.h"
#include "cards/sched/records.h"
#include "ui/rtl_hooks.h"

#include "support/rtl_hooks_reset.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Headless frames draw the card info panel and the plug-in menu over an App whose Store each test
// fills through put. Drawn text is checked in two ways, by the translations that were missed and
// by the strings a capture hook receives, while an empty result is checked by the layout cursor
// not moving. Plug-in handlers run away from the test's own thread, so a test waits for them or
// ticks until none is pending before it reads what they did.
class CardInfoPanel : public Gui {
 protected:
  App app_;
  void TearDown() override {
    // The miss watch and the drawing hooks live outside app_, so a new App for the next test would
    // not clear them.
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
  void put(const char* collection, json rec) { store_put(app_.store, collection, rec); }
  // A reviewed card with 20 answers, the newest a manual change.
  void reviewed_card() {
    SchedClock k = sched_clock_now();
    app_.today = k.today;
    put("decks", {{"id", "d1"}, {"name", "Bio"}});
    put("cardnotes", {{"id", "n1"}, {"type", "nt-basic"}, {"f:Front", "Cell"}, {"f:Back", "Unit"}});
    // The dates agree with each other: last reviewed 5 days ago with an interval of 45 gives a due
    // day 40 days ahead. The 19 reps leave out the manual entry in the log.
    put("cards", {{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "n1"}, {"state", 2}, {"due", k.today + 40},
                  {"interval", 45}, {"stab", 30.0}, {"diff", 4.0}, {"last_review", k.today - 5}, {"reps", 19},
                  {"lapses", 3}});
    for (int i = 0; i < 20; ++i) {
      // Grades cycle 1, 2, 3, 4 for i = 0 to 18, so the last real answer gets 1 + 18 % 4 = 3.
      // Entry 19 has the highest "at", 1019, which makes the manual change with grade 0 the
      // newest.
      put("revlog", {{"card", "c1"}, {"at", 1000 + i}, {"day", k.today - 40 + i}, {"grade", i == 19 ? 0 : 1 + i % 4},
                     {"kind", i == 19 ? kRevlogManual : kRevlogReview}, {"ivl", i * 20}, {"dur", 8000}});
    }
  }
};

// Student data, interval labels (a number and a mark) and the UI library's
// hidden fallback window stay as they are.
std::vector<std::string> untranslated(const std::vector<std::string>& misses) {
  // The whole text must match: "45d" or "1.5mo" is kept, but "45 days" still counts as
  // untranslated.
  static const std::regex kept("^(Bio|Debug|[0-9.]+(d|mo|y))$");
  std::vector<std::string> out;
  for (const std::string& m : misses) {
    if (!std::regex_match(m, kept)) out.push_back(m);
  }
  return out;
}

TEST_F(CardInfoPanel, EveryTextHasAnArabicEntryAndFollowsTheStore) {
  reviewed_card();
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int i = 0; i < 2; ++i) frame([&] { cards_draw_card_info(app_, "c1"); });
  EXPECT_EQ(untranslated(tr_take_misses()), std::vector<std::string>{});

  // A change in the Store shows in the next frame.
  put("decks", {{"id", "d1"}, {"name", "Zoology"}});
  frame([&] { cards_draw_card_info(app_, "c1"); });
  // This list is compared unfiltered, so a text already taken as a miss must not be reported again
  // when it is redrawn; only the new deck name may appear.
  EXPECT_EQ(tr_take_misses(), std::vector<std::string>{"Zoology"});
}

// Global because the hook is a plain function, which can't capture a test's local list.
std::vector<std::string> g_drawn;
// The text is the range from begin to end, copied here so that nothing depends on the drawing
// buffer after the call.
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// The state reads as a noun and the stability as a counted number of days,
// in each of the Arabic forms and in English.
TEST_F(CardInfoPanel, StateAndStabilityInTheStudentsWords) {
  reviewed_card();
  rtl_install_hooks();
  rtl_capture_hook = note_drawn;
  struct Case {
    const char* language;
    double stab;
    const char* state;
    const char* memory;
  };
  // Arabic has its own words for one day and two days, without a digit, one plural for 3 to 10
  // (here 5) and another form from 11 (here 30).
  const Case cases[] = {
      {"en", 1.0, "Review", "stability 1 day, difficulty 4/10"},
      {"en", 2.0, "Review", "stability 2 days, difficulty 4/10"},
      {"ar", 1.0, "مراجعة", "الثبات يوم واحد، الصعوبة 4/10"},
      {"ar", 2.0, "مراجعة", "الثبات يومان، الصعوبة 4/10"},
      {"ar", 5.0, "مراجعة", "الثبات 5 أيام، الصعوبة 4/10"},
      {"ar", 30.0, "مراجعة", "الثبات 30 يومًا، الصعوبة 4/10"},
  };
  for (const Case& c : cases) {
    tr_set_language(c.language);
    // Starting from the stored record keeps the other fields, and put tells the Store of the
    // change, which an edit in place would not.
    json card = *store_get(app_.store, "cards", "c1");
    card["stab"] = c.stab;
    put("cards", card);
    g_drawn.clear();
    frame([&] { cards_draw_card_info(app_, "c1"); });
    // Compares whole strings, so the state and the memory line must each be drawn as one piece of
    // text.
    const auto drawn = [&](const char* text) { return std::find(g_drawn.begin(), g_drawn.end(), text) != g_drawn.end(); };
    EXPECT_TRUE(drawn(c.state)) << c.language << " " << c.stab;
    EXPECT_TRUE(drawn(c.memory)) << c.language << " " << c.stab;
  }
}

TEST_F(CardInfoPanel, DrawsNothingWithoutALiveCardOrAPluginEntry) {
  reviewed_card();
  store_remove(app_.store, "cards", "c1");
  float before = 0, after = 0;
  frame([&] {
    before = ImGui::GetCursorPosY();
    cards_draw_card_info(app_, "c1");
    cards_draw_card_info(app_, "never");
    cards_plugin_menu(app_, "review", json::object());
    // This listener is enabled, but its only entry belongs to "browser", so the "review" menu must
    // still take no space.
    plugin_register(plugin_registry(app_), PluginListener{"p", {}, true, {{"e", "browser", "Other place"}}, {}});
    cards_plugin_menu(app_, "review", json::object());
    after = ImGui::GetCursorPosY();
  });
  EXPECT_EQ(before, after);
}

TEST_F(CardInfoPanel, ChoosingAPluginMenuItemRunsItsMenuEvent) {
  std::vector<PluginCall> calls;  // written on the run's thread, read after waiting
  PluginListener speaker{"speaker", {}, true, {{"speak", "review", "Read aloud"}}, {}};
  speaker.handler = [&calls](const PluginCall& call) {
    calls.push_back(call);
    return json::array();
  };
  plugin_register(plugin_registry(app_), speaker);
  const json payload = {{"card", {{"id", "c1"}}}};
  ImVec2 centre;
  auto body = [&] {
    cards_plugin_menu(app_, "review", payload);
    // Reads the rectangle of the last item drawn, so nothing may be drawn between the menu and
    // this line.
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  };
  // The first frame only finds where the item is; click needs that position.
  frame(body);
  EXPECT_FALSE(plugin_runs_pending(app_));
  click(centre, body);
  ASSERT_TRUE(plugin_runs_pending(app_));
  plugin_wait_all(plugin_registry(app_));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].event, "menu");
  EXPECT_EQ(calls[0].entry, "speak");
  EXPECT_EQ(calls[0].payload, payload);
}

// The Cards screen's tick adds the notes a finished run sends and reports a
// failed run.
TEST_F(CardInfoPanel, TickAddsPluginNotesAndReportsFailures) {
  put("decks", {{"id", "d1"}, {"name", "Bio"}});
  PluginListener adder{"adder", {"session_done"}, true, {}, {}};
  adder.handler = [](const PluginCall&) {
    return json::array({{{"do", "add_note"}, {"deck_id", "d1"}, {"fields", {{"Front", "Q"}, {"Back", "A"}}}}});
  };
  PluginListener broken{"broken", {"session_done"}, true, {}, {}};
  // The return type is spelled out because a lambda that only throws would otherwise return void
  // and not fit the handler.
  broken.handler = [](const PluginCall&) -> json { throw std::runtime_error("no voice"); };
  plugin_register(plugin_registry(app_), adder);
  plugin_register(plugin_registry(app_), broken);
  plugin_dispatch_event(app_, "session_done", json::object());
  // Ticking, not just waiting, is what puts the note in the Store and turns the exception into a
  // toast. The limit keeps a stuck run from looping forever.
  ASSERT_TRUE(finishes_within(10, [&] {
    while (plugin_runs_pending(app_)) plugin_tick(app_);
  }));
  std::vector<json*> notes = store_list(app_.store, "cardnotes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(json_get_string(*notes[0], "source"), "plugin:adder");
  ASSERT_EQ(app_.toasts.items.size(), 1u);
  EXPECT_EQ(app_.toasts.items[0].text, "A plug-in failed: no voice");
  EXPECT_TRUE(app_.toasts.items[0].error);
}

TEST_F(CardInfoPanel, DispatchWithoutListenersMakesNoRegistry) {
  plugin_dispatch_event(app_, "card_shown", json::object());
  EXPECT_EQ(app_.plugins, nullptr);
  // Asking for pending runs has to work while app_.plugins is still null.
  EXPECT_FALSE(plugin_runs_pending(app_));
}

TEST_F(CardInfoPanel, AQuestionGoesToTheAssistantsHookElseIsKeptForIt) {
  app_.app_time = 10;
  assistant_ask_and_show(app_, "Explain osmosis");
  EXPECT_EQ(app_.assistant_handoff.pending_question, "Explain osmosis");
  EXPECT_TRUE(app_.toasts.items.empty());
  std::string asked;
  app_.assistant_handoff.ask_and_show = [&](App&, const std::string& q) { asked = q; };
  assistant_ask_and_show(app_, "Explain diffusion");
  EXPECT_EQ(asked, "Explain diffusion");
  // With a hook set, the new question goes only to the hook; the one kept earlier is neither
  // replaced nor cleared.
  EXPECT_EQ(app_.assistant_handoff.pending_question, "Explain osmosis");
}

}  // namespace
