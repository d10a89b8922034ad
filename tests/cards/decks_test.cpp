/*
 * Checks deck naming, lookup, ordering, renaming, subject matching and card moves against small
 * in-memory stores. Most tests fill a Store with hand-picked ids, call one deck function and
 * compare names or ids with a written-out result. A deck's place in the tree lives only in its
 * name, split at "::", so spelling, spaces and letter case matter throughout. Tests that look at
 * s.dirty empty it after the set-up, so that what remains comes from the call under test.
 */
#include "cards/decks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// The id is written into the record last, so it replaces any "id" among the fields. The fields are
// taken by value, which leaves the caller's object unchanged.
void put(Store& s, const std::string& coll, const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

// A deck that can't be found gives a text no test uses as a name, so the comparison fails readably
// instead of following a null pointer.
std::string name_of(Store& s, const std::string& id) {
  const json* d = store_get(s, "decks", id);
  return d ? json_get_string(*d, "name") : "<missing>";
}

// Follows the order of the given ids, so a test can tell which deck got which name; all_names
// shows the order of deck_list instead.
std::vector<std::string> names_of(Store& s, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) out.push_back(name_of(s, id));
  return out;
}

std::vector<std::string> all_names(Store& s) {
  std::vector<std::string> out;
  for (const json* d : deck_list(s)) out.push_back(json_get_string(*d, "name"));
  return out;
}

// Each rename (deck id, new name) of a fresh store is refused and leaves the
// store as it was, nothing marked to be sent.
void expect_refused(Store (*make)(), std::initializer_list<std::pair<const char*, const char*>> renames) {
  for (const auto& [id, to] : renames) {
    // A new store for each pair, so one rename that wrongly succeeds can't affect the next.
    Store s = make();
    const auto before = s.collections;
    EXPECT_FALSE(deck_rename(s, id, to)) << id << " -> " << to;
    EXPECT_EQ(s.collections, before) << id << " -> " << to;
    EXPECT_TRUE(s.dirty.empty()) << id << " -> " << to;
  }
}

}  // namespace

TEST(Decks, NormalisingNames) {
  struct Case {
    const char* given;
    const char* normalised;
  };
  // Parts are trimmed and empty ones dropped. Splitting "a:::b" at its first "::" leaves "a" and
  // ":b", which join to the same text again, while "a::::b" has an empty middle part that
  // disappears. A single colon separates nothing.
  for (Case c : {Case{" Bio ::  :: Cells ", "Bio::Cells"}, {"::", ""}, {"", ""}, {"a:::b", "a:::b"},
                 {"\tA\r\n::\vB\f", "A::B"}, {"Year 1 : Bio", "Year 1 : Bio"}, {"::x::", "x"},
                 {"a::::b", "a::b"}}) {
    EXPECT_EQ(deck_normalize_name(c.given), c.normalised) << c.given;
  }
}

TEST(Decks, CreatingMakesMissingParentsAndNeverReuses) {
  Store s;
  json& c = deck_create(s, " A :: B::C ", "about C");
  EXPECT_EQ(json_get_string(c, "name"), "A::B::C");
  EXPECT_EQ(json_get_string(c, "description"), "about C");
  EXPECT_FALSE(c.contains("preset_id"));
  EXPECT_FALSE(c.contains("subject_id"));
  EXPECT_EQ(all_names(s), (std::vector<std::string>{"A", "A::B", "A::B::C"}));

  // "A::B" exists, yet a second deck is made: only the parent "A" is reused, whatever its case.
  // The blank name becomes "Deck", so three decks grow to five.
  deck_create(s, "a::b", "");
  deck_create(s, "  ", "");
  EXPECT_EQ(all_names(s).size(), 5u);
  EXPECT_EQ(store_count(s, "decks", [](const json& d) { return json_get_string(d, "name") == "Deck"; }), 1);
}

TEST(Decks, FindOrCreateComparesNormalisedIgnoringCase) {
  Store s;
  put(s, "decks", "d2", {{"name", "Bio"}});
  put(s, "decks", "d1", {{"name", " bio "}});
  put(s, "decks", "d3", {{"name", "Bio::Cells"}});
  put(s, "decks", "d0", {{"name", "Old"}});
  store_remove(s, "decks", "d0");

  EXPECT_EQ(deck_find_or_create(s, "BIO"), "d1");  // the smaller id of two equal names
  EXPECT_EQ(deck_find_or_create(s, " Bio :: Cells "), "d3");
  // A name with no parts left means "Default", created on the first call and found again on the
  // second.
  const std::string def = deck_find_or_create(s, " :: ");
  EXPECT_EQ(name_of(s, def), "Default");
  EXPECT_EQ(deck_find_or_create(s, ""), def);
  // A deleted deck is no match, so "Old" gets a new deck with another id.
  const std::string old = deck_find_or_create(s, "Old");
  EXPECT_NE(old, "d0");

  const std::string deep = deck_find_or_create(s, "Chem::Organic::Rings");
  EXPECT_EQ(name_of(s, deep), "Chem::Organic::Rings");
  EXPECT_EQ(all_names(s), (std::vector<std::string>{" bio ", "Bio", "Bio::Cells", "Chem", "Chem::Organic",
                                                    "Chem::Organic::Rings", "Default", "Old"}));
}

TEST(Decks, SubDecksChildrenAndOrder) {
  Store s;
  const char* decks[][2] = {{"a", "Bio-x"}, {"b", "Bio 2"}, {"c", "bio::Cells"}, {"d", "Bio"},
                            {"e", "Bio::Cells::Membranes"}, {"f", "Biology"}, {"g", "Bio :: Genes"}, {"h", "Gone::X"}};
  for (auto& d : decks) put(s, "decks", d[0], {{"name", d[1]}});
  put(s, "decks", "i", {{"name", "Bio::Dead"}});
  store_remove(s, "decks", "i");

  // Names sort part by part, ignoring case. Plain text order would put "Bio 2" and "Bio-x" before
  // "Bio::Cells", as space and hyphen come before the colon, and so split Bio from its sub-decks.
  EXPECT_EQ(all_names(s), (std::vector<std::string>{"Bio", "bio::Cells", "Bio::Cells::Membranes", "Bio :: Genes",
                                                    "Bio 2", "Bio-x", "Biology", "Gone::X"}));
  // The deck itself comes first, then its whole subtree in list order. "Biology" merely starts
  // with the same letters and stays out.
  EXPECT_EQ(deck_with_subdecks(s, "d"), (std::vector<std::string>{"d", "c", "e", "g"}));
  EXPECT_EQ(deck_with_subdecks(s, "c"), (std::vector<std::string>{"c", "e"}));
  EXPECT_EQ(deck_with_subdecks(s, "e"), (std::vector<std::string>{"e"}));
  // Direct children only: e lies two levels down, below c.
  EXPECT_EQ(deck_children(s, "d"), (std::vector<std::string>{"c", "g"}));
  EXPECT_TRUE(deck_children(s, "e").empty());
  for (const char* missing : {"i", "zz", ""}) {
    EXPECT_TRUE(deck_with_subdecks(s, missing).empty());
    EXPECT_TRUE(deck_children(s, missing).empty());
  }
}

TEST(Decks, RenamingMovesTheSubDecks) {
  // The lambda captures nothing, which lets it convert to the plain function pointer
  // expect_refused takes.
  auto make = [] {
    Store s;
    put(s, "decks", "a", {{"name", "A"}});
    put(s, "decks", "ab", {{"name", "A::B"}});
    put(s, "decks", "abd", {{"name", "a :: B::D"}});
    put(s, "decks", "ax", {{"name", "AX"}});
    put(s, "decks", "lb", {{"name", "b"}});
    s.dirty.clear();
    return s;
  };

  // In turn: below itself twice, a name taken by "b" in another case, an empty name, a name taken
  // by "AX", an unknown deck, and below its own sub-deck.
  expect_refused(make, {{"a", "A::X"}, {"a", "a :: x"}, {"a", "B"}, {"a", " :: "}, {"ab", "ax"}, {"zz", "Q"},
                        {"ab", "A::B::D::E"}});

  Store s = make();
  // A deck doesn't clash with itself, so changing only the case is allowed. Sub-decks get the new
  // prefix and are normalised on the way: "a :: B::D" becomes "a::B::D".
  EXPECT_TRUE(deck_rename(s, "a", "a"));
  EXPECT_EQ(names_of(s, {"a", "ab", "abd", "ax"}), (std::vector<std::string>{"a", "a::B", "a::B::D", "AX"}));

  s = make();
  // The missing parent "C" is created, and the old parent "A" stays, unmarked because its record
  // doesn't change.
  EXPECT_TRUE(deck_rename(s, "ab", " C :: B "));
  EXPECT_EQ(all_names(s), (std::vector<std::string>{"A", "AX", "b", "C", "C::B", "C::B::D"}));
  EXPECT_EQ(name_of(s, "abd"), "C::B::D");
  EXPECT_TRUE(s.dirty.contains("decks/ab"));
  EXPECT_TRUE(s.dirty.contains("decks/abd"));
  EXPECT_FALSE(s.dirty.contains("decks/a"));

  // Into an existing parent of another spelling: the parent is reused.
  s = make();
  EXPECT_TRUE(deck_rename(s, "ax", "b::AX"));
  EXPECT_EQ(all_names(s), (std::vector<std::string>{"A", "A::B", "a :: B::D", "b", "b::AX"}));
}

TEST(Decks, RenamingIsRefusedWhenASubDeckWouldTakeAName) {
  auto make = [] {
    Store s;
    put(s, "decks", "a", {{"name", "A"}});
    put(s, "decks", "ax", {{"name", "A::X"}});
    put(s, "decks", "axy", {{"name", "A::X::Y"}});
    put(s, "decks", "bx", {{"name", "B::X"}});
    put(s, "decks", "cxy", {{"name", "c :: x :: y"}});
    s.dirty.clear();
    return s;
  };
  // A::X would become B::X, A::X::Y C::X::Y.
  expect_refused(make, {{"a", "B"}, {"a", " b "}, {"a", "C"}, {"ax", "C::X"}});

  Store s = make();
  EXPECT_TRUE(deck_rename(s, "a", "D"));
  EXPECT_EQ(names_of(s, {"a", "ax", "axy", "bx"}), (std::vector<std::string>{"D", "D::X", "D::X::Y", "B::X"}));

  // Only decks that stay put count: a sub-deck may take a moving deck's old name.
  s = Store();
  put(s, "decks", "pq", {{"name", "P::Q"}});
  put(s, "decks", "pqq", {{"name", "P::Q::Q"}});
  // P::Q::Q becomes P::Q, the name pq gives up in the same rename. Comparing with every current
  // name would refuse this.
  EXPECT_TRUE(deck_rename(s, "pq", "P"));
  EXPECT_EQ(names_of(s, {"pq", "pqq"}), (std::vector<std::string>{"P", "P::Q"}));
}

TEST(Decks, SubjectOfADeck) {
  Store s;
  put(s, "subjects", "s1", {{"name", "Biology"}});
  put(s, "subjects", "s2", {{"name", " biology 1 "}});
  put(s, "subjects", "s3", {{"name", "Chem"}});
  put(s, "subjects", "s4", {{"name", "Gone"}});
  store_remove(s, "subjects", "s4");
  // A subject without a name must not match the deck with an empty name below.
  put(s, "subjects", "s5", {{"name", ""}});
  put(s, "decks", "p1", {{"name", "Pharma"}, {"subject_id", "s3"}});
  put(s, "decks", "p2", {{"name", "Pharma"}, {"subject_id", "s1"}});
  put(s, "decks", "n1", {{"name", "Chem"}, {"subject_id", "none"}});
  put(s, "decks", "x1", {{"name", "Biology"}, {"subject_id", "s4"}});

  struct Case {
    json deck;
    const char* subject;
  };
  // A subject's name must be followed by the end or a non-letter, and the longer match wins:
  // "Biology 1 - Cells" fits both s1 and s2 and gives s2. Only the top level of a deck's name is
  // compared, so "Physics::Biology" finds nothing.
  const Case cases[] = {
      {{{"name", "Whatever"}, {"subject_id", "s3"}}, "s3"},
      {{{"name", "Biology"}, {"subject_id", "none"}}, ""},
      {{{"name", "Biology"}, {"subject_id", "s4"}}, "s1"},  // a stale id falls back to the name
      {{{"name", "Biology 1 - Cells"}}, "s2"},
      {{{"name", "biology-x"}}, "s1"},
      {{{"name", "Biologyx"}}, ""},
      {{{"name", "Bio"}}, ""},
      {{{"name", "Pharma::Drugs"}}, "s3"},  // the first deck named like the top level
      {{{"name", "Chem::Acids"}}, "s3"},    // its top deck says "none": matched by name
      {{{"name", "Biology::Cells"}}, "s1"},
      {{{"name", "Physics::Biology"}}, ""},
      {{{"name", ""}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(deck_subject_id(s, c.deck), c.subject) << c.deck.dump();
}

TEST(Decks, SettingTheSubjectAndMovingCards) {
  Store s;
  put(s, "decks", "d1", {{"name", "Chem"}});
  put(s, "decks", "d2", {{"name", "Bio"}});
  put(s, "subjects", "s1", {{"name", "Chem"}});
  // Clearing stores "none" rather than an empty id. Without that mark, the deck's name "Chem"
  // would match s1 again.
  deck_set_subject(s, "d1", "");
  EXPECT_EQ(json_get_string(*store_get(s, "decks", "d1"), "subject_id"), "none");
  EXPECT_EQ(deck_subject_id(s, *store_get(s, "decks", "d1")), "");
  deck_set_subject(s, "d2", "s1");
  EXPECT_EQ(deck_subject_id(s, *store_get(s, "decks", "d2")), "s1");
  deck_set_subject(s, "zz", "s1");
  EXPECT_EQ(store_get(s, "decks", "zz"), nullptr);

  put(s, "cards", "c1", {{"deck_id", "d1"}, {"state", 2}, {"note_id", "n"}});
  put(s, "cards", "c2", {{"deck_id", "d2"}});
  put(s, "cards", "c3", {{"deck_id", "d1"}});
  store_remove(s, "cards", "c3");
  s.dirty.clear();
  const auto before = s.collections;
  deck_move_cards(s, {"c1", "c2"}, "nowhere");
  EXPECT_EQ(s.collections, before);

  // Only c1 changes: c2 is already in d2, c3 is deleted and c4 doesn't exist. The dirty set below
  // must hold c1 alone, so a move that changes nothing isn't marked to be sent.
  deck_move_cards(s, {"c1", "c2", "c3", "c4"}, "d2");
  EXPECT_EQ(json_get_string(*store_get(s, "cards", "c1"), "deck_id"), "d2");
  EXPECT_EQ(json_get_int(*store_get(s, "cards", "c1"), "state", 0), 2);
  EXPECT_EQ(json_get_string(*store_get(s, "cards", "c1"), "note_id"), "n");
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"cards/c1"}));
  EXPECT_EQ(store_get(s, "cards", "c4"), nullptr);
}
