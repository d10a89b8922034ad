/*
 * Runs queries through cardsearch_run over small stores built by hand, and compares the matched
 * ids, in order, and the error text with the values written beside each query. The tables on
 * words, decks, states, days and errors share the records of one fixture, so changing a single
 * record there can shift expected lists in several tests. Where a test sets a time zone, it does
 * so before making a clock, because the start of the day depends on it. Other tests call the glob
 * matcher and the tokenizer directly, and the last ones use huge queries and 50,000 cards.
 */
#include "cards/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"
#include "support/test_support.h"

namespace {

using Ids = std::vector<std::string>;

// Takes the fields by value so that the id can be added to them; an "id" already among them is
// overwritten.
void put(Store& s, const char* coll, const std::string& id, json fields) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

Ids ids_of(const CardSearchResult& r) {
  Ids out;
  for (const json* c : r.matches) out.push_back(json_get_string(*c, "id"));
  return out;
}

// A row that leaves out the error still checks it: the default demands an empty message.
struct Case {
  const char* query;
  Ids ids;
  const char* error = "";
};

// Six cards over four decks, four notes and the built-in note types.
class CardSearch : public ::testing::Test {
 protected:
  // Must stay declared before k. Members are initialised in the order of declaration, so the zone
  // is already UTC when clock_at works out the day.
  ScopedTz tz_{"UTC"};
  Store s;
  SchedClock k = clock_at(2024, 5, 20, 15, 0);

  void SetUp() override {
    const int t = k.today;
    const int64_t day_ms = 86400000;
    put(s, "decks", "d1", {{"name", "Pharma"}});
    put(s, "decks", "d2", {{"name", "Pharma::Cardio"}});
    // Shares its first letters with Pharma without being its subdeck: deck:pharma leaves c3 and c4
    // out, deck:pharma* takes them in.
    put(s, "decks", "d3", {{"name", "Pharmacology"}});
    put(s, "decks", "d4", {{"name", "Bio"}});

    // The tag splits the word, so "digoxin" is found only if markup is removed without leaving a
    // space. c1 itself has an empty back, so the match has to come from the note.
    put(s, "cardnotes", "n1",
        {{"type", "nt-basic"}, {"f:Front", "Heart failure"}, {"f:Back", "<b>Digo</b>xin"},
         {"tags", {"cardio::arrhythmia", "Leech"}}});
    put(s, "cardnotes", "n2", {{"type", "nt-basic-reversed"}, {"f:Front", "heart"}, {"f:Back", "failure of pump"}});
    put(s, "cardnotes", "n3",
        {{"type", "nt-cloze"}, {"f:Text", "{{c1::Aspirin}} inhibits {{c2::COX}}"}, {"tags", {"cardio"}}});
    // "dogXhouse" is there for dog_house, where "_" stands for one character. The tag "cardiology"
    // is found by tag:cardio* but not by tag:cardio.
    put(s, "cardnotes", "n4",
        {{"type", "nt-basic"}, {"f:Front", "aspirin"}, {"f:Back", "ASA dogXhouse"},
         {"tags", {"marked", "cardiology"}}});
    // edited: n1 today, n2 yesterday, the others long ago.
    (*store_get(s, "cardnotes", "n1"))["updated_at"] = k.today_start_ms + 1000;
    (*store_get(s, "cardnotes", "n2"))["updated_at"] = k.today_start_ms - 1000;
    (*store_get(s, "cardnotes", "n3"))["updated_at"] = k.today_start_ms - 30 * day_ms;
    (*store_get(s, "cardnotes", "n4"))["updated_at"] = k.today_start_ms - 30 * day_ms;

    put(s, "cards", "c1",
        {{"note_id", "n1"}, {"deck_id", "d1"}, {"ord", 0}, {"front", "Heart failure"}, {"back", ""},
         {"state", 2}, {"due", t - 1}, {"interval", 30}, {"reps", 5}, {"lapses", 1}, {"ease", 2.3},
         {"stab", 40.0}, {"diff", 6.5}, {"last_review", t - 10}, {"first_day", t - 100},
         {"created_at", k.today_start_ms + 1000}});
    // Created one minute before midnight, so added:1 misses this card and added:2 finds it,
    // although it is less than a day old.
    put(s, "cards", "c2",
        {{"note_id", "n2"}, {"deck_id", "d2"}, {"ord", 1}, {"front", "failure of pump"}, {"back", "heart"},
         {"state", 0}, {"due", 0}, {"interval", 0}, {"created_at", k.today_start_ms - 60000}});
    // The ord of a cloze card is compared as it stands, while other cards count from 0: card:2
    // finds c2 with ord 1 and c3 with ord 2. Its due_at passed a second ago, which makes it due.
    put(s, "cards", "c3",
        {{"note_id", "n3"}, {"deck_id", "d3"}, {"ord", 2}, {"front", "Aspirin inhibits [...]"}, {"back", "COX"},
         {"state", 1}, {"due", t}, {"due_at", k.now_ms - 1000}, {"interval", 0}, {"first_day", t},
         {"created_at", k.today_start_ms - 6 * day_ms}});
    // Due today but suspended, so is:due leaves it out. Created seven days before today's start,
    // it is just outside added:7 and inside added:8.
    put(s, "cards", "c4",
        {{"note_id", "n3"}, {"deck_id", "d3"}, {"ord", 1}, {"front", "[...] inhibits COX"}, {"back", "Aspirin"},
         {"state", 2}, {"due", t}, {"interval", 12}, {"suspended", true}, {"first_day", t - 6},
         {"created_at", k.today_start_ms - 7 * day_ms}});
    // Neither its note nor its deck exists. It must still be searchable by its own text, count as
    // untagged and match a negated deck term. State 3 puts it under both is:learn and is:review,
    // and its due_at an hour ahead keeps it out of is:due.
    put(s, "cards", "c5",
        {{"note_id", "gone"}, {"deck_id", "gone"}, {"ord", 0}, {"front", "dog_house"}, {"back", "x"},
         {"state", 3}, {"due", t}, {"due_at", k.now_ms + 3600000}, {"interval", 2}, {"first_day", t - 30},
         {"created_at", k.today_start_ms - 100 * day_ms}});
    // Buried today and due in five days. Its first day is t - 7, one day too early for
    // introduced:7.
    put(s, "cards", "c6",
        {{"note_id", "n4"}, {"deck_id", "d4"}, {"ord", 0}, {"front", "aspirin"}, {"back", "ASA"},
         {"state", 2}, {"due", t + 5}, {"interval", 3}, {"buried", t}, {"first_day", t - 7},
         {"created_at", k.now_ms}});

    // The review log: an answer, a practice answer, manual changes (one with
    // a grade) and an old learning answer.
    put(s, "revlog", "r1", {{"card", "c1"}, {"day", t}, {"grade", 1}, {"kind", 1}, {"state", 2}});
    // Five days back lies inside rated:7, which reaches from t - 6 to t, but outside rated:3.
    put(s, "revlog", "r2", {{"card", "c5"}, {"day", t - 5}, {"grade", 3}, {"kind", 3}, {"state", 2}});
    put(s, "revlog", "r3", {{"card", "c6"}, {"day", t}, {"grade", 0}, {"kind", 4}, {"state", 2}});
    // Has a grade and is two days old, yet rated:3 does not find c2: an entry of kind 4 is not an
    // answer.
    put(s, "revlog", "r4", {{"card", "c2"}, {"day", t - 2}, {"grade", 2}, {"kind", 4}, {"state", 2}});
    // Ten days back is the oldest day rated:11 still covers, so a window one day too short would
    // lose c3.
    put(s, "revlog", "r5", {{"card", "c3"}, {"day", t - 10}, {"grade", 3}, {"kind", 0}, {"state", 2}});
  }

  // Uses EXPECT, so a failing row doesn't hide the rows after it. The query is printed because the
  // failure's line number is the same for each row.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const CardSearchResult r = cardsearch_run(s, c.query, k);
      EXPECT_EQ(ids_of(r), c.ids) << c.query;
      EXPECT_EQ(r.error, c.error) << c.query;
    }
  }
};

// The order is that of the Store, by id. A query that restricts nothing has to give exactly this
// list.
const Ids kAll = {"c1", "c2", "c3", "c4", "c5", "c6"};

TEST_F(CardSearch, WordsPhrasesNegationOrAndGroups) {
  // Terms side by side must both match, and a missing side of "or" matches every card. A phrase
  // must lie within one field: c2 has "heart" and "failure of pump" in separate ones, so "heart
  // failure" in quotes finds c1 alone. A quoted "or" is an ordinary word, and a carriage return
  // doesn't separate words. An unknown field, as in failure:x, matches nothing and gives no
  // message.
  check({
      {"", kAll},
      {" \t\n ", kAll},
      {"\"\"", kAll},
      {"( )", kAll},
      {"heart failure", {"c1", "c2"}},
      {"HEART and Failure", {"c1", "c2"}},
      {"\"heart failure\"", {"c1"}},
      {"-heart", {"c3", "c4", "c5", "c6"}},
      {"--heart", {"c1", "c2"}},
      {"digoxin", {"c1"}},  // the note's HTML field as text
      {"dog*", {"c5", "c6"}},
      {"dog_house", {"c5", "c6"}},
      {"heart or aspirin", {"c1", "c2", "c3", "c4", "c6"}},
      {"pump OR cox or dog", {"c2", "c3", "c4", "c5", "c6"}},
      {"(heart or dog) -failure", {"c5", "c6"}},
      {"-( heart or dog )", {"c3", "c4"}},
      {"-(heart dog)", {"c5", "c6"}, "an extra \")\""},  // "-(heart" is one word
      {"or heart", kAll},
      {"heart or", kAll},
      {"heart \"or\" dog", {}},
      {"heart\rfailure", {}},
      {"heart failure:x", {}},
      {"\"failure:\"", {}},
      {"\"heart failure", {}},
  });
}

TEST_F(CardSearch, DecksNoteTypesCardsAndTags) {
  // A deck name without wildcards includes its subdecks, so deck:pharma finds c2 as well. With a
  // wildcard the pattern has to fit the whole name, so deck:ph_rma finds c1 only. A tag term finds
  // the tags below it too: tag:cardio matches c1 through cardio::arrhythmia. Note type names are
  // compared whole, which keeps "basic (and reversed card)" out of note:basic.
  check({
      {"deck:pharma", {"c1", "c2"}},
      {"deck:PHARMA::cardio", {"c2"}},
      {"deck:\"Pharma::Cardio\"", {"c2"}},
      {"deck:pharma*", {"c1", "c2", "c3", "c4"}},
      {"deck:ph_rma", {"c1"}},
      {"-deck:pharma*", {"c5", "c6"}},
      {"note:basic", {"c1", "c6"}},
      {"note:\"basic (and reversed card)\"", {"c2"}},
      {"note:cloze", {"c3", "c4"}},
      {"note:basic*", {"c1", "c2", "c6"}},
      {"card:1", {"c1", "c4", "c5", "c6"}},
      {"card:2", {"c2", "c3"}},
      {"card:\"card 2\"", {"c2"}},
      {"card:cloze*", {"c3", "c4"}},
      {"tag:cardio", {"c1", "c3", "c4"}},
      {"tag:CARDIO::Arrhythmia", {"c1"}},
      {"tag:cardio*", {"c1", "c3", "c4", "c6"}},
      {"tag:none", {"c2", "c5"}},
      {"tag:leech", {"c1"}},
  });
}

TEST_F(CardSearch, StatesAndProperties) {
  // prop:due counts days from today, so c1 has -1 and c6 has 5; the new card c2 has no such value
  // and fails even due!=0. A missing ease counts as 2.5 on every card, new ones included. A
  // missing difficulty counts as 5, but not for the new card, which matches no memory property.
  check({
      {"is:new", {"c2"}},
      {"is:learn", {"c3", "c5"}},
      {"is:review", {"c1", "c4", "c5", "c6"}},
      {"is:suspended", {"c4"}},
      {"is:buried", {"c6"}},
      {"is:due", {"c1", "c3"}},
      {"IS:Leech", {"c1"}},
      {"is:marked", {"c6"}},
      {"prop:ivl>=30", {"c1"}},
      {"prop:ivl<5", {"c2", "c3", "c5", "c6"}},
      {"prop:due<0", {"c1"}},
      {"prop:due=5", {"c6"}},
      {"prop:due!=0", {"c1", "c6"}},
      {"prop:reps>3", {"c1"}},
      {"prop:lapses==1", {"c1"}},
      {"prop:ease<2.4", {"c1"}},
      {"prop:ease=2.5", {"c2", "c3", "c4", "c5", "c6"}},
      {"prop:s>30", {"c1"}},
      {"prop:stability<2", {"c3"}},  // not the new card
      {"prop:d>6", {"c1"}},
      {"prop:difficulty=5", {"c3", "c4", "c5", "c6"}},
      {"prop:r>0.95", {"c1", "c3", "c6"}},
      {"prop:retrievability<0.95", {"c4", "c5"}},
  });
}

TEST_F(CardSearch, DayWindowsRatingsAndIds) {
  // A window of N days is today and the N - 1 days before it, and 0 or a negative number counts as
  // 1. With added:7 on 20 May the first day is 14 May, when c3 was created. A grade that can't be
  // read, as in rated:11:x, is dropped without a message. Card ids are compared with their case,
  // unlike field contents. A field term compares the whole field, so front:heart finds "heart" but
  // not "Heart failure".
  check({
      {"added:1", {"c1", "c6"}},
      {"added:0", {"c1", "c6"}},
      {"added:-4", {"c1", "c6"}},
      {"added:2", {"c1", "c2", "c6"}},
      {"added:7", {"c1", "c2", "c3", "c6"}},
      {"added:8", {"c1", "c2", "c3", "c4", "c6"}},
      {"edited:1", {"c1"}},
      {"edited:2", {"c1", "c2"}},
      {"introduced:1", {"c3"}},
      {"introduced:7", {"c3", "c4"}},
      {"introduced:8", {"c3", "c4", "c6"}},
      {"rated:1", {"c1"}},
      {"rated:3", {"c1"}},
      {"rated:7", {"c1", "c5"}},
      {"rated:7:1", {"c1"}},
      {"rated:7:3", {"c5"}},
      {"rated:11", {"c1", "c3", "c5"}},
      {"rated:11:x", {"c1", "c3", "c5"}},
      {"rated:1 or rated:7:3", {"c1", "c5"}},  // each term its own window
      {"cid:c4", {"c4"}},
      {"cid:C4", {}},
      {"nid:n3", {"c3", "c4"}},
      {"front:aspirin", {"c6"}},
      {"FRONT:ASPIRIN", {"c6"}},
      {"front:heart", {"c2"}},
      {"back:digoxin", {"c1"}},
      {"text:*aspirin*", {"c3", "c4"}},
      {"nosuchfield:x", {}},
  });
}

TEST_F(CardSearch, ErrorTexts) {
  // An unclosed group ends with the query, and an extra ")" ends the search there: "heart) dog"
  // gives the matches of heart alone. Both parenthesis messages win over a term not understood. A
  // number of days that can't be read falls back to one day, so the query still has matches. With
  // several unknown terms the one tested last is reported.
  check({
      {"(heart", {"c1", "c2"}, "a \"(\" without its \")\""},
      {"dog (heart or aspirin", {"c6"}, "a \"(\" without its \")\""},
      {"heart) dog", {"c1", "c2"}, "an extra \")\""},
      {"heart)", {"c1", "c2"}, "an extra \")\""},
      {"(is:odd", {}, "a \"(\" without its \")\""},
      {"prop:ivl", {}, "didn't understand prop:ivl"},
      {"PROP:IVL", {}, "didn't understand prop:IVL"},
      {"prop:Foo>1", {}, "didn't understand prop:foo"},
      {"is:Odd", {}, "didn't understand is:Odd"},
      {"added:week", {"c1", "c6"}, "didn't understand a number of days"},
      {"added:99999999999", {"c1", "c6"}, "didn't understand a number of days"},
      {"edited:x", {"c1"}, "didn't understand a number of days"},
      {"introduced:x", {"c3"}, "didn't understand a number of days"},
      {"rated:x:1", {"c1"}, "didn't understand a number of days"},
      {"is:odd or prop:ivl", {}, "didn't understand prop:ivl"},
      // No card reaches the term: no message.
      {"cid:none is:odd", {}},
  });
  // The message comes from testing the term on a card, so a Store without cards gives none.
  Store empty;
  EXPECT_EQ(cardsearch_run(empty, "is:odd", k).error, "");
}

TEST_F(CardSearch, DeckTermFindsExactlyThatDeck) {
  // Names made of characters that mean something in a query: quotes, wildcards, backslashes,
  // parentheses, a minus and the word "or". The index becomes the card id, so "a*b" at index 3 is
  // e3; a name inserted in the middle shifts the expected lists below.
  const std::vector<std::string> names = {"Ch \"A\" notes", "Ch \"A\" notes::Sub", "Ch A notes", "a*b", "aXb",
                                          "a*bc",          "a_b",                 "a\\b",       "x\\",  "(x) -y or"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string id = "e" + std::to_string(i);
    put(s, "decks", "deck" + id, {{"name", names[i]}});
    put(s, "cards", id, {{"deck_id", "deck" + id}});
  }
  // In plain characters the result is deck:"a\*b": the quotes hold the name together as one word,
  // and the backslash turns the star into an ordinary character.
  EXPECT_EQ(search_deck_term("a*b"), "deck:\"a\\*b\"");
  EXPECT_EQ(search_deck_term("Ch \"A\" notes"), "deck:\"Ch \\\"A\\\" notes\"");
  struct DeckCase {
    std::string query;
    Ids ids;
  };
  // Escaping doesn't switch off the rule for subdecks, so the first row finds e1 too, but not e2,
  // whose name lacks the quotes. The plain deck:a*b also matches aXb, a_b and a\b. It leaves out
  // a*bc, because the pattern must reach the end of the name.
  for (const DeckCase& c : std::vector<DeckCase>{
           {search_deck_term("Ch \"A\" notes"), {"e0", "e1"}},
           {search_deck_term("ch \"a\" NOTES::sub"), {"e1"}},
           {search_deck_term("a*b"), {"e3"}},
           {search_deck_term("a_b"), {"e6"}},
           {search_deck_term("a\\b"), {"e7"}},
           {search_deck_term("x\\"), {"e8"}},
           {search_deck_term("(x) -y or"), {"e9"}},
           {"-" + search_deck_term("a*b") + " deck:a*", {"e4", "e5", "e6", "e7"}},
           {"deck:a\\*b", {"e3"}},  // typed by hand, unquoted
           {"deck:a*b", {"e3", "e4", "e6", "e7"}},
           {"deck:a*", {"e3", "e4", "e5", "e6", "e7"}},
       }) {
    const CardSearchResult r = cardsearch_run(s, c.query, k);
    EXPECT_EQ(ids_of(r), c.ids) << c.query;
    EXPECT_EQ(r.error, "") << c.query;
  }
}

TEST(CardSearchGlob, Patterns) {
  struct G {
    const char* pattern;
    const char* text;
    bool match;
  };
  // The pattern has to cover the whole text: "ab" fails on "abc", and "a*b*c" fails on "axxbyy"
  // for want of a final c. "*" may stand for nothing, while "_" needs exactly one character, so
  // "a_c" doesn't match "ac".
  for (G g : {G{"a*", "abc", true}, {"*b", "*ab", true}, {"a*", "a*b", true}, {"a_c", "abc", true},
              {"a_c", "ac", false}, {"*", "", true}, {"", "", true}, {"", "x", false}, {"a*b*c", "axxbyyc", true},
              {"a*b*c", "axxbyy", false}, {"ab", "abc", false}}) {
    EXPECT_EQ(cardsearch_glob(g.pattern, g.text), g.match) << g.pattern << " / " << g.text;
  }
}

TEST(CardSearchTokens, QuotesParenthesesAndEscapes) {
  struct T {
    const char* query;
    Ids tokens;
  };
  // A "(" is a token of its own only at the start of a word, so "x(a)" splits into "x(a" and ")",
  // and "-(a" stays whole. Quotes and backslashes are kept in the token for later steps. In
  // deck:"a\\" the second backslash is the escaped one, so the quote after it closes the phrase
  // and c becomes a separate token.
  for (const T& t : std::vector<T>{
           {"a  b\tc\nd", {"a", "b", "c", "d"}},
           {"a\rb", {"a\rb"}},
           {"\"a b\" deck:\"x (y)\"", {"\"a b\"", "deck:\"x (y)\""}},
           {"(a)b", {"(", "a", ")", "b"}},
           {"x(a)", {"x(a", ")"}},
           {"-(a", {"-(a"}},
           {"deck:\"a \\\" b\" c", {"deck:\"a \\\" b\"", "c"}},
           {"deck:\"a\\\\\" c", {"deck:\"a\\\\\"", "c"}},
       }) {
    EXPECT_EQ(cardsearch_tokenize(t.query), t.tokens) << t.query;
  }
}

// Windows of calendar days across the changes to and from summer time.
TEST(CardSearchDst, DayWindowsFollowTheCalendar) {
  // Has to come before the table, whose clocks and creation times are worked out in local time.
  ScopedTz tz("America/New_York");
  struct W {
    SchedClock clock;
    // Written to both the note's updated_at and the card's created_at, so one row type serves
    // edited: and added:. Stepping back by 24 hours would fail here: from midnight on 11 March it
    // lands at 23:00 on 9 March and would let the 23:30 card into added:2. From midnight on 4
    // November it lands at 01:00 on the 3rd and would lose the card of 00:30.
    int64_t created;
    const char* query;
    bool match;
  };
  // 2024-03-10 has 23 hours, 2024-11-03 has 25.
  for (const W& w : std::vector<W>{
           {clock_at(2024, 3, 11, 12, 0), local_ms(2024, 3, 9, 23, 30), "added:2", false},
           {clock_at(2024, 3, 11, 12, 0), local_ms(2024, 3, 9, 23, 30), "added:3", true},
           {clock_at(2024, 3, 11, 12, 0), local_ms(2024, 3, 10, 0, 30), "added:2", true},
           {clock_at(2024, 11, 4, 12, 0), local_ms(2024, 11, 3, 0, 30), "added:2", true},
           {clock_at(2024, 11, 4, 12, 0), local_ms(2024, 11, 2, 23, 30), "added:2", false},
           {clock_at(2024, 11, 4, 12, 0), local_ms(2024, 11, 3, 0, 30), "edited:2", true},
           {clock_at(2024, 11, 4, 12, 0), local_ms(2024, 11, 2, 23, 30), "edited:2", false},
       }) {
    Store s;
    put(s, "cardnotes", "n", {});
    (*store_get(s, "cardnotes", "n"))["updated_at"] = w.created;
    put(s, "cards", "c", {{"note_id", "n"}, {"created_at", w.created}});
    EXPECT_EQ(cardsearch_run(s, w.query, w.clock).matches.size(), w.match ? 1u : 0u)
        << w.query << " created " << w.created;
  }
}

TEST(CardSearchLimits, HugeQueriesDoNotExhaustTheStack) {
  Store s;
  put(s, "cards", "c", {{"front", "a"}});
  const SchedClock k = clock_at(2024, 5, 20, 12, 0);
  // One level of recursion for each parenthesis could overflow the stack at this depth; the query
  // must come back with the usual message instead.
  const CardSearchResult deep = cardsearch_run(s, std::string(200000, '('), k);
  EXPECT_EQ(deep.error, "a \"(\" without its \")\"");
  // An even number of minus signs cancels out, so the card is expected. With an odd count the
  // right answer would be no match.
  EXPECT_EQ(cardsearch_run(s, std::string(200000, '-') + "a", k).matches.size(), 1u);
  std::string ors = "x";
  // The card has no x, so the 100,001 alternatives before the last one fail and the match depends
  // on reaching the end of the chain.
  for (int i = 0; i < 100000; ++i) ors += " or x";
  EXPECT_EQ(cardsearch_run(s, ors + " or a", k).matches.size(), 1u);
}

// A compound search over 50,000 cards; the limit only catches a large
// slowdown (the benchmark measures the real figure). Large collections are
// tested in parts side by side: the parts keep the card order and the last
// term not understood.
TEST(CardSearchLarge, FiftyThousandCards) {
  Store s;
  const SchedClock k = clock_at(2024, 5, 20, 12, 0);
  for (int d = 0; d < 20; ++d) {
    put(s, "decks", "d" + std::to_string(d), {{"name", "Course::Unit " + std::to_string(d)}});
  }
  const int kCards = 50000;
  // Repeats the query below in plain arithmetic: the cardio tag, not suspended, an interval of at
  // least 3, and no "answer 7". That phrase also matches the start of a longer number, so 70 and
  // 7123 are left out but 17 stays. The deck and heart terms hold for each card and need no
  // condition. A change to the query or to the records must be made here too.
  auto wanted = [](int i) { return i % 3 != 0 && i % 17 != 0 && i % 60 >= 3 && std::to_string(i).rfind('7', 0) != 0; };
  size_t expected = 0;
  for (int i = 0; i < kCards; ++i) {
    const std::string n = std::to_string(i);
    put(s, "cardnotes", "n" + n,
        {{"type", "nt-basic"}, {"f:Front", "question " + n + " about the heart"}, {"f:Back", "<b>answer</b> " + n},
         {"tags", {i % 3 ? "cardio::valves" : "renal"}}});
    put(s, "cards", "c" + n,
        {{"note_id", "n" + n}, {"deck_id", "d" + std::to_string(i % 20)}, {"ord", 0},
         {"front", "question " + n + " about the heart"}, {"back", "answer " + n}, {"state", 2 + i % 2},
         {"due", k.today + i % 30 - 10}, {"interval", i % 60}, {"suspended", i % 17 == 0}});
    expected += wanted(i);
  }
  // The best of three runs, so a busy test machine doesn't decide the outcome.
  CardSearchResult r;
  long long ms = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    r = cardsearch_run(s, "deck:course* tag:cardio -is:suspended (heart or lung) prop:ivl>=3 -\"answer 7\"", k);
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ms = run == 0 ? took : std::min(ms, took);
  }
  // kTimeScale stretches the limit of 500 milliseconds.
  EXPECT_LT(ms, 500 * kTimeScale);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.matches.size(), expected);
  Ids ids = ids_of(r);
  // The order is by id as text, where c10 comes before c2. This is also why c9999, not c49999, is
  // the last card in the checks below.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (const std::string& id : ids) ASSERT_TRUE(wanted(std::stoi(id.substr(1)))) << id;

  // Only the first or only the last card reaches the term not understood.
  EXPECT_EQ(cardsearch_run(s, "cid:c0 is:Odd", k).error, "didn't understand is:Odd");
  EXPECT_EQ(cardsearch_run(s, "cid:c9999 prop:x>1", k).error, "didn't understand prop:x");
  // Each card fails at a different term, the first at is:odd and the last at prop:x. The message
  // of the later card must win, however the cards were divided among the parts.
  EXPECT_EQ(cardsearch_run(s, "(cid:c0 is:odd) or (cid:c9999 prop:x>1)", k).error, "didn't understand prop:x");
  EXPECT_EQ(cardsearch_run(s, "is:odd or prop:ivl", k).error, "didn't understand prop:ivl");
}

}  // namespace
