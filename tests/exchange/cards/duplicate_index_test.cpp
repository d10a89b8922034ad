// The duplicate index answers as cardimport_find_duplicate does, over notes
// of several types and spellings, and keeps doing so as notes are added,
// changed and deleted, a note type's fields change and the Store is replaced.
#include "exchange/cards/duplicate_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "exchange/cards/import_sink.h"

namespace {

constexpr int32_t kDay = 20000;

struct Query {
  std::string type;
  FieldMap fields;
};

json note(const std::string& id, const std::string& type, const FieldMap& fields) {
  json n = {{"id", id}, {"type", type}, {"tags", json::array()}};
  note_set_fields(n, fields);
  return n;
}

class DuplicateIndexTest : public ::testing::Test {
 protected:
  Store s;
  DuplicateIndex index;
  std::vector<Query> queries = {
      {"nt-basic", {{"Front", "mitochondria"}}},
      {"nt-basic", {{"Front", "  MITOCHONDRIA "}, {"Back", "x"}}},
      {"nt-basic", {{"Front", "<b>Mitochondria</b>"}}},
      {"nt-basic-reversed", {{"Front", "Mitochondria"}}},
      {"nt-basic", {{"Front", "Ribosome"}}},
      {"nt-basic", {{"Back", "only a back"}}},
      {"nt-basic", {}},
      {"nt-cloze", {{"Text", "The {{c1::heart}} pumps"}}},
      {"nt-cloze", {{"Text", "the {{c1::heart}} pumps"}, {"Back Extra", "x"}}},
      {"nt-mine", {{"Word", "Hola"}}},
      {"nt-mine", {{"Front", "mitochondria"}}},
      {"nt-gone", {{"Front", "Mitochondria"}}},
      {"", {{"Front", "Mitochondria"}}},
  };

  void put(json n) { store_put(s, "cardnotes", n); }
  void SetUp() override {
    NoteType mine = notetype_by_id(s, "nt-basic");
    mine.id = "nt-mine";
    mine.name = "Mine";
    mine.fields = {"Word", "Meaning"};
    notetype_save(s, mine);
    put(note("n5", "nt-basic", {{"Front", "Mitochondria"}, {"Back", "the cell's power plant"}}));
    put(note("n2", "nt-basic", {{"Front", " mitochondria"}}));
    put(note("n3", "nt-basic-reversed", {{"Front", "<i>mitochondria</i>"}}));
    put(note("n4", "nt-basic", {{"Back", "no front"}}));
    put(note("n6", "nt-cloze", {{"Text", "The {{c1::heart}} pumps"}}));
    put(note("n7", "nt-mine", {{"Word", "hola"}, {"Front", "Mitochondria"}}));
    put(note("n8", "nt-gone", {{"Front", "MITOCHONDRIA"}}));
    json untyped = note("n9", "", {{"Front", "Mitochondria"}});
    untyped.erase("type");
    put(untyped);
    json odd = note("n10", "nt-basic", {});
    odd["f:Front"] = 42;  // not text: reads as no front
    put(odd);
  }
  // Every query answers alike both ways; gives the answers.
  std::vector<std::string> check(const char* when) {
    std::vector<std::string> found;
    for (const Query& q : queries) {
      const std::string want = cardimport_find_duplicate(s, q.type, q.fields);
      EXPECT_EQ(duplicate_index_find(index, s, q.type, q.fields), want) << when << ": type '" << q.type << "'";
      found.push_back(want);
    }
    return found;
  }
};

TEST_F(DuplicateIndexTest, AgreesWithTheScanAsTheStoreChanges) {
  std::vector<std::string> found = check("at first");
  // The smallest id wins; HTML, blanks and case don't count; types apart.
  EXPECT_EQ(found[0], "n2");
  EXPECT_EQ(found[2], "n2");
  EXPECT_EQ(found[3], "n3");
  EXPECT_EQ(found[4], "");
  EXPECT_EQ(found[5], "n10");  // an empty front meets the note whose front isn't text
  EXPECT_EQ(found[7], "n6");
  EXPECT_EQ(found[8], "n6");
  EXPECT_EQ(found[9], "n7");
  EXPECT_EQ(found[10], "");  // "Front" isn't the first field of that type
  EXPECT_EQ(found[11], "n8");  // an unknown type keys its notes as Basic
  EXPECT_EQ(found[12], "");  // a note without a type string is of none

  // A front changed, a note deleted, one added, one typed away.
  json* n2 = store_get(s, "cardnotes", "n2");
  (*n2)["f:Front"] = "Ribosome";
  store_touch(s, "cardnotes", "n2");
  store_remove(s, "cardnotes", "n10");
  json& added = note_add(s, "", "nt-cloze", {{"Text", "THE {{c1::heart}} pumps "}}, {}, kDay, json{{"id", "n1"}});
  EXPECT_EQ(json_get_string(added, "id"), "n1");
  json* n3 = store_get(s, "cardnotes", "n3");
  (*n3)["type"] = "nt-basic";
  store_touch(s, "cardnotes", "n3");
  found = check("after edits");
  EXPECT_EQ(found[0], "n3");
  EXPECT_EQ(found[3], "");
  EXPECT_EQ(found[4], "n2");
  EXPECT_EQ(found[5], "n4");
  EXPECT_EQ(found[7], "n1");

  // The type's first field renamed: its notes are keyed by the new one.
  NoteType mine = notetype_by_id(s, "nt-mine");
  mine.fields = {"Front", "Word"};
  notetype_save(s, mine);
  found = check("after a note type change");
  EXPECT_EQ(found[9], "");
  EXPECT_EQ(found[10], "n7");

  // The Store's whole content replaced.
  Store other;
  other = s;
  store_remove(other, "cardnotes", "n7");
  s = other;
  found = check("after the content was replaced");
  EXPECT_EQ(found[10], "");

  // Another store altogether.
  Store empty;
  EXPECT_EQ(duplicate_index_find(index, empty, "nt-basic", {{"Front", "Ribosome"}}), "");
  EXPECT_EQ(duplicate_index_find(index, s, "nt-basic", {{"Front", "Ribosome"}}), "n2");
}

// Built two notes a call, with notes added, changed and deleted on both
// sides of where the build has got to.
TEST_F(DuplicateIndexTest, BuiltInSlicesWhileTheStoreChanges) {
  EXPECT_FALSE(duplicate_index_update(index, s, 2));  // n10, n2
  EXPECT_FALSE(duplicate_index_update(index, s, 2));  // n3, n4
  json* n2 = store_get(s, "cardnotes", "n2");
  (*n2)["f:Front"] = "Ribosome";
  store_touch(s, "cardnotes", "n2");          // already in
  store_remove(s, "cardnotes", "n5");         // still to come
  put(note("n0", "nt-basic", {{"Front", "mitochondria"}}));  // before the build's place
  put(note("n55", "nt-basic", {{"Front", "Mitochondria"}}));  // after it
  int calls = 0;
  while (!duplicate_index_update(index, s, 2)) ++calls;
  EXPECT_EQ(calls, 2);
  const std::vector<std::string> found = check("built in slices");
  EXPECT_EQ(found[0], "n0");
  EXPECT_EQ(found[4], "n2");
  store_remove(s, "cardnotes", "n0");
  EXPECT_TRUE(duplicate_index_update(index, s, 0));
  EXPECT_EQ(check("complete")[0], "n55");

  // A note type change during a build starts it again.
  DuplicateIndex other;
  EXPECT_FALSE(duplicate_index_update(other, s, 3));
  NoteType mine = notetype_by_id(s, "nt-mine");
  mine.fields = {"Front", "Word"};
  notetype_save(s, mine);
  EXPECT_FALSE(duplicate_index_update(other, s, 3));
  EXPECT_EQ(other.next_id, "n3");
  EXPECT_EQ(duplicate_index_find(other, s, "nt-mine", {{"Front", "mitochondria"}}), "n7");
}

}  // namespace
