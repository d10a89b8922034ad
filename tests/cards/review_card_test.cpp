/*
 * Checks the texts and figures shown around a card under review: its status label, the position in
 * the session, the answer time and the closing line. It also checks which part of the back is
 * shown and how a card is loaded through its note. Most tests pass plain values to one function;
 * the last fills a Store and reads cards back from it.
 */
#include "cards/review_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/card_labels.h"
#include "cards/notes/notetypes.h"

namespace {

TEST(CardLabels, StatusOfACard) {
  // Day numbers are plain integers, so a fixed today keeps the labels independent of the real
  // date.
  const int32_t today = 20000;
  struct Case {
    const char* name;
    json card;
    std::string status;
  };
  // Suspended comes before buried, and buried before the state. The buried field holds a day, so
  // it counts on that day alone. States 1 and 3 share a label, and 45 days read as "2mo".
  const std::vector<Case> cases = {
      {"suspended wins", {{"suspended", true}, {"buried", today}, {"state", 2}, {"due", today}}, "suspended"},
      {"buried today", {{"buried", today}, {"state", 2}, {"due", today}}, "buried"},
      {"buried yesterday is over", {{"buried", today - 1}, {"state", 2}, {"due", today}}, "due today"},
      {"new", {{"state", 0}}, "new"},
      {"learning", {{"state", 1}}, "learning"},
      {"relearning", {{"state", 3}}, "learning"},
      {"one day past due", {{"state", 2}, {"due", today - 1}}, "1d overdue"},
      {"due later", {{"state", 2}, {"due", today + 45}}, "in 2mo"},
  };
  for (const Case& c : cases) EXPECT_EQ(cards_card_status(c.card, today), c.status) << c.name;
}

TEST(CardLabels, NamesAndPlainLines) {
  EXPECT_STREQ(cards_state_name(3), "relearning");
  // A number outside the known states falls back to "review".
  EXPECT_STREQ(cards_state_name(7), "review");
  // The marks vanish, while the tab, \r and \n each become one space, so the line end leaves two.
  // The outer spaces stay.
  EXPECT_EQ(cards_plain_line(" \x02" "a\tb\x03\r\nc "), " a b  c ");
  EXPECT_EQ(cards_join_words({"", "a", "b"}), "a b");
  EXPECT_EQ(cards_join_words({}), "");
}

TEST(ReviewPage, PositionAnswerTimeAndEndText) {
  // 3 answered, 2 new + 1 learning + 4 due left: "4 of 10".
  ReviewPosition p = cards_review_position(3, DueCounts{2, 1, 4});
  EXPECT_EQ(p.shown, 4);
  EXPECT_EQ(p.total, 10);
  p = cards_review_position(0, DueCounts{1, 0, 0});
  EXPECT_EQ(p.shown, 1);
  EXPECT_EQ(p.total, 1);
  p = cards_review_position(5, DueCounts{});  // all answered: never past the total
  EXPECT_EQ(p.shown, 5);
  EXPECT_EQ(p.total, 5);

  EXPECT_EQ(cards_review_answer_ms(10'000, 4'000), 6'000);
  // 96 seconds are cut to the limit of 60, so a card left open does not distort the answer time.
  EXPECT_EQ(cards_review_answer_ms(100'000, 4'000), 60'000);
  EXPECT_EQ(cards_review_answer_ms(1'000, 4'000), 0);  // the clock went back

  const int64_t start = 1'700'000'000'000;
  // 40 seconds count as one minute and 20 as none, which the text words as "under a minute".
  EXPECT_EQ(cards_session_studied_text(1, cards_session_minutes(start + 40'000, start)),
            "You studied 1 card in 1 minute.");
  EXPECT_EQ(cards_session_studied_text(2, cards_session_minutes(start + 20'000, start)),
            "You studied 2 cards in under a minute.");
  EXPECT_EQ(cards_session_minutes(start - 5'000, start), 0);
}

TEST(ReviewPage, ShownAnswer) {
  struct Case {
    const char* question;
    const char* back;
    const char* type_answer;
    const char* shown;
  };
  // The marks are ignored when the back is compared with the typed answer, so the marked "Paris"
  // leaves nothing to show.
  const std::vector<Case> cases = {
      {"Q", "A", "", "A"},
      {"Q", "Q\n\n---\n A \n", "", "A"},           // the question repeated, then the rule
      {"Q", "Question\nA", "", "Question\nA"},      // a word that starts like the question stays whole
      {"Q", "\x02Paris\x03", "Paris", ""},          // only the expected typed answer
      {"Q", "Paris, the capital", "Paris", "Paris, the capital"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cards_review_shown_answer(c.question, c.back, c.type_answer), c.shown) << c.back;
}

TEST(ReviewPage, LoadsACardThroughItsNote) {
  Store s;
  // The note names its type by id, so the built-in types must be in the store before the card is
  // loaded.
  notetype_ensure_builtins(s);
  json note = {{"id", "n1"}, {"type", "nt-basic-typein"}, {"f:Front", "Capital of France?"}, {"f:Back", "Paris"}};
  store_put(s, "cardnotes", note);
  json typed = {{"id", "c1"}, {"note_id", "n1"}, {"deck_id", "d1"}, {"ord", 0}, {"state", 2}};
  store_put(s, "cards", typed);
  json loose = {{"id", "c2"}, {"note_id", "gone"}, {"deck_id", "d1"}, {"front", "F"}, {"back", "B"}};
  store_put(s, "cards", loose);

  ReviewCard r;
  ASSERT_TRUE(cards_review_card_load(s, "c1", r));
  EXPECT_TRUE(r.has_note);
  // 18 is the length of "Capital of France?"; what follows it in the question is left unchecked.
  EXPECT_EQ(r.question.substr(0, 18), "Capital of France?");
  EXPECT_EQ(r.type_answer, "Paris");
  EXPECT_EQ(r.answer, "");  // the expected answer shows on its own line
  EXPECT_EQ(r.state, 2);

  // r is used again on purpose: has_note and state must be reset from the first card's true and 2.
  ASSERT_TRUE(cards_review_card_load(s, "c2", r));  // its note is missing: its own texts
  EXPECT_FALSE(r.has_note);
  EXPECT_EQ(r.note_id, "gone");
  EXPECT_EQ(r.question, "F");
  EXPECT_EQ(r.answer, "B");
  EXPECT_EQ(r.state, 0);

  EXPECT_FALSE(cards_review_card_load(s, "c3", r));
}

}  // namespace
