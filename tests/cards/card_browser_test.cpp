// The card browser's model: sort order by each column, the click selection
// rules and the bulk actions' effect on the Store.
#include "cards/card_browser.h"

#include <gtest/gtest.h>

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

}  // namespace
