/*
 * Checks note types from their built-in definitions through storage, repair, lookup, listing,
 * saving, field renaming and card naming. Records are mostly compared through notetype_to_json,
 * which puts the whole type into one comparison. Several tests also look at the store's dirty set,
 * because seeding the built-ins must leave no trace there while a save or a rename must mark
 * exactly what it changed. Each test builds its own Store, so none depends on another's records.
 */
#include "cards/notes/notetypes.h"

#include <gtest/gtest.h>

namespace {

// The fields are taken by value, so the id is added to a copy and the caller's JSON stays as it
// was. An "id" already among the fields is overwritten.
void put(Store& s, const std::string& coll, const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

std::vector<std::string> names(const std::vector<NoteType>& types) {
  std::vector<std::string> out;
  for (const NoteType& t : types) out.push_back(t.name);
  return out;
}

}  // namespace

TEST(NoteTypes, BuiltInsAreExactlyTheFiveAndStoredQuietly) {
  const std::vector<NoteType> expected = {
      {"nt-basic", "Basic", false, {"Front", "Back"}, {{"Card 1", "{{Front}}", "{{FrontSide}}\n---\n{{Back}}"}}, 0},
      {"nt-basic-reversed",
       "Basic (and reversed card)",
       false,
       {"Front", "Back"},
       {{"Card 1", "{{Front}}", "{{FrontSide}}\n---\n{{Back}}"}, {"Card 2", "{{Back}}", "{{FrontSide}}\n---\n{{Front}}"}},
       0},
      {"nt-basic-optional-reversed",
       "Basic (optional reversed card)",
       false,
       {"Front", "Back", "Add Reverse"},
       {{"Card 1", "{{Front}}", "{{FrontSide}}\n---\n{{Back}}"},
        {"Card 2", "{{#Add Reverse}}{{Back}}{{/Add Reverse}}", "{{FrontSide}}\n---\n{{Front}}"}},
       0},
      {"nt-basic-typein",
       "Basic (type in the answer)",
       false,
       {"Front", "Back"},
       {{"Card 1", "{{Front}}\n{{type:Back}}", "{{Front}}\n---\n{{type:Back}}"}},
       0},
      {"nt-cloze",
       "Cloze",
       true,
       {"Text", "Back Extra"},
       {{"Cloze", "{{cloze:Text}}", "{{cloze:Text}}\n{{#Back Extra}}\n---\n{{Back Extra}}{{/Back Extra}}"}},
       0},
  };
  const std::vector<NoteType>& builtins = notetype_builtins();
  ASSERT_EQ(builtins.size(), expected.size());
  // Two calls must return the same object, not a new list each time, so references into it stay
  // usable.
  EXPECT_EQ(&builtins, &notetype_builtins());

  Store s;
  notetype_ensure_builtins(s);
  // Seeding must not count as a change made by the user, so no record may be marked dirty.
  EXPECT_TRUE(s.dirty.empty());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(notetype_to_json(builtins[i]), notetype_to_json(expected[i])) << i;
    const json* rec = store_get(s, "notetypes", expected[i].id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(notetype_to_json(notetype_from_json(*rec)), notetype_to_json(expected[i]));
    // The stamps are just positions, 1 to 5, far below any clock time, so a real edit of a
    // built-in is always newer than its seeded form.
    EXPECT_EQ(json_get_int64(*rec, "created_at", -1), static_cast<int64_t>(i) + 1);
    EXPECT_EQ(json_get_int64(*rec, "updated_at", -1), static_cast<int64_t>(i) + 1);
    EXPECT_TRUE(json_get_bool(*rec, "builtin", false));
  }

  // An existing "nt-basic" doesn't use up a stamp.
  Store t;
  put(t, "notetypes", "nt-basic");
  notetype_ensure_builtins(t);
  // Starts at 1 because the first built-in was already there. The second one then gets stamp 1,
  // the third 2, and so on.
  for (size_t i = 1; i < expected.size(); ++i) {
    EXPECT_EQ(json_get_int64(*store_get(t, "notetypes", expected[i].id), "updated_at", -1), static_cast<int64_t>(i));
  }
}

TEST(NoteTypes, ReadingRepairsWhatIsMissingOrWrong) {
  struct Case {
    const char* stored;
    const char* expected;  // notetype_to_json of the result
  };
  // Bad entries are dropped or replaced one by one, not the whole type. From ["Q", "", 3, "A"]
  // only the two names remain; a template that is no object goes, while an empty object becomes
  // "Card" with blank sides. With no usable fields the type gets Front and Back, and with no
  // usable templates it gets one built from its fields, whose back ends after the separator if
  // there is only one field.
  const Case cases[] = {
      {R"({"fields": []})",
       R"({"name": "Note type", "cloze": false, "fields": ["Front", "Back"], "sort_field": 0,
           "templates": [{"name": "Card 1", "front": "{{Front}}", "back": "{{FrontSide}}\n---\n{{Back}}"}]})"},
      {R"({"id": "x", "name": "Mine", "cloze": true, "fields": ["Q", "", 3, "A"],
           "templates": ["t", {}, {"name": "N", "front": "F", "back": 7}]})",
       R"({"id": "x", "name": "Mine", "cloze": true, "fields": ["Q", "A"], "sort_field": 0,
           "templates": [{"name": "Card", "front": "", "back": ""}, {"name": "N", "front": "F", "back": ""}]})"},
      {R"({"fields": ["Text"], "templates": "none"})",
       R"({"name": "Note type", "cloze": false, "fields": ["Text"], "sort_field": 0,
           "templates": [{"name": "Card 1", "front": "{{Text}}", "back": "{{FrontSide}}\n---\n"}]})"},
      {R"({"name": 3, "cloze": "yes", "fields": "Front", "sort_field": 1})",
       R"({"name": "Note type", "cloze": false, "fields": ["Front", "Back"], "sort_field": 1,
           "templates": [{"name": "Card 1", "front": "{{Front}}", "back": "{{FrontSide}}\n---\n{{Back}}"}]})"},
      {R"([1, 2])",
       R"({"name": "Note type", "cloze": false, "fields": ["Front", "Back"], "sort_field": 0,
           "templates": [{"name": "Card 1", "front": "{{Front}}", "back": "{{FrontSide}}\n---\n{{Back}}"}]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notetype_to_json(notetype_from_json(json::parse(c.stored))), json::parse(c.expected)) << c.stored;
  }

  struct SortCase {
    int stored;
    int read;
  };
  // With two fields only 0 and 1 are valid. Anything else goes to 0, not to the nearest valid
  // index, so 2 reads as 0 and not as 1.
  for (SortCase c : {SortCase{-2, 0}, {2, 0}, {1, 1}, {0, 0}, {2000000000, 0}}) {
    EXPECT_EQ(notetype_from_json({{"fields", {"A", "B"}}, {"sort_field", c.stored}}).sort_field, c.read) << c.stored;
  }
}

TEST(NoteTypes, LookUpFallsBackToBuiltInThenBasic) {
  Store s;
  // A stored record wins over the built-in with the same id, which is how a user's edit of a
  // built-in takes effect.
  put(s, "notetypes", "nt-basic-reversed", {{"name", "Two ways"}, {"fields", {"A", "B"}}});
  put(s, "notetypes", "nt-mine", {{"name", "Mine"}});
  put(s, "notetypes", "nt-gone", {{"name", "Gone"}});
  store_remove(s, "notetypes", "nt-gone");

  struct Case {
    const char* id;
    const char* name;
    const char* got_id;
  };
  // "nt-cloze" is found although the test doesn't store it. A removed type, an id in the wrong
  // case and an empty id all end at Basic, so the caller gets a usable type in each case.
  const Case cases[] = {{"nt-basic-reversed", "Two ways", "nt-basic-reversed"},
                        {"nt-cloze", "Cloze", "nt-cloze"},
                        {"nt-mine", "Mine", "nt-mine"},
                        {"nt-gone", "Basic", "nt-basic"},
                        {"NT-CLOZE", "Basic", "nt-basic"},
                        {"", "Basic", "nt-basic"}};
  for (const Case& c : cases) {
    const NoteType t = notetype_by_id(s, c.id);
    EXPECT_EQ(t.name, c.name) << c.id;
    EXPECT_EQ(t.id, c.got_id) << c.id;
  }
}

TEST(NoteTypes, ListIsSortedIgnoringCaseAndKeepsDeletedBuiltInsAway) {
  Store s;
  // Nothing seeds the built-ins here, so the six names below show that listing does it. Sorted by
  // bytes, the lower-case "basic extra" would come after "Cloze".
  put(s, "notetypes", "nt-extra", {{"name", "basic extra"}});
  EXPECT_EQ(names(notetype_list(s)),
            (std::vector<std::string>{"Basic", "Basic (and reversed card)", "Basic (optional reversed card)",
                                      "Basic (type in the answer)", "basic extra", "Cloze"}));

  store_remove(s, "notetypes", "nt-cloze");
  // This second listing is the one that could bring the removed type back. It must respect the
  // deletion, which leaves "nt-extra" in the last place.
  const std::vector<NoteType> list = notetype_list(s);
  EXPECT_EQ(list.size(), 5u);
  for (const NoteType& t : list) EXPECT_NE(t.id, "nt-cloze");
  EXPECT_EQ(store_get(s, "notetypes", "nt-cloze"), nullptr);
  EXPECT_EQ(list[4].id, "nt-extra");
}

TEST(NoteTypes, SavingUpdatesInPlaceOrInserts) {
  Store s;
  notetype_ensure_builtins(s);
  NoteType t = notetype_by_id(s, "nt-basic");
  t.name = "Plain";
  t.fields.push_back("Extra");
  // The returned reference is the record inside the store, not a copy, as the address check shows.
  json& saved = notetype_save(s, t);
  EXPECT_EQ(&saved, store_get(s, "notetypes", "nt-basic"));
  EXPECT_EQ(json_get_string(saved, "name"), "Plain");
  EXPECT_EQ(saved["fields"], json::array({"Front", "Back", "Extra"}));
  // Saving writes into the existing record: the builtin mark and the creation stamp survive, while
  // updated_at moves past the seeded stamps, the highest of which is 5.
  EXPECT_TRUE(json_get_bool(saved, "builtin", false));
  EXPECT_EQ(json_get_int64(saved, "created_at", -1), 1);
  EXPECT_GT(json_get_int64(saved, "updated_at", 0), 5);
  EXPECT_TRUE(s.dirty.contains("notetypes/nt-basic"));

  // No id is set, so saving has to insert a new record under an id of its own, and without the
  // builtin mark.
  NoteType fresh;
  fresh.name = "New";
  fresh.fields = {"Q"};
  fresh.templates = {{"Card 1", "{{Q}}", ""}};
  json& inserted = notetype_save(s, fresh);
  const std::string id = json_get_string(inserted, "id");
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(notetype_by_id(s, id).name, "New");
  EXPECT_FALSE(inserted.contains("builtin"));
}

TEST(NoteTypes, RenamingAFieldMovesItInTheTypesNotesOnly) {
  auto make = [] {
    Store s;
    put(s, "cardnotes", "n1", {{"type", "nt-basic"}, {"f:Front", "q"}, {"f:Back", "a"}});
    // This note has no "f:Back", only the target name already, so the rename must neither change
    // it nor mark it dirty.
    put(s, "cardnotes", "n2", {{"type", "nt-basic"}, {"f:Front", "q2"}, {"f:back", "old"}});
    put(s, "cardnotes", "n3", {{"type", "nt-other"}, {"f:Back", "b3"}});
    put(s, "cardnotes", "n4", {{"type", "nt-basic"}, {"f:Back", "gone"}});
    store_remove(s, "cardnotes", "n4");
    // Clearing the set leaves only the marks that the rename itself makes.
    s.dirty.clear();
    return s;
  };

  Store s = make();
  // The names differ only in case, so this also shows that field names are matched exactly.
  notetype_rename_field(s, "nt-basic", "Back", "back");
  const json& n1 = *store_get(s, "cardnotes", "n1");
  EXPECT_EQ(json_get_string(n1, "f:back"), "a");
  EXPECT_FALSE(n1.contains("f:Back"));
  EXPECT_EQ(json_get_string(*store_get(s, "cardnotes", "n3"), "f:Back"), "b3");
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"cardnotes/n1"}));

  // An empty new name, or the same name again, must change nothing. Without that rule the value
  // could land under a bare "f:" or be lost when the old key is erased.
  for (const char* to : {"", "Back"}) {
    Store t = make();
    const auto before = t.collections;
    notetype_rename_field(t, "nt-basic", "Back", to);
    EXPECT_EQ(t.collections, before) << to;
    EXPECT_TRUE(t.dirty.empty());
  }
}

TEST(NoteTypes, CardNames) {
  // Both are copies, picked by the order that the first test fixes, so the renaming at the end
  // doesn't reach the shared built-ins.
  NoteType cloze = notetype_builtins()[4];
  NoteType two = notetype_builtins()[1];
  struct Case {
    const NoteType* type;
    int ord;
    const char* name;
  };
  // A cloze card's ord is its cloze number and is shown as it is, while other types count from
  // zero. An ord without a template still gets a name from ord + 1: 5 gives "Card 6" and -1 gives
  // "Card 0".
  for (Case c : {Case{&cloze, 3, "Cloze 3"}, {&cloze, 0, "Cloze 0"}, {&two, 0, "Card 1"}, {&two, 1, "Card 2"},
                 {&two, 5, "Card 6"}, {&two, -1, "Card 0"}}) {
    EXPECT_EQ(notetype_card_name(*c.type, c.ord), c.name) << c.ord;
  }
  two.templates[1].name = "Reverse";
  EXPECT_EQ(notetype_card_name(two, 1), "Reverse");
}
