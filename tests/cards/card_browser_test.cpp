// The card browser's model: sort order by each column, the click selection
// rules, the bulk actions' effect on the Store, and the column widths at each
// text size with and without the card's side pane.
#include "cards/card_browser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "cards/tags.h"
#include "cards/notes/notes.h"

namespace {

using Ids = std::vector<std::string>;

constexpr int32_t kToday = 20000;

class CardBrowserTest : public ::testing::Test {
 protected:
  Store s;
  void put(const char* collection, json record) { store_put(s, collection, record); }
  void SetUp() override {
    put("decks", {{"id", "d1"}, {"name", "Bio::Cells"}});
    put("decks", {{"id", "d2"}, {"name", "anatomy"}});
    put("cardnotes", {{"id", "n1"}, {"type", "nt-basic"}, {"tags", {"cardio"}}});
    put("cardnotes", {{"id", "n2"}, {"type", "nt-basic"}, {"tags", json::array()}});
    // id, front, back, deck, state, due, interval, reps, lapses, suspended, created_at
    card("a", "Heart\x02 rate\x03", "x\n---\nSixty", "d1", 2, kToday - 2, 5, 3, 1, false, 3000, "n1");
    card("b", "aorta", "Vessel", "d2", 0, kToday, 0, 0, 0, false, 0, "n1");
    card("c", "Valve", "four", "d1", 2, kToday - 9, 40, 9, 4, true, 1000, "n2");
    card("d", "heart", "Pump", "d2", 2, kToday + 3, 12, 5, 2, false, 2000, "n2");
    card("e", "Cell", "unit", "", 1, kToday, 0, 1, 0, false, 4000, "");
  }
  void card(const char* id, const char* front, const char* back, const char* deck, int state, int due, int interval,
            int reps, int lapses, bool suspended, int64_t created, const char* note) {
    put("cards", {{"id", id}, {"front", front}, {"back", back}, {"deck_id", deck}, {"state", state},
                  {"due", due}, {"interval", interval}, {"reps", reps}, {"lapses", lapses},
                  {"suspended", suspended}, {"created_at", created}, {"note_id", note}});
  }
  Ids sorted(int32_t column, bool desc) {
    Ids ids = {"a", "b", "c", "d", "e"};
    cards_browser_sort(s, ids, column, desc);
    return ids;
  }
};

TEST_F(CardBrowserTest, SortsByEachColumn) {
  struct Case {
    int32_t column;
    bool desc;
    Ids want;
  };
  const Case cases[] = {
      // Lower-cased plain text; "heart" before "heart rate" (a prefix comes first).
      {kBrowseQuestion, false, {"b", "e", "d", "a", "c"}},
      {kBrowseAnswer, false, {"c", "d", "a", "e", "b"}},
      // Full names: no deck (empty) < "anatomy" < "bio::cells"; ties keep their order.
      {kBrowseDeck, false, {"e", "b", "d", "a", "c"}},
      // Due: review and learning by day, then new, then suspended.
      {kBrowseDue, false, {"a", "e", "d", "b", "c"}},
      {kBrowseDue, true, {"c", "b", "d", "e", "a"}},
      {kBrowseInterval, false, {"b", "e", "a", "d", "c"}},
      {kBrowseReviews, true, {"c", "d", "a", "e", "b"}},
      {kBrowseLapses, false, {"b", "e", "a", "d", "c"}},
      {kBrowseAdded, false, {"b", "c", "d", "a", "e"}},
      {-1, false, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + (c.desc ? " desc" : ""));
    EXPECT_EQ(sorted(c.column, c.desc), c.want);
  }
}

TEST_F(CardBrowserTest, KeysAndAnswerPart) {
  const CardDeckNames decks = cards_browser_deck_names(s);
  EXPECT_EQ(cards_browser_text_key(kBrowseQuestion, decks, *store_get(s, "cards", "a")), "heart rate");
  EXPECT_EQ(cards_browser_text_key(kBrowseDeck, decks, *store_get(s, "cards", "a")), "bio::cells");
  EXPECT_EQ(cards_answer_part(*store_get(s, "cards", "a")), "Sixty");
  EXPECT_EQ(cards_answer_part(*store_get(s, "cards", "b")), "Vessel");
  EXPECT_EQ(cards_browser_number_key(kBrowseDue, *store_get(s, "cards", "c")), int64_t{1} << 30);
  EXPECT_EQ(cards_browser_number_key(kBrowseDue, *store_get(s, "cards", "b")), (int64_t{1} << 30) - 1);
}

TEST_F(CardBrowserTest, SortDropsCardsThatAreGone) {
  store_remove(s, "cards", "d");
  Ids ids = {"a", "d", "zz", "b"};
  cards_browser_sort(s, ids, kBrowseDue, false);
  EXPECT_EQ(ids, (Ids{"a", "b"}));
}

TEST(CardBrowserSelection, ClickRangeCtrlAndSelectAll) {
  const Ids ids = {"r0", "r1", "r2", "r3", "r4"};
  CardIdSet sel;
  int32_t anchor = -1;
  std::string open;
  // Shift with no earlier click acts like a plain click.
  cards_browser_click(ids, 3, true, false, sel, anchor, open);
  EXPECT_TRUE(sel.empty());
  EXPECT_EQ(open, "r3");
  EXPECT_EQ(anchor, 3);
  // Shift-click upward: both ends included, the anchor stays.
  cards_browser_click(ids, 1, true, false, sel, anchor, open);
  EXPECT_EQ(sel, (CardIdSet{"r1", "r2", "r3"}));
  EXPECT_EQ(anchor, 3);
  // Ctrl toggles and moves the anchor.
  cards_browser_click(ids, 2, false, true, sel, anchor, open);
  EXPECT_EQ(sel, (CardIdSet{"r1", "r3"}));
  EXPECT_EQ(anchor, 2);
  cards_browser_click(ids, 4, false, true, sel, anchor, open);
  EXPECT_EQ(sel, (CardIdSet{"r1", "r3", "r4"}));
  // A plain click clears the selection and opens the card.
  cards_browser_click(ids, 0, false, false, sel, anchor, open);
  EXPECT_TRUE(sel.empty());
  EXPECT_EQ(open, "r0");
  // An anchor past the end of a shorter list: the rows past the end are skipped.
  anchor = 9;
  cards_browser_click(ids, 3, true, false, sel, anchor, open);
  EXPECT_EQ(sel, (CardIdSet{"r3", "r4"}));
  cards_browser_toggle(ids, 4, sel, anchor);
  EXPECT_EQ(sel, (CardIdSet{"r3"}));
  EXPECT_EQ(anchor, 4);
  cards_browser_select_all(ids, sel);
  EXPECT_EQ(sel.size(), 5u);
  cards_browser_keep_listed({"r2", "x"}, sel);
  EXPECT_EQ(sel, (CardIdSet{"r2"}));
}

TEST_F(CardBrowserTest, SuspendUnsuspendsOnlyWhenAllAre) {
  auto suspended = [&](const char* id) { return sched_card_is_suspended(*store_get(s, "cards", id)); };
  // Mixed: all suspended.
  EXPECT_STREQ(cards_browser_bulk_suspend(s, {"a", "c"}), "Suspended");
  EXPECT_TRUE(suspended("a") && suspended("c"));
  // All suspended (a missing card doesn't count): all unsuspended.
  EXPECT_STREQ(cards_browser_bulk_suspend(s, {"a", "c", "gone"}), "Unsuspended");
  EXPECT_FALSE(suspended("a") || suspended("c"));
}

TEST_F(CardBrowserTest, SetDueClampsAndSaysWhen) {
  struct Case {
    int32_t days;
    const char* toast;
    int32_t due;
  };
  const Case cases[] = {{0, "Due today", kToday},       {5, "Due in 5d", kToday + 5}, {45, "Due in 2mo", kToday + 45},
                        {-3, "Due today", kToday},      {9999, "Due in 10.0y", kToday + 3650}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(cards_browser_bulk_set_due(s, {"b", "d"}, c.days, kToday), c.toast);
    for (const char* id : {"b", "d"}) {
      const json& card = *store_get(s, "cards", id);
      EXPECT_EQ(json_get_int(card, "due", 0), c.due);
      EXPECT_EQ(sched_card_state(card), kCardReview);
    }
  }
  EXPECT_EQ(cards_browser_due_days(-1), 0);
  EXPECT_EQ(cards_browser_due_days(4000), 3650);
}

TEST_F(CardBrowserTest, ForgetMakesCardsNew) {
  cards_browser_bulk_forget(s, {"a", "c"}, kToday);
  for (const char* id : {"a", "c"}) {
    const json& card = *store_get(s, "cards", id);
    EXPECT_EQ(sched_card_state(card), kCardNew);
    EXPECT_EQ(json_get_int(card, "reps", -1), 0);
    EXPECT_EQ(json_get_int(card, "due", 0), kToday);
  }
}

TEST_F(CardBrowserTest, TagsGoToEachNoteOnce) {
  EXPECT_EQ(cards_browser_note_ids(s, {"d", "a", "b", "gone"}), (Ids{"n1", "n2"}));
  EXPECT_FALSE(cards_browser_bulk_tags(s, {"a"}, "  , ", true));
  EXPECT_TRUE(cards_browser_bulk_tags(s, {"a", "d"}, "exam renal", true));
  EXPECT_EQ(note_tags(*store_get(s, "cardnotes", "n1")), (Ids{"cardio", "exam", "renal"}));
  EXPECT_EQ(note_tags(*store_get(s, "cardnotes", "n2")), (Ids{"exam", "renal"}));
  EXPECT_TRUE(cards_browser_bulk_tags(s, {"d"}, "EXAM", false));
  EXPECT_EQ(note_tags(*store_get(s, "cardnotes", "n2")), (Ids{"renal"}));
}

// Measures as the table takes them at a text size (16 px at 1.0): texts
// scale with the font, the cell padding and the scrollbar don't.
CardBrowserMeasures measures(float scale, float width, bool panel) {
  CardBrowserMeasures m;
  m.em = 16 * scale;
  m.width = width;
  m.check = m.em + 14;
  m.cell = 21;
  m.edge = 10 - m.cell;
  const float natural[] = {0, 0, 0, 6.3f, 4.4f, 4.5f, 4.0f, 5.8f};
  const float least[] = {0, 0, 0, 4.6f, 2.3f, 2.2f, 1.1f, 4.8f};
  for (int32_t c = kBrowseDue; c < kBrowseColumns; ++c) {
    m.natural[c] = natural[c] * m.em;
    m.least[c] = least[c] * m.em;
  }
  for (bool& shown : m.shown) shown = true;
  m.shown[kBrowseAdded] = false;
  m.panel_open = panel;
  return m;
}

TEST(CardBrowserLayout, TextColumnsKeepTheirShareNumbersGiveWay) {
  using Columns = std::set<int32_t>;
  struct Case {
    const char* name;
    CardBrowserMeasures m;
    float table_width;
    Columns dropped;
    Columns natural;     // numeric columns at their natural width; the other kept ones are shrunk
    float text_at_least; // in em
  };
  auto with = [](CardBrowserMeasures m, auto change) {
    change(m);
    return m;
  };
  // The list area of a 1280 x 820 window: 990 px at text size 1.0, 812 px at 1.6.
  const Case cases[] = {
      {"1.0 wide", measures(1, 990, false), 990, {}, {3, 4, 5, 6}, 30},
      {"1.0 with the card beside", measures(1, 990, true), 613, {5, 6}, {}, 22},
      // Due gives up the room of its longest texts ("99d overdue" ends in "…").
      {"1.6 wide", measures(1.6f, 812, false), 812, {4, 5, 6}, {}, 21.5f},
      {"1.6 with the card beside", measures(1.6f, 812, true), 503, {4, 5, 6}, {}, 9.5f},
      {"0.8 with the card beside", measures(0.8f, 990, true), 613, {}, {}, 22},
      // Added shown: everything fits when each number gives up part of its header.
      {"1.0 wide with Added", with(measures(1, 990, false), [](auto& m) { m.shown[kBrowseAdded] = true; }), 990, {},
       {}, 26},
      // The sorted column stays (the list doesn't reorder under a click);
      // the ones after it in line give way.
      {"1.6 wide sorted by Lapses", with(measures(1.6f, 812, false), [](auto& m) { m.sorted = kBrowseLapses; }), 812,
       {4, 5}, {}, 20},
      // A column the student hid is not counted, nor reported as dropped.
      {"1.0 beside, Interval hidden",
       with(measures(1, 990, true), [](auto& m) { m.shown[kBrowseInterval] = false; }), 613, {6}, {}, 22},
      {"1.6 narrow 340 px", with(measures(1.6f, 300, true), [](auto& m) { m.narrow = true; }), 300, {}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CardBrowserLayout l = cards_browser_layout(c.m);
    EXPECT_EQ(l.table_width, c.table_width);
    const bool narrow = c.m.narrow;
    // The checkbox and the text columns, or narrow: the checkbox, Question and the filler.
    const float base = c.m.check + c.m.edge + (narrow ? 3 * c.m.cell + 1 : 4 * c.m.cell);
    float used = base + l.text_width;
    for (int32_t col = kBrowseDue; col < kBrowseColumns; ++col) {
      const bool kept = col == kBrowseDue || (!narrow && c.m.shown[col] && !l.dropped[col]);
      EXPECT_EQ(l.dropped[col], c.dropped.contains(col)) << "column " << col;
      if (!kept) {
        EXPECT_EQ(l.width[col], 0) << "column " << col;
        continue;
      }
      used += l.width[col] + c.m.cell;
      const float floor = col == kBrowseDue ? 3 * c.m.em : c.m.least[col];
      EXPECT_GE(l.width[col], std::floor(floor)) << "column " << col;
      if (c.natural.contains(col)) EXPECT_EQ(l.width[col], std::floor(c.m.natural[col])) << "column " << col;
      else EXPECT_LT(l.width[col], std::floor(c.m.natural[col])) << "column " << col;
    }
    // The text columns take what the others leave; at least half of it.
    EXPECT_NEAR(used, l.table_width, 1.0f);
    EXPECT_GE(l.text_width, 0.5f * (l.table_width - base));
    EXPECT_GE(l.text_width, c.text_at_least * c.m.em);
  }
}

TEST(CardBrowserLayout, DeckShowsItsPathFittedToTheColumn) {
  // One pixel per byte ("…" is three).
  auto measure = [](std::string_view t) { return static_cast<float>(t.size()); };
  struct Case {
    const char* name;
    float width;
    const char* want;
  };
  const std::string deck = "Biology::Cell biology::Unit 2";
  const Case cases[] = {
      {"Biology::Cell biology::Unit 2", 29, "Biology::Cell biology::Unit 2"},
      {"first and last", 28, "Biology::\xE2\x80\xA6::Unit 2"},
      {"first and last, just", 20, "Biology::\xE2\x80\xA6::Unit 2"},
      {"first part", 19, "Biology::\xE2\x80\xA6"},
      {"first part alone, to be cut", 11, "Biology"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cards_browser_deck_fit(deck, c.width, measure), c.want);
  }
  EXPECT_EQ(cards_browser_deck_fit("Anatomy::Heart", 10, measure), "Anatomy");
  EXPECT_EQ(cards_browser_deck_fit("Anatomy::Heart", 12, measure), "Anatomy::\xE2\x80\xA6");
  EXPECT_EQ(cards_browser_deck_fit("Pharma", 3, measure), "Pharma");
  EXPECT_EQ(cards_browser_deck_fit("", 0, measure), "");
}

}  // namespace
