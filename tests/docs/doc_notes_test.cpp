/*
 * Checks the notes helpers against stores the tests fill themselves: word counts, the filtered and
 * sorted list, and the merge made when a note is saved after it changed elsewhere. Notes go in
 * through put_note and are read back from the store by id, so the stored record is compared and
 * not just the returned result. Counts and lists are cached, which is why some tests change a
 * record and then ask again.
 */
#include "docs/notes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"

namespace {

std::string put_note(Store& s, const std::string& title, const std::string& body, const std::string& subject = "",
                     const std::string& id = "") {
  json note = {{"title", title}, {"body", body}, {"subject_id", subject}};
  // With no id given the key is left out altogether, and the id in the record that store_put
  // returns is what the caller gets.
  if (!id.empty()) note["id"] = id;
  return json_get_string(store_put(s, "notes", note), "id");
}

std::vector<std::string> titles(const std::vector<const json*>& list) {
  std::vector<std::string> out;
  for (const json* r : list) out.push_back(json_get_string(*r, "title"));
  return out;
}

const json& note(Store& s, const std::string& id) {
  const json* r = store_get(s, "notes", id);
  EXPECT_NE(r, nullptr) << id;
  // The fallback is static so that the returned reference stays good after a failed lookup; the
  // EXPECT above has reported the failure by then.
  static const json empty = json::object();
  return r ? *r : empty;
}

}  // namespace

TEST(NotesStore, WordCounts) {
  struct Row {
    const char* text;
    unsigned words;
  };
  // Spaces, tabs and line ends part words, but a form feed or vertical tab between letters
  // doesn't: "a\fb" is one word and "a\vb c" is two.
  for (const Row& r : {Row{"a  b\n\nc", 3}, Row{" \t\r\n \t", 0}, Row{"", 0}, Row{"a\fb", 1}, Row{"a\vb c", 2},
                       Row{"قال المدرس", 2}, Row{"word", 1}}) {
    EXPECT_EQ(text_word_count(r.text), r.words) << r.text;
  }
}

TEST(NotesStore, ListFiltersSortsAndFollowsTheStore) {
  Store s;
  const std::string cells = put_note(s, "cell biology", "Mitochondria make energy.");
  const std::string heart = put_note(s, "Heart", "The Cell of the heart muscle.");
  const std::string gone = put_note(s, "cell walls", "deleted");
  store_remove(s, "notes", gone);
  put_note(s, "Kidneys", "Filtering.");

  // The filter in capitals finds the title in small letters and the body's
  // capital; the deleted note never shows.
  EXPECT_EQ(titles(notes_list(s, "CELL")).size(), 2u);
  // A filter of spaces alone counts as no filter, so the three notes that weren't removed come
  // back.
  for (const char* blank : {"", "   "}) EXPECT_EQ(notes_list(s, blank).size(), 3u) << "[" << blank << "]";
  EXPECT_TRUE(notes_filter_matches(note(s, heart), "heart muscle"));
  EXPECT_FALSE(notes_filter_matches(note(s, cells), "kidney"));

  // Equal "updated_at": the greater id first; none at all comes last.
  Store t;
  put_note(t, "b", "", "", "bbbb");
  put_note(t, "a", "", "", "aaaa");
  put_note(t, "c", "", "", "cccc");
  for (const char* id : {"aaaa", "bbbb"}) (*store_get(t, "notes", id))["updated_at"] = 500;
  store_get(t, "notes", "cccc")->erase("updated_at");
  // The stamps were written straight into the records, so the store is given a new generation by
  // hand; the list is cached by generation and filter.
  t.generation = store_next_generation();
  EXPECT_EQ(titles(notes_list(t, "")), (std::vector<std::string>{"b", "a", "c"}));

  // The same generation and filter are served from the cache; a change reads again.
  const size_t before = notes_list(s, "").size();
  put_note(s, "New", "");
  EXPECT_EQ(notes_list(s, "").size(), before + 1);
  // Pointers are compared here, not contents: the list points at the store's own records and holds
  // no copies.
  EXPECT_EQ(notes_list(s, "").front(), store_get(s, "notes", json_get_string(*notes_list(s, "").front(), "id")));
}

TEST(NotesStore, WordCountCacheIsBoundedAndStaysRight) {
  Store s;
  std::vector<std::string> ids;
  // The first word has 1 to 7 letters, so the bodies differ in length while the count is 2 for all
  // of them.
  for (int i = 0; i < 5001; ++i) ids.push_back(put_note(s, "n", std::string(i % 7 + 1, 'x') + " y"));
  for (const std::string& id : ids) EXPECT_EQ(note_word_count(note(s, id)), 2);
  // One more note past the cap empties the cache first; counts stay right.
  const std::string more = put_note(s, "m", "one two three");
  EXPECT_EQ(note_word_count(note(s, more)), 3);
  EXPECT_EQ(note_word_count(note(s, ids[0])), 2);
  // A changed note is counted again.
  (*store_get(s, "notes", ids[1]))["body"] = "a b c d";
  // The body was written straight into the record, so store_touch has to report the change before
  // the count is asked for again.
  store_touch(s, "notes", ids[1]);
  EXPECT_EQ(note_word_count(note(s, ids[1])), 4);
  // Another thread has caches of its own.
  int counted = -1;
  // The join on the same line ends the thread before counted is read, so a plain int is enough.
  std::thread([&] { counted = note_word_count(note(s, ids[1])); }).join();
  EXPECT_EQ(counted, 4);
}

TEST(NotesStore, MergeSaveKeepsChangesMadeElsewhere) {
  // The fields as they were when editing began. A field the student left equal to this takes the
  // stored value, and a changed one wins over the stored value. If both bodies changed and differ,
  // the typed one goes into the note and the stored one into a second note.
  const NoteFields base{"Cells", "old body", "bio"};
  struct Row {
    const char* what;
    NoteFields stored;   // as another device left it
    NoteFields edited;   // as the student typed
    NoteFields want;     // the note afterwards
    bool other_version;  // a note kept the stored body
  };
  const Row rows[] = {
      {"nothing elsewhere", base, {"Cells 2", "new body", "chem"}, {"Cells 2", "new body", "chem"}, false},
      {"title here, body elsewhere", {"Cells", "their body", "bio"}, {"Cells!", "old body", "bio"},
       {"Cells!", "their body", "bio"}, false},
      {"same body both sides", {"Cells", "new body", "bio"}, {"Cells", "new body", "bio"},
       {"Cells", "new body", "bio"}, false},
      {"different bodies", {"Their title", "their body", "phys"}, {"Cells", "my body", "bio"},
       {"Their title", "my body", "phys"}, true},
      {"course elsewhere", {"Cells", "old body", "phys"}, {"Cells", "old body", "bio"}, {"Cells", "old body", "phys"},
       false},
      {"blank stored title left alone", {"  ", "old body", "bio"}, {"Cells", "old body", "bio"},
       {"Untitled", "old body", "bio"}, false},
      {"blank typed title", base, {" ", "old body", "bio"}, {"Untitled", "old body", "bio"}, false},
  };
  for (const Row& r : rows) {
    Store s;
    const std::string id = put_note(s, r.stored.title, r.stored.body, r.stored.subject_id);
    const int64_t before = json_get_int64(note(s, id), "updated_at", 0);
    const NoteSaveResult got = notes_merge_save(s, id, base, r.edited);
    EXPECT_EQ(got.id, id) << r.what;
    EXPECT_FALSE(got.created_new) << r.what;
    const NoteFields now = notes_read_fields(note(s, id));
    EXPECT_EQ(now.title, r.want.title) << r.what;
    EXPECT_EQ(now.body, r.want.body) << r.what;
    EXPECT_EQ(now.subject_id, r.want.subject_id) << r.what;
    // The stamp must move forward even when creation and save fall in the same clock tick, and
    // also in the "course elsewhere" row, where the fields end up just as they were stored.
    EXPECT_GT(json_get_int64(note(s, id), "updated_at", 0), before) << r.what;
    EXPECT_EQ(got.other_version_id.empty(), !r.other_version) << r.what;
    if (r.other_version) {
      const NoteFields kept = notes_read_fields(note(s, got.other_version_id));
      EXPECT_EQ(kept.title, "Their title (other version)");
      EXPECT_EQ(kept.body, "their body");
      EXPECT_EQ(kept.subject_id, "phys");
    }
  }
}

TEST(NotesStore, MergeSaveOfAGoneNoteMakesANewOne) {
  Store s;
  const std::string id = put_note(s, "Cells", "old");
  store_remove(s, "notes", id);
  // With the note gone there is nothing to merge with, so the typed fields are written whole under
  // a new id, and the blank title becomes "Untitled".
  const NoteSaveResult got = notes_merge_save(s, id, {"Cells", "old", ""}, {"", "typed", "bio"});
  EXPECT_TRUE(got.created_new);
  EXPECT_NE(got.id, id);
  const NoteFields now = notes_read_fields(note(s, got.id));
  EXPECT_EQ(now.title, "Untitled");
  EXPECT_EQ(now.body, "typed");
  EXPECT_EQ(now.subject_id, "bio");

  // A blank stored title with a body changed on both sides: the kept copy
  // takes the title being written.
  const std::string blank = put_note(s, "", "theirs");
  // The base, stored and typed bodies all differ, which is what makes the merge keep a copy.
  const NoteSaveResult both = notes_merge_save(s, blank, {"", "base", ""}, {"Mine", "mine", ""});
  EXPECT_EQ(notes_read_fields(note(s, both.other_version_id)).title, "Mine (other version)");
  EXPECT_EQ(notes_read_fields(note(s, blank)).title, "Mine");
}
