/*
 * Checks how tag text is split, how a tag matches a name or anything under it, and how bulk edits
 * change the tags on stored notes. Notes are written straight into the store, edited through the
 * tag functions and read back. An edit is judged by the number of notes it reports, by the tags
 * left and by updated_at, which must stay put on notes it had no reason to touch.
 */
#include "cards/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/notes/notes.h"

namespace {

using Tags = std::vector<std::string>;

class TagsTest : public ::testing::Test {
 protected:
  Store s_;

  // Stores the tags exactly as given, without going through the tag functions, so odd casing
  // reaches the code under test unchanged.
  void note(const std::string& id, const Tags& tags) {
    json n = {{"id", id}, {"type", "nt-basic"}, {"tags", tags}};
    store_put(s_, "cardnotes", n);
  }
  // Needs a note that exists, since the lookup result is dereferenced at once.
  Tags tags_of(const std::string& id) { return note_tags(*store_get(s_, "cardnotes", id)); }
  int64_t stamp(const std::string& id) { return json_get_int64(*store_get(s_, "cardnotes", id), "updated_at", 0); }
};

TEST(TagParse, SplitsAtBlanksCommasAndSemicolons) {
  struct Case {
    const char* text;
    Tags want;
  };
  const Case cases[] = {
      {"exam, cardio;ecg  week1", {"exam", "cardio", "ecg", "week1"}},
      {"a::b,A::B", {"a::b", "A::B"}},
      {"", {}},
      {" ;,\t\r\n\v\f ", {}},
      {"\tOne\ntwo\r\n", {"One", "two"}},
  };
  // Runs of separators yield no empty tags, and spellings that differ only in case are both kept
  // at this stage.
  for (const Case& c : cases) EXPECT_EQ(tag_parse_list(c.text), c.want) << c.text;
}

TEST(TagMatch, NameOrUnderItIgnoringCase) {
  struct Case {
    const char* tag;
    const char* name;
    bool want;
  };
  // Only "::" starts a lower level, so neither "cardiology" nor "cardio:ecg" lies under "cardio".
  // A parent does not match the name of its child.
  const Case cases[] = {
      {"cardio::ecg", "CARDIO", true}, {"cardio", "Cardio", true},      {"cardiology", "cardio", false},
      {"cardio", "cardio::ecg", false}, {"cardio:ecg", "cardio", false}, {"a::b::c", "A::B", true},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_matches(c.tag, c.name), c.want) << c.tag << " / " << c.name;
}

TEST_F(TagsTest, ListCountsEachNoteOncePerTagAndParent) {
  note("n1", {"Bio::cells"});
  note("n2", {"bio::genes"});
  note("n3", {"a::b", "a::c", "bio-lab"});
  note("n4", {"zzz"});
  store_remove(s_, "cardnotes", "n4");

  const std::vector<TagCount> list = tag_list_with_counts(s_);
  struct Want {
    const char* name;
    int count;
    int depth;
  };
  // Note n3 has two tags under "a" but counts once for it. "Bio" and "bio" merge into one parent
  // with 2 notes. "bio-lab" follows the children of "Bio", although a plain text sort would put
  // '-' before ':'.
  const Want want[] = {{"a", 1, 0},          {"a::b", 1, 1},       {"a::c", 1, 1},      {"Bio", 2, 0},
                       {"Bio::cells", 1, 1}, {"bio::genes", 1, 1}, {"bio-lab", 1, 0}};
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, want[i].name) << i;
    EXPECT_EQ(list[i].count, want[i].count) << want[i].name;
    EXPECT_EQ(list[i].depth, want[i].depth) << want[i].name;
  }
}

TEST_F(TagsTest, RenameMovesTheTagAndEverythingUnderIt) {
  note("n1", {"cardio", "exam"});
  note("n2", {"cardio::ecg"});
  note("n3", {"Cardio::ECG::leads"});
  note("n4", {"cardiology"});
  const int64_t untouched = stamp("n4");

  // The new name is trimmed, and the part below the renamed tag keeps its own casing, as "ECG"
  // shows.
  EXPECT_EQ(tag_rename(s_, "cardio", " heart "), 3);
  EXPECT_EQ(tags_of("n1"), (Tags{"exam", "heart"}));
  EXPECT_EQ(tags_of("n2"), (Tags{"heart::ecg"}));
  EXPECT_EQ(tags_of("n3"), (Tags{"heart::ECG::leads"}));
  EXPECT_EQ(tags_of("n4"), (Tags{"cardiology"}));
  EXPECT_EQ(stamp("n4"), untouched);

  // Under another tag, and merging with a tag the note already has.
  note("n5", {"heart::ecg", "Physio::ecg"});
  // Counts n2, n3 and n5. In n5 the renamed tag meets "Physio::ecg", and the two become one in the
  // new spelling.
  EXPECT_EQ(tag_rename(s_, "heart::ecg", "physio::ECG"), 3);
  EXPECT_EQ(tags_of("n2"), (Tags{"physio::ECG"}));
  EXPECT_EQ(tags_of("n3"), (Tags{"physio::ECG::leads"}));
  EXPECT_EQ(tags_of("n5"), (Tags{"physio::ECG"}));
}

TEST_F(TagsTest, RenameWithBlankNamesChangesNothingAndToItselfTouchesCarriers) {
  note("n1", {"bio", "bio::cells"});
  note("n2", {"chem"});
  const int64_t before = stamp("n1");

  EXPECT_EQ(tag_rename(s_, "bio", "  "), 0);
  EXPECT_EQ(tag_rename(s_, " ", "x"), 0);
  EXPECT_EQ(tag_rename(s_, "", "x"), 0);
  EXPECT_EQ(stamp("n1"), before);

  // Renaming a tag to itself still counts and stamps the notes that carry it, though their tags
  // stay equal.
  EXPECT_EQ(tag_rename(s_, "bio", "bio"), 1);
  EXPECT_GT(stamp("n1"), before);
  EXPECT_EQ(tags_of("n1"), (Tags{"bio", "bio::cells"}));
}

TEST_F(TagsTest, RemoveEverywhereTakesSubTagsRemoveFromNotesOnlyTheTag) {
  note("n1", {"cardio", "cardio::ecg", "exam"});
  note("n2", {"Cardio::ecg"});
  note("n3", {"cardiology"});

  // Takes only the exact tag, in any casing: n2 has just a tag below it and is not counted, and an
  // unknown id is skipped.
  EXPECT_EQ(tag_remove_from_notes(s_, {"n1", "n2", "missing"}, {"CARDIO"}), 1);
  EXPECT_EQ(tags_of("n1"), (Tags{"cardio::ecg", "exam"}));
  EXPECT_EQ(tags_of("n2"), (Tags{"Cardio::ecg"}));

  EXPECT_EQ(tag_remove_everywhere(s_, "cardio"), 2);
  EXPECT_EQ(tags_of("n1"), (Tags{"exam"}));
  EXPECT_EQ(tags_of("n2"), Tags{});
  EXPECT_EQ(tags_of("n3"), (Tags{"cardiology"}));
  EXPECT_EQ(tag_remove_everywhere(s_, "cardio"), 0);
  EXPECT_EQ(tag_remove_everywhere(s_, ""), 0);
}

TEST_F(TagsTest, AddToNotesCountsOnlyNotesThatGainATag) {
  note("n1", {"Cardio"});
  note("n2", {"exam"});
  note("n3", {"zzz"});
  store_remove(s_, "cardnotes", "n3");
  const int64_t before = stamp("n1");

  // Only n2 gains a tag. A different casing counts as already present, and the removed n3 must not
  // be brought back by the write.
  EXPECT_EQ(tag_add_to_notes(s_, {"n1", "n2", "n3", "missing"}, {"cardio"}), 1);
  EXPECT_EQ(stamp("n1"), before);
  EXPECT_EQ(tags_of("n1"), (Tags{"Cardio"}));
  EXPECT_EQ(tags_of("n2"), (Tags{"cardio", "exam"}));
  EXPECT_EQ(store_get(s_, "cardnotes", "n3"), nullptr);

  // A blank would split the tag when read as a list, so it is stored as an underscore. One note
  // counts once, however many tags it gains.
  EXPECT_EQ(tag_add_to_notes(s_, {"n1"}, {"week 1", "exam"}), 1);
  EXPECT_EQ(tags_of("n1"), (Tags{"Cardio", "exam", "week_1"}));
}

}  // namespace
