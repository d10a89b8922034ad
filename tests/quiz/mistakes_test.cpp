/*
 * Checks that a question answered wrongly can be turned into a card note, and that the note lands
 * in the right deck with the right texts. Each test fills a Store with banks, questions and
 * sometimes cases or decks, calls quiz_mistakes_to_cards, and then reads the note and its card
 * back from the same store through the small helpers. The returned note id links the steps, and an
 * empty id means nothing was made. Records that must count as deleted are first put and then
 * removed, which differs from an id that was never there.
 */
#include "quiz/mistakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/notes/cardgen.h"
#include "support/store_fixture.h"

namespace {

constexpr int kDay = 20000;

// The deck name of the note's one card.
std::string deck_of(Store& s, const std::string& note_id) {
  const std::vector<json*> cards = note_cards(s, note_id);
  // Problems come back as marker texts instead of failing here, so the caller's EXPECT_EQ shows
  // what was found next to the deck it wanted. The check also guards the access to cards[0] below.
  if (cards.size() != 1) return "<" + std::to_string(cards.size()) + " cards>";
  const json* deck = store_get(s, "decks", json_get_string(*cards[0], "deck_id"));
  return deck ? json_get_string(*deck, "name") : "<no deck>";
}

std::string field(Store& s, const std::string& note_id, const char* name) {
  const json* note = store_get(s, "cardnotes", note_id);
  // Note fields live in the record under the key "f:" plus the field name, so "Front" is read from
  // "f:Front".
  return note ? json_get_string(*note, std::string("f:") + name) : "<no note>";
}

}  // namespace

TEST(QuizMistakes, OneNotePerQuestionInTheBanksDeck) {
  Store s;
  put(s, "banks", "b1", {{"name", "Medicine::Cardio"}});
  put(s, "questions", "q1",
      {{"bank_id", "b1"}, {"type", "mcq"}, {"stem", "What is 2+2?"}, {"options", {"3", "4", "5"}}, {"answer", 1},
       {"explanation", "Count."}, {"tags", {"cardio"}}});

  const std::string id = quiz_mistakes_to_cards(s, "q1", kDay, "");
  // Has to stop the test on failure, because the next line dereferences the looked-up note without
  // a null check.
  ASSERT_FALSE(id.empty());
  const json& note = *store_get(s, "cardnotes", id);
  EXPECT_EQ(json_get_string(note, "type"), "nt-basic");
  EXPECT_EQ(json_get_string(note, "source"), "question:q1");
  // The question's own tags come first, and the tag that marks the note as a quiz mistake is added
  // after them.
  EXPECT_EQ(json_get_string_list(note, "tags"), (std::vector<std::string>{"cardio", "quiz-mistake"}));
  EXPECT_EQ(field(s, id, "Front"), "What is 2+2?\nA) 3\nB) 4\nC) 5");
  // The back holds the right option as the answer text writes it, then a blank line and the
  // explanation.
  EXPECT_EQ(field(s, id, "Back"), "B) 4\n\nCount.");
  // The bank's name is hung whole below the common parent, so its "::" levels carry on as deck
  // levels.
  EXPECT_EQ(deck_of(s, id), "Quiz mistakes::Medicine::Cardio");
  // The fallback of -1 makes a card without a due day fail instead of passing for day 0.
  EXPECT_EQ(json_get_int(*note_cards(s, id)[0], "due", -1), kDay);

  const int64_t generation = s.generation;
  // The second call passes a later day on purpose. It returns the existing note and the store's
  // generation stays the same, so repeating the call neither adds a note nor moves the card to the
  // new day.
  EXPECT_EQ(quiz_mistakes_to_cards(s, "q1", kDay + 1, ""), id);
  EXPECT_EQ(s.generation, generation);
  EXPECT_EQ(store_count(s, "cardnotes"), 1);
}

TEST(QuizMistakes, DeckChoice) {
  struct Case {
    const char* what;
    json bank;  // null: the bank is deleted
    const char* deck_id;
    const char* deck;
  };
  // A given deck is used only while it exists; a removed or unknown one falls back to the deck
  // named after the bank. A bank without a name gives the bare parent deck, and a deleted bank
  // gives "Questions" below it.
  const Case cases[] = {
      {"bank gone", nullptr, "", "Quiz mistakes::Questions"},
      {"bank without a name", json::object(), "", "Quiz mistakes"},
      {"given deck", {{"name", "Bio"}}, "d1", "Mine"},
      {"dead deck given", {{"name", "Bio"}}, "d0", "Quiz mistakes::Bio"},
      {"unknown deck given", {{"name", "Bio"}}, "nope", "Quiz mistakes::Bio"},
  };
  for (const Case& c : cases) {
    // A new store for each row keeps decks made by one case from being found by the next.
    Store s;
    put(s, "decks", "d1", {{"name", "Mine"}});
    put(s, "decks", "d0", {{"name", "Dead"}});
    store_remove(s, "decks", "d0");
    // The null row still stores a normal bank first, so that the removal on the next line leaves a
    // deleted record rather than no record.
    put(s, "banks", "b1", c.bank.is_null() ? json{{"name", "Bio"}} : c.bank);
    if (c.bank.is_null()) store_remove(s, "banks", "b1");
    put(s, "questions", "q1", {{"bank_id", "b1"}, {"type", "tf"}, {"stem", "Cells divide."},
                               {"options", {"True", "False"}}, {"answer", 0}});
    const std::string id = quiz_mistakes_to_cards(s, "q1", kDay, c.deck_id);
    EXPECT_EQ(deck_of(s, id), c.deck) << c.what;
    // The question has options, yet for true/false the front is the stem alone.
    EXPECT_EQ(field(s, id, "Front"), "Cells divide.") << c.what;
  }
}

TEST(QuizMistakes, FrontTextsByKind) {
  Store s;
  put(s, "banks", "b1", {{"name", "Bio"}});
  put(s, "cases", "c1", {{"bank_id", "b1"}, {"text", "A man of 60 with chest pain."}});
  put(s, "cases", "c0", {{"bank_id", "b1"}, {"text", "Gone."}});
  store_remove(s, "cases", "c0");
  struct Case {
    const char* what;
    json question;
    const char* front;
  };
  // The front must not give the answer away: a match question lists only the left sides, and a
  // numeric one leaves out the unit. A removed case adds nothing, not even the blank line. The
  // pairs are spelled with json::array because a braced list of two-element lists starting with
  // strings would become a JSON object, not an array of pairs.
  const Case cases[] = {
      {"case first", {{"type", "short"}, {"stem", "Diagnosis?"}, {"model", "MI"}, {"case_id", "c1"}},
       "A man of 60 with chest pain.\n\nDiagnosis?"},
      {"dead case", {{"type", "short"}, {"stem", "Diagnosis?"}, {"model", "MI"}, {"case_id", "c0"}}, "Diagnosis?"},
      {"multi", {{"type", "multi"}, {"stem", "Pick"}, {"options", {"x", "y"}}, {"answers", {0}}}, "Pick\nA) x\nB) y"},
      {"emq",
       {{"type", "emq"}, {"theme", "Chest pain"}, {"stem", "Choose"}, {"options", {"Angina", "MI"}},
        {"stems", {{{"text", "On effort"}, {"answer", 0}}, {{"text", "At rest"}, {"answer", 1}}}}},
       "Chest pain\nChoose\nA) Angina\nB) MI\n1. On effort\n2. At rest"},
      {"match",
       {{"type", "match"},
        {"stem", "Pair"},
        {"pairs", json::array({json::array({"Na", "sodium"}), json::array({"K", "potassium"})})}},
       "Pair\n- Na\n- K"},
      {"order", {{"type", "order"}, {"stem", "Order"}, {"items", {"G1", "S", "G2"}}}, "Order\n- G1\n- S\n- G2"},
      {"numeric", {{"type", "numeric"}, {"stem", "g?"}, {"value", 9.81}, {"unit", "m/s2"}}, "g?"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The rows share one store and a question keeps its one note, so each row needs its own id;
    // reusing one would return the first row's note.
    const std::string qid = "q" + std::to_string(n++);
    json q = c.question;
    // The rows are const, so the bank is added to a copy.
    q["bank_id"] = "b1";
    put(s, "questions", qid, q);
    const std::string id = quiz_mistakes_to_cards(s, qid, kDay, "");
    EXPECT_EQ(field(s, id, "Front"), c.front) << c.what;
  }
}

TEST(QuizMistakes, MissingQuestionMakesNothing) {
  Store s;
  put(s, "banks", "b1", {{"name", "Bio"}});
  put(s, "questions", "q1", {{"bank_id", "b1"}, {"stem", "Gone"}});
  store_remove(s, "questions", "q1");
  EXPECT_EQ(quiz_mistakes_to_cards(s, "q1", kDay, ""), "");
  EXPECT_EQ(quiz_mistakes_to_cards(s, "nope", kDay, ""), "");
  EXPECT_EQ(store_count(s, "cardnotes"), 0);
  // No deck may be left behind either, so a missing question has to be noticed before a deck is
  // created.
  EXPECT_EQ(store_count(s, "decks"), 0);
}
