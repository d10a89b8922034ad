// Questions made from flashcards without the AI.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/material/questions.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"

namespace {

// Builds a small store of notes and turns their cards into questions without any AI. The helpers
// add a note and append the ids of its cards to the list, and make() hands that list to
// aigen_questions_from_cards with a fixed seed. The tests then check which cards become questions,
// of what type, and that each right answer still belongs to its own card.
struct Deck {
  Store s;
  std::vector<std::string> cards;

  std::string add(const std::string& type, const FieldMap& fields, const std::vector<std::string>& tags = {}) {
    const std::string note = json_get_string(note_add(s, "d1", type, fields, tags, 100, json::object()), "id");
    // Lists every card of the note, so a reversed note adds two ids.
    for (const json* card : note_cards(s, note)) cards.push_back(json_get_string(*card, "id"));
    return note;
  }
  void basic(const std::string& front, const std::string& back, const std::vector<std::string>& tags = {}) {
    add("nt-basic", {{"Front", front}, {"Back", back}}, tags);
  }
  // The field's name is read from the note type instead of being written here, so the text lands
  // in the first field whatever it is called.
  void cloze(const std::string& text) { add("nt-cloze", {{notetype_by_id(s, "nt-cloze").fields[0], text}}); }
};

// A count of 0 sets no limit, and an empty list of kinds gives "mcq" questions. The seed is fixed
// so that runs can be compared.
std::vector<Question> make(Deck& d, std::vector<std::string> kinds, int32_t count = 0, uint32_t seed = 7) {
  return aigen_questions_from_cards(d.s, d.cards, count, kinds, seed);
}

TEST(CardQuestions, SingleBestAnswer) {
  Deck d;
  d.basic("Capital of France?", "Paris");
  d.basic("Capital of Italy?", "Rome");
  const std::vector<Question> two = make(d, {});
  EXPECT_TRUE(two.empty());  // one distractor only
  d.basic("Capital of Spain?", "Madrid", {"geo", "leech"});
  const std::vector<Question> three = make(d, {});
  ASSERT_EQ(three.size(), 3u);
  for (const Question& q : three) {
    EXPECT_EQ(q.type, "mcq");
    ASSERT_EQ(q.options.size(), 3u);
    ASSERT_GE(q.answer, 0);
    ASSERT_LT(q.answer, 3);
    // The options are shuffled, so this checks that the answer's index moved with them: it must
    // still point at the card's own back.
    EXPECT_EQ(q.explanation, q.stem + ": " + q.options[static_cast<size_t>(q.answer)]);
    EXPECT_TRUE(q.id.empty() && q.bank_id.empty());
    EXPECT_EQ(question_validate(q), "");
    // The "leech" tag says something about the card's study history, not its subject, so it isn't
    // passed on.
    if (q.stem == "Capital of Spain?") EXPECT_EQ(q.tags, std::vector<std::string>{"geo"});
  }
  // The same seed, the same questions.
  const std::vector<Question> again = make(d, {});
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again[i].stem, three[i].stem);
    EXPECT_EQ(again[i].options, three[i].options);
    EXPECT_EQ(again[i].answer, three[i].answer);
  }
}

TEST(CardQuestions, CaseOnlyAnswersAreNoDistractors) {
  Deck d;
  d.basic("Capital of France?", "Paris");
  d.basic("City of lights?", "PARIS");
  d.basic("Capital of Italy?", "Rome");
  for (const Question& q : make(d, {"mcq"})) {
    // Paris and PARIS can't be wrong options of each other, so only Rome's question has two.
    EXPECT_EQ(q.stem, "Capital of Italy?");
    // Wrong options are compared with the right answer but not with each other, so Rome's question
    // holds both spellings.
    EXPECT_EQ(q.options.size(), 3u);
  }
}

TEST(CardQuestions, TrueFalseShortAndKindsByPosition) {
  Deck d;
  for (int i = 0; i < 20; ++i) d.basic("Front " + std::to_string(i), "Back " + std::to_string(i));
  const std::vector<Question> tf = make(d, {"tf"});
  ASSERT_EQ(tf.size(), 20u);
  int falses = 0;
  for (const Question& q : tf) {
    EXPECT_EQ(q.type, "tf");
    EXPECT_EQ(q.options, (std::vector<std::string>{"True", "False"}));
    const std::string front = q.stem.substr(0, q.stem.find("  \xE2\x80\x94  "));
    // The separator is 7 bytes long: two spaces, a dash of three bytes in UTF-8, and two more
    // spaces.
    const std::string shown = q.stem.substr(front.size() + 7);
    const std::string own = "Back " + front.substr(6);
    EXPECT_EQ(q.explanation, front + ": " + own);
    EXPECT_EQ(q.answer, shown == own ? 0 : 1);
    // The answer is 0 for True and 1 for False, so the sum counts the false statements.
    falses += q.answer;
  }
  EXPECT_GT(falses, 0);
  EXPECT_LT(falses, 20);

  const std::vector<Question> mixed = make(d, {"mcq", "short"}, 5);
  ASSERT_EQ(mixed.size(), 5u);
  // Kinds take turns by position in the result: 0, 2 and 4 are "mcq", 1 and 3 are "short".
  for (size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(mixed[i].type, i % 2 ? "short" : "mcq");
  const Question& s = mixed[1];
  EXPECT_EQ(s.model, "Back " + s.stem.substr(6));
  // A basic note has no gap to fill, so asking for "fill" gives "short" instead.
  EXPECT_EQ(make(d, {"fill"}, 0)[0].type, "short");
}

// Cloze notes give "fill" questions even when "mcq" is asked for. Markup and the hint "a city" are
// dropped, text without a gap gives nothing, and a note with two gaps makes one question with both
// blank.
TEST(CardQuestions, Cloze) {
  Deck d;
  d.cloze("The capital of <b>France</b> is {{c1::Paris::a city}}.");
  d.cloze("No gap here.");
  d.cloze("{{c1::Na}} and {{c2::K}} pumps");
  std::vector<Question> qs = make(d, {"mcq"});
  ASSERT_EQ(qs.size(), 2u);
  // Sorted because the order depends on the seed. "T" comes before "_" in ASCII, so the France
  // question is first.
  std::sort(qs.begin(), qs.end(), [](const Question& a, const Question& b) { return a.stem < b.stem; });
  EXPECT_EQ(qs[0].type, "fill");
  EXPECT_EQ(qs[0].stem, "The capital of France is ___.");
  EXPECT_EQ(qs[0].blanks, (std::vector<std::vector<std::string>>{{"Paris"}}));
  EXPECT_EQ(qs[1].stem, "___ and ___ pumps");
  EXPECT_EQ(qs[1].blanks, (std::vector<std::vector<std::string>>{{"Na"}, {"K"}}));
}

TEST(CardQuestions, SkippedCards) {
  Deck d;
  d.add("nt-basic-reversed", {{"Front", "Heart"}, {"Back", "Pumps blood"}});
  d.basic("Too long", std::string(201, 'x'));
  d.basic("Empty back", "");
  d.cards.push_back("missing");
  ASSERT_EQ(d.cards.size(), 5u);  // two cards of the reversed note
  // "short" needs no wrong options, so the one usable note is enough. The 201-character back, the
  // empty back and the unknown id are passed over without an error.
  const std::vector<Question> qs = make(d, {"short"});
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].stem, "Heart");  // the first card listed of the note
  EXPECT_EQ(qs[0].model, "Pumps blood");
}

// A long list is read in parts at once; the result is the same as ever.
TEST(CardQuestions, LongList) {
  Deck d;
  // Backs repeat after 300 notes, so each is shared by four. Front 905, for one, must come out
  // with "Back 5".
  for (int i = 0; i < 1200; ++i) d.basic("Front " + std::to_string(i), "Back " + std::to_string(i % 300));
  const std::vector<Question> a = make(d, {"mcq", "short"});
  const std::vector<Question> b = make(d, {"mcq", "short"});
  ASSERT_EQ(a.size(), 1200u);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].stem, b[i].stem);
    ASSERT_EQ(a[i].options, b[i].options);
    const std::string back = "Back " + std::to_string(std::stoi(a[i].stem.substr(6)) % 300);
    // Odd positions are "short" and hold the answer in the model text; even ones are "mcq" and
    // hold it in the chosen option.
    ASSERT_EQ(i % 2 ? a[i].model : a[i].options[static_cast<size_t>(a[i].answer)], back);
  }
}

}  // namespace
