// The deck options page through its plain functions and drawn headless:
// the header, the preset actions with and without a deck, the clamps of its
// number fields, the steps and order fields, and the weight fitting on its
// own thread (its result kept to the preset it was fitted for, a throw shown
// as a failure).
#include "cards/screens/deck_options_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class DeckOptionsPage : public Gui {
 protected:
  App app_;
  CardsScreenState st_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.settings.device_id = "dev";
    app_.today = sched_clock_now().today;
  }
  void deck(const std::string& id, const std::string& name, const std::string& preset = "") {
    json d = {{"id", id}, {"name", name}};
    if (!preset.empty()) d["preset_id"] = preset;
    store_put(app_.store, "decks", d);
  }
  std::string deck_preset(const std::string& id) {
    return json_get_string(*store_get(app_.store, "decks", id), "preset_id", kDefaultPresetId);
  }
  std::string preset(const std::string& name) {
    Preset p = sched_preset_init();
    p.name = name;
    return json_get_string(sched_save_preset(app_.store, p), "id");
  }
  // Opens the page as the deck list's menu (return 0) or the deck page (1) does.
  void open(const std::string& preset_id, int32_t return_page, const std::string& deck_id = "") {
    st_.deck_id = deck_id;
    st_.opt_preset_id = preset_id;
    st_.opt_loaded = false;
    st_.opt_return_page = return_page;
    st_.page = kCardsDeckOptions;
    cards_options_load(app_, st_);
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  void draw() {
    frame([&] { cards_draw(app_, st_); }, 900);
  }
  // Waits for the fitting thread, then takes its result as a draw would.
  void finish_fit() {
    ASSERT_TRUE(st_.opt_fit_future.valid());
    while (st_.opt_fit_collecting) cards_options_fit_tick(app_, st_);
    st_.opt_fit_future.wait();
    EXPECT_TRUE(cards_options_take_fit(st_));
  }
};

TEST_F(DeckOptionsPage, HeaderCountsTheDecksUsingThePreset) {
  const std::string exam = preset("Exam");
  deck("d1", "Medicine::Cardiology", exam);
  open(exam, kCardsDeckList, "d1");
  // Opened from the deck list: no deck context, even with a deck id.
  EXPECT_EQ(cards_options_title(app_, st_), "Deck options");
  EXPECT_EQ(cards_options_subtitle(st_.opt_preset, cards_preset_usage(app_.store, st_.opt_preset)),
            "\"Exam\" is used by 1 deck. Changes are saved straight away.");
  open(exam, kCardsDeckPage, "d1");
  EXPECT_EQ(cards_options_title(app_, st_), "Options: Cardiology");

  deck("d2", "Other", exam);
  EXPECT_EQ(cards_preset_usage(app_.store, st_.opt_preset), 2);
  EXPECT_EQ(cards_options_subtitle(st_.opt_preset, 0), "\"Exam\" is used by 0 decks. Changes are saved straight away.");
  // A deck without "preset_id" uses the default preset.
  deck("d3", "Plain");
  open(kDefaultPresetId, kCardsDeckList);
  EXPECT_EQ(cards_preset_usage(app_.store, st_.opt_preset), 1);
}

TEST_F(DeckOptionsPage, MissingPresetFallsBackToTheDefault) {
  open("gone", kCardsDeckList);
  EXPECT_EQ(st_.opt_preset_id, kDefaultPresetId);
  EXPECT_EQ(st_.opt_preset.id, kDefaultPresetId);
  EXPECT_TRUE(st_.opt_loaded);
  EXPECT_NE(store_get(app_.store, "presets", kDefaultPresetId), nullptr);  // made on the way
}

// Choosing a preset assigns it only with a deck context; copying, creating
// and deleting make the page load the preset they leave chosen.
TEST_F(DeckOptionsPage, PresetActionsFollowTheDeckContext) {
  const std::string exam = preset("Exam");
  deck("d1", "Biology");
  open(kDefaultPresetId, kCardsDeckList, "d1");
  cards_options_choose(app_, st_, exam);
  EXPECT_EQ(deck_preset("d1"), kDefaultPresetId);
  EXPECT_TRUE(toasts().empty());

  open(kDefaultPresetId, kCardsDeckPage, "d1");
  cards_options_choose(app_, st_, exam);
  EXPECT_EQ(deck_preset("d1"), exam);
  EXPECT_FALSE(st_.opt_loaded);
  cards_options_load(app_, st_);
  EXPECT_EQ(st_.opt_preset.name, "Exam");
  cards_options_choose(app_, st_, exam);  // already the deck's: no second toast
  EXPECT_EQ(toasts(), Strings{"This deck now uses \"Exam\""});

  // Copying the default preset makes "Default (copy)" and edits it; the deck
  // follows.
  open(kDefaultPresetId, kCardsDeckPage, "d1");
  cards_options_copy(app_, st_);
  cards_options_load(app_, st_);
  EXPECT_EQ(st_.opt_preset.name, "Default (copy)");
  EXPECT_NE(st_.opt_preset.id, kDefaultPresetId);
  EXPECT_EQ(deck_preset("d1"), st_.opt_preset.id);

  st_.opt_name_text = "   ";
  EXPECT_FALSE(cards_options_create(app_, st_));
  st_.opt_name_text = " Finals ";
  ASSERT_TRUE(cards_options_create(app_, st_));
  cards_options_load(app_, st_);
  EXPECT_EQ(st_.opt_preset.name, "Finals");
  EXPECT_EQ(st_.opt_preset.new_per_day, sched_preset_init().new_per_day);
  EXPECT_EQ(deck_preset("d1"), st_.opt_preset.id);

  st_.opt_name_text = " Finals 2 ";
  ASSERT_TRUE(cards_options_rename(st_));
  EXPECT_EQ(st_.opt_preset.name, "Finals 2");

  // Deleting moves its decks back to the default preset.
  const std::string finals = st_.opt_preset.id;
  deck("d2", "Chemistry", finals);
  cards_options_delete(app_, st_);
  EXPECT_EQ(store_get(app_.store, "presets", finals), nullptr);
  EXPECT_EQ(deck_preset("d1"), kDefaultPresetId);
  EXPECT_EQ(deck_preset("d2"), kDefaultPresetId);
  cards_options_load(app_, st_);
  EXPECT_EQ(st_.opt_preset.id, kDefaultPresetId);
  cards_options_delete(app_, st_);  // the default preset stays
  EXPECT_NE(store_get(app_.store, "presets", kDefaultPresetId), nullptr);
}

TEST_F(DeckOptionsPage, NumberFieldsClampWhatIsTyped) {
  struct Case {
    const char* label;
    int typed;
    int shown;
  };
  const Case cases[] = {
      {"Starting ease %", 5000, 500}, {"Starting ease %", 120, 130},    {"Starting ease %", 251, 251},
      {"Easy bonus %", 99, 100},      {"Hard interval %", 250, 200},    {"Interval modifier %", 10, 50},
      {"New interval after forgetting %", -5, 0},                       {"Graduating interval (days)", 0, 1},
      {"Easy interval (days)", 400, 365}, {"Minimum interval after forgetting", 366, 365},
      {"Maximum interval (days)", 40000, 36500},                        {"Leech after forgetting", 150, 99},
      {"Leech after forgetting", 0, 1},
  };
  for (const Case& c : cases) {
    Preset p = sched_preset_init();
    const CardsOptionInt* row = nullptr;
    for (const CardsOptionInt& r : cards_option_ints())
      if (std::string(r.label) == c.label) row = &r;
    ASSERT_NE(row, nullptr) << c.label;
    cards_option_store(p, *row, c.typed);
    EXPECT_EQ(cards_option_shown(p, *row), c.shown) << c.label << " " << c.typed;
  }
  Preset p = sched_preset_init();
  cards_option_store(p, cards_option_ints()[2], 5000);
  EXPECT_EQ(p.starting_ease, 5.0);
  cards_option_store(p, cards_option_ints()[2], 120);
  EXPECT_EQ(p.starting_ease, 1.3);
  p.easy_bonus = 1.305;  // shown rounded half away from zero
  EXPECT_EQ(cards_option_shown(p, cards_option_ints()[3]), 131);
}

TEST_F(DeckOptionsPage, StepsTakeOnlyAWhollyValidText) {
  std::vector<double> steps = {1, 10};
  bool changed = false;
  std::string text = "1m oops 1h";
  cards_steps_apply(app_, text, steps, changed);
  EXPECT_EQ(steps, (std::vector<double>{1, 10}));
  EXPECT_FALSE(changed);
  EXPECT_EQ(text, sched_format_steps({1, 10}));
  EXPECT_EQ(toasts(), Strings{"error: Steps are times like 1m 10m 1h 1d (separated by spaces)."});

  text = "5 1h";
  cards_steps_apply(app_, text, steps, changed);
  EXPECT_EQ(steps, (std::vector<double>{5, 60}));
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, sched_format_steps({5, 60}));

  text = "  ";  // emptied: no steps
  cards_steps_apply(app_, text, steps, changed);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(text, sched_format_steps({}));
}

TEST_F(DeckOptionsPage, OrderShowsTheLastMatchingKeywordElseTheFirst) {
  const char* keys[] = {"due", "retrievability", "due"};
  EXPECT_EQ(cards_order_shown("retrievability", keys, 3), 1);
  EXPECT_EQ(cards_order_shown("due", keys, 3), 2);
  EXPECT_EQ(cards_order_shown("Due", keys, 3), 0);
  EXPECT_EQ(cards_order_shown("", keys, 3), 0);
}

TEST_F(DeckOptionsPage, FittingRunsOnItsOwnThreadAndOffersItsResult) {
  // Only the decks of the preset count; a preset no deck uses has no
  // history, not every deck's.
  const std::string exam = preset("Exam");
  deck("d1", "Biology", exam);
  deck("d2", "Chemistry");
  for (int i = 0; i < 450; ++i) {
    const std::string card = "c" + std::to_string(i);
    for (int day : {1, 4}) {
      json answer = {{"card", card}, {"deck", "d2"}, {"at", day}, {"day", day}, {"grade", 3}, {"state", day > 1 ? 2 : 0}};
      store_put(app_.store, "revlog", answer);
    }
  }
  const std::string none = preset("Unused");
  for (const std::string& id : {exam, none}) {
    open(id, kCardsDeckList);
    cards_options_start_fit(app_, st_);
    finish_fit();
    EXPECT_TRUE(st_.opt_fit_shown);
    EXPECT_FALSE(st_.opt_fit_ok);
    EXPECT_EQ(st_.opt_fit_message, "Not enough review history yet: 0 reviews after a day or more (needs 400).");
    EXPECT_FALSE(cards_options_use_fit(app_, st_));
  }
  open(kDefaultPresetId, kCardsDeckList);
  cards_options_start_fit(app_, st_);
  finish_fit();
  EXPECT_EQ(st_.opt_fit_result.reviews, 450);

  // A fitting that finds new weights; the page keeps drawing while it runs.
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  FsrsFitResult fitted;
  fitted.weights = fsrs_default_weights();
  fitted.weights[0] = 0.7;
  fitted.changed = true;
  fitted.reviews = 512;
  fitted.message = "Fitted";
  cards_options_start_fit(app_, st_, [&, go](const FsrsHistory&, const FsrsWeights&, int rounds) {
    EXPECT_EQ(rounds, 5);
    go.wait();
    return fitted;
  });
  draw();
  EXPECT_TRUE(st_.opt_fit_future.valid());
  EXPECT_FALSE(cards_options_take_fit(st_));
  release.set_value();
  finish_fit();
  EXPECT_TRUE(st_.opt_fit_ok);
  draw();
  ASSERT_TRUE(cards_options_use_fit(app_, st_));
  EXPECT_EQ(st_.opt_preset.weights.size(), 19u);
  EXPECT_EQ(st_.opt_preset.weights[0], 0.7);
  EXPECT_FALSE(st_.opt_fit_shown);
  EXPECT_EQ(toasts().back(), "Saved. Intervals now follow how you actually remember.");
}

// A result belongs to the preset it was fitted for; a throw on the fitting
// thread reaches the page as a failure.
TEST_F(DeckOptionsPage, FittingResultStaysWithItsPresetAndAThrowFails) {
  const std::string exam = preset("Exam");
  open(kDefaultPresetId, kCardsDeckList);
  FsrsFitResult fitted;
  fitted.weights = fsrs_default_weights();
  fitted.changed = true;
  cards_options_start_fit(app_, st_, [&](const FsrsHistory&, const FsrsWeights&, int) { return fitted; });
  open(exam, kCardsDeckList);  // switched before the result was taken
  finish_fit();
  EXPECT_FALSE(st_.opt_fit_shown);
  EXPECT_FALSE(cards_options_use_fit(app_, st_));
  EXPECT_TRUE(st_.opt_preset.weights.empty());

  cards_options_start_fit(app_, st_, [](const FsrsHistory&, const FsrsWeights&, int) -> FsrsFitResult {
    throw std::runtime_error("broken");
  });
  finish_fit();
  EXPECT_TRUE(st_.opt_fit_shown);
  EXPECT_FALSE(st_.opt_fit_ok);
  EXPECT_EQ(st_.opt_fit_message, "Optimising failed.");
  EXPECT_EQ(st_.opt_fit_result.reviews, 0);
}

// The page drawn headless in both schedulers, wide and narrow, with a fit
// result on show; every text has its Arabic entry.
TEST_F(DeckOptionsPage, DrawsBothSchedulersAndEveryTextIsTranslated) {
  deck("d1", "Medicine::Cardiology");
  open(kDefaultPresetId, kCardsDeckPage, "d1");
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    st_.opt_preset.algorithm = "fsrs";
    st_.opt_preset.weights.assign(19, 1.0);
    st_.opt_fit_shown = true;
    st_.opt_fit_ok = true;
    st_.opt_fit_message = "Fitted to 512 reviews: prediction error went from 0.456 to 0.401.";
    draw();
    draw();
    st_.opt_fit_message = "Optimising failed.";
    st_.opt_fit_ok = false;
    draw();
    st_.opt_preset.algorithm = "sm2";
    draw();
    draw();
  }
  ui_set_narrow(false);
  Strings left;
  for (const std::string& m : tr_take_misses())
    // The help lines name the steps as they are typed: "1m 10m 1h".
    if (m != "Debug" && m.find("Cardiology") == std::string::npos && m != "Default" &&
        m.find("1m 10m 1h") == std::string::npos)
      left.push_back(m);
  EXPECT_EQ(left, Strings{});
  tr_watch_misses(false);
  EXPECT_EQ(st_.page, kCardsDeckOptions);
}

}  // namespace
