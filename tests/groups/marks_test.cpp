/*
 * Checks the marks a reader leaves on a document: the key made from a file's name and size, the
 * palette, what marks_add cleans before it stores a mark, and how rectangles are read back. Marks
 * are records in a Store's "docmarks" collection; marks_for_doc picks those of one key in reading
 * order, and its cached form has to give the same list after each change made here. The last test
 * turns marks into markdown without a store. Small helpers turn lists into text, so that the
 * tables can hold the expected results as strings.
 */
#include "groups/marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/timeid.h"

namespace {

// %g prints 1.0 as 1 and an infinite value as inf, which is the form the expected texts below are
// written in. Four such numbers with brackets and commas take at most 53 characters, so buf has
// room to spare.
std::string rects_text(const std::vector<MarkRect>& rects) {
  std::string out;
  for (const MarkRect& r : rects) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%g,%g,%g,%g]", r.x0, r.y0, r.x1, r.y1);
    out += buf;
  }
  return out;
}

// Made by hand instead of with marks_add, so that "created" can be chosen and the order of marks
// at the same height tested.
json mark_of(int page, json rects, int64_t created, std::string quote = "", std::string note = "") {
  return json{{"doc", "d1"}, {"page", page}, {"rects", std::move(rects)}, {"created", created},
              {"quote", std::move(quote)}, {"note", std::move(note)}};
}

// A blank follows each quote, the last one too, hence the expected texts that end in a blank. An
// empty list gives an empty text.
std::string quotes_of(const std::vector<json>& marks) {
  std::string out;
  for (const json& m : marks) out += json_get_string(m, "quote") + " ";
  return out;
}

TEST(MarksDocKey, NameAndSizeWhereverTheFileLies) {
  struct Case {
    const char* path;
    uint64_t size;
    const char* key;
  };
  // Marks store this key in "doc" and are found by it, so a change to how it is made would cut
  // existing marks off from their documents.
  const std::string lecture = "debcecb9f390d1cbd";
  // Folder, kind of slash and letter case don't change the key; the file's name and its size do.
  for (const Case& c : std::vector<Case>{{"Lecture 1.PDF", 1048576, "debcecb9f390d1cbd"},
                                         {"/home/sam/Uni/Lecture 1.PDF", 1048576, "debcecb9f390d1cbd"},
                                         {"C:\\Users\\sam\\lecture 1.pdf", 1048576, "debcecb9f390d1cbd"},
                                         {"a/b\\Lecture 1.PDF", 1048576, "debcecb9f390d1cbd"}}) {
    EXPECT_EQ(marks_doc_key(c.path, c.size), c.key) << c.path;
  }
  EXPECT_NE(marks_doc_key("Lecture 1.PDF", 1048577), lecture);
  EXPECT_NE(marks_doc_key("Lecture 2.PDF", 1048576), lecture);
  // A path ending in a slash names an empty file name.
  char empty_name[20];
  // What is hashed is the name, a bar and the size, so an empty name with size 7 gives "|7". The
  // "d", 16 hex digits and the closing zero make 18 characters, within the 20 of the buffer.
  std::snprintf(empty_name, sizeof empty_name, "d%016llx", static_cast<unsigned long long>(marks_hash64("|7")));
  EXPECT_EQ(marks_doc_key("/some/folder/", 7), empty_name);
  EXPECT_EQ(marks_hash64(""), 0x14650fb0739d0383ULL);
}

TEST(MarksPalette, FiveColoursAndClampedLookUp) {
  const std::vector<PaletteColor>& p = marks_palette();
  ASSERT_EQ(p.size(), 5u);
  // A mark stores its colour as an index into this list, so the order matters as much as the
  // values.
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"Yellow", 0xFFD54F}, {"Green", 0x81C784}, {"Blue", 0x64B5F6}, {"Pink", 0xF48FB1}, {"Orange", 0xFFB74D}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p[i].name, want[i].first);
    EXPECT_EQ(p[i].rgb, want[i].second);
  }
  EXPECT_EQ(&marks_palette(), &p);
  EXPECT_EQ(marks_palette_at(-1).name, "Yellow");
  EXPECT_EQ(marks_palette_at(9).name, "Orange");
  EXPECT_EQ(marks_palette_at(2).name, "Blue");
}

TEST(MarksAdd, RectanglesOrderedAndRounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    MarkRect given;
    const char* stored;
  };
  // Coordinates are limited to 0..1 and rounded to four decimals, and the smaller one goes first
  // on each axis. In the second case x gives 0 and 0.1235, while y, given as 1.7 and 0.5, becomes
  // 0.5 and 1. NaN counts as 0, and an infinite value goes to the nearer edge. Equal corners stay
  // equal, which keeps a pin a pin.
  for (const Case& c : std::vector<Case>{
           {{0.9f, 0.8f, 0.1f, 0.2f}, "[0.1,0.2,0.9,0.8]"},
           {{-0.2f, 1.7f, 0.123456f, 0.5f}, "[0.0,0.5,0.1235,1.0]"},
           {{0.00004f, 0.00006f, 0.99996f, 1.0f}, "[0.0,0.0001,1.0,1.0]"},
           {{0.3f, 0.4f, 0.3f, 0.4f}, "[0.3,0.4,0.3,0.4]"},
           {{nan, 0.2f, inf, -inf}, "[0.0,0.0,1.0,0.2]"},
       }) {
    Store s;
    const json rec = marks_add(s, "d1", "Doc", 0, {c.given}, "", "", 0);
    // Comparing the written text shows that short decimals are stored: a float widened to double
    // would be written with many more digits than 0.1235.
    EXPECT_EQ(json_dump(rec["rects"], -1), "[" + std::string(c.stored) + "]") << c.stored;
  }
  // The stored decimal reads back as the rounded float.
  Store s;
  const json rec = marks_add(s, "d1", "Doc", 0, {{0.123456f, 0, 1, 1}}, "", "", 0);
  EXPECT_EQ(marks_rects_of(rec)[0].x0, 0.1235f);
}

TEST(MarksAdd, FieldsClampedAndStored) {
  struct Case {
    int page, color;
    int stored_page, stored_color;
  };
  // A negative page becomes 0, and a colour outside 0..4 goes to the nearer end. The quote is
  // trimmed, while the note keeps its blanks.
  for (const Case& c : std::vector<Case>{{-3, 9, 0, 4}, {2, -1, 2, 0}, {0, 3, 0, 3}}) {
    Store s;
    const int64_t before = time_now_ms();
    const json rec = marks_add(s, "dkey", "Lecture 1", c.page, {}, "  the words \n", "  as typed ", c.color);
    EXPECT_EQ(json_get_int(rec, "page", -9), c.stored_page);
    EXPECT_EQ(json_get_int(rec, "color", -9), c.stored_color);
    EXPECT_EQ(json_get_string(rec, "quote"), "the words");
    EXPECT_EQ(json_get_string(rec, "note"), "  as typed ");
    EXPECT_EQ(json_get_string(rec, "doc"), "dkey");
    EXPECT_EQ(json_get_string(rec, "doc_name"), "Lecture 1");
    EXPECT_TRUE(rec["rects"].is_array() && rec["rects"].empty());
    EXPECT_GE(json_get_int64(rec, "created", 0), before);
    const std::string id = json_get_string(rec, "id");
    ASSERT_FALSE(id.empty());
    const json* kept = store_get(s, "docmarks", id);
    ASSERT_NE(kept, nullptr);
    // The record handed back must equal the stored one in every member, id and creation time
    // included.
    EXPECT_EQ(json_dump(*kept, -1), json_dump(rec, -1));
  }
}

TEST(MarksAdd, LongQuoteCutOnACharacterBoundary) {
  struct Case {
    std::string quote;
    size_t kept;
  };
  const std::string e_acute = "\xC3\xA9";
  // The limit is 2000 bytes, not characters. In the first case byte 2000 is the first half of the
  // two-byte "é", so the cut moves back to 1999; in the second the "é" ends exactly at 2000 and
  // only the "b" goes.
  for (const Case& c : std::vector<Case>{
           {std::string(1999, 'a') + e_acute, 1999},    // 2001 bytes, the cut inside the last character
           {std::string(1998, 'a') + e_acute + "b", 2000},
           {std::string(2000, 'a'), 2000},
           {"  " + std::string(2000, 'a') + "  ", 2000},  // trimmed before the limit
       }) {
    Store s;
    const json rec = marks_add(s, "d", "D", 0, {}, c.quote, "", 0);
    const std::string q = json_get_string(rec, "quote");
    EXPECT_EQ(q.size(), c.kept);
    EXPECT_EQ(q, c.quote.substr(c.quote.find('a'), c.kept));
  }
}

TEST(MarksRectsOf, OnlyArraysOfFourNumbers) {
  struct Case {
    const char* record;
    const char* rects;
  };
  // A faulty entry is skipped alone and its neighbours are kept. Nothing is limited to 0..1 when
  // read: 1e308 is beyond a float and arrives as inf.
  for (const Case& c : std::vector<Case>{
           {R"({})", ""},
           {R"({"rects":"0,0,1,1"})", ""},
           {R"({"rects":{"a":[0,0,1,1]}})", ""},
           {R"({"rects":[]})", ""},
           {R"({"rects":[[0,0,1,1]]})", "[0,0,1,1]"},
           {R"({"rects":[[0.25,0.5,0.75,1.0],[1,2,3]]})", "[0.25,0.5,0.75,1]"},
           {R"({"rects":[[0,0,1,"1"],[0,0,1,null],[0,0,1,1,1],[[0],0,1,1],7,[0.5,0.5,0.5,0.5]]})",
            "[0.5,0.5,0.5,0.5]"},
           {R"({"rects":[[1e308,-1e308,18446744073709551615,-3]]})", "[inf,-inf,1.84467e+19,-3]"},
           {R"([[0,0,1,1]])", ""},
       }) {
    EXPECT_EQ(rects_text(marks_rects_of(json_parse_safe(c.record))), c.rects) << c.record;
  }
}

TEST(MarksOrder, PageThenTopThenCreation) {
  // On page 1 the top decides first, then the time of creation. Of the mark with two rectangles
  // the higher one counts, at 0.3, so it ties with "high-0.3" and wins by its creation time, 5
  // against 10. Marks without rectangles follow, the older first.
  const std::vector<json> marks = {
      mark_of(1, json::array(), 50, "note-late"),
      mark_of(1, json::array({json::array({0.2, 0.3, 0.6, 0.4})}), 10, "high-0.3"),
      mark_of(1, json::array(), 40, "note-early"),
      mark_of(1, json::array({json::array({0.5, 0.1, 0.5, 0.1})}), 90, "pin-0.1"),
      mark_of(0, json::array(), 99, "page0-note"),
      mark_of(1, json::array({json::array({0.1, 0.9, 0.2, 0.95}), json::array({0.1, 0.3, 0.2, 0.35})}), 5,
              "two-rects-top-0.3"),
      json{{"quote", "no-page"}},
  };
  Store s;
  // The loop stores copies. The last mark has no "doc", so marks_for_doc leaves it out, and it is
  // compared directly further down.
  for (json m : marks) store_put(s, "docmarks", m);
  const std::vector<json> sorted = marks_for_doc(s, "d1");
  EXPECT_EQ(quotes_of(sorted), "page0-note pin-0.1 two-rects-top-0.3 high-0.3 note-early note-late ");
  EXPECT_TRUE(marks_before(marks[3], marks[1]));
  EXPECT_FALSE(marks_before(marks[1], marks[3]));
  EXPECT_TRUE(marks_before(marks[6], marks[0]));  // no page counts as page 0
  // A mark isn't before itself: std::sort needs a strict order like this.
  EXPECT_FALSE(marks_before(marks[2], marks[2]));
}

TEST(MarksForDoc, LiveRecordsOfExactlyThatKey) {
  Store s;
  marks_add(s, "dabc", "A", 0, {}, "mine", "", 0);
  marks_add(s, "dABC", "A", 0, {}, "other case", "", 0);
  marks_add(s, "dab", "A", 0, {}, "prefix", "", 0);
  const json gone = marks_add(s, "dabc", "A", 0, {}, "removed", "", 0);
  store_remove(s, "docmarks", json_get_string(gone, "id"));
  // This record must match neither a real key nor the empty one asked for last.
  json odd = {{"doc", 5}, {"quote", "number key"}};
  store_put(s, "docmarks", odd);
  EXPECT_EQ(quotes_of(marks_for_doc(s, "dabc")), "mine ");
  EXPECT_EQ(quotes_of(marks_for_doc(s, "")), "");
}

TEST(MarksForDoc, CacheFollowsTheStore) {
  Store s;
  MarksCache cache;
  marks_add(s, "d1", "A", 3, {}, "first", "", 0);
  marks_add(s, "d2", "B", 0, {}, "elsewhere", "", 0);
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d1")), "first ");
  // Page 1 comes before page 3, so the new mark has to go in front of the one already cached, not
  // at the end.
  const json added = marks_add(s, "d1", "A", 1, {}, "second", "", 0);
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d1")), "second first ");
  json other = {{"front", "x"}};
  store_put(s, "cards", other);
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d1")), "second first ");
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d2")), "elsewhere ");
  store_remove(s, "docmarks", json_get_string(added, "id"));
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d1")), "first ");
  // Changes taken one by one give what a full read gives: an edit, a mark
  // moved to this document and one moved away, equal keys in id order.
  for (int i = 0; i < 4; ++i) marks_add(s, "d1", "A", 2, {}, "same " + std::to_string(i), "", 0);
  // The record is changed through the store's own pointer, and store_touch then reports it. The
  // mark under "d2" is moved the same way, by changing its "doc".
  json* first = store_get(s, "docmarks", json_get_string(*store_list(s, "docmarks", [](const json& r) {
                                                           return json_get_string(r, "quote") == "first";
                                                         })[0],
                                                         "id"));
  (*first)["note"] = "edited";
  store_touch(s, "docmarks", json_get_string(*first, "id"));
  json* away = store_list(s, "docmarks", [](const json& r) { return json_get_string(r, "quote") == "elsewhere"; })[0];
  (*away)["doc"] = "d1";
  store_touch(s, "docmarks", json_get_string(*away, "id"));
  EXPECT_EQ(marks_for_doc_cached(cache, s, "d1"), marks_for_doc(s, "d1"));
  // "first" lies on page 3, behind the moved mark on page 0 and the four on page 2, so it is the
  // last entry.
  EXPECT_EQ(json_get_string(marks_for_doc_cached(cache, s, "d1").back(), "note"), "edited");
  (*away)["doc"] = "d2";
  store_touch(s, "docmarks", json_get_string(*away, "id"));
  EXPECT_EQ(marks_for_doc_cached(cache, s, "d1"), marks_for_doc(s, "d1"));
  EXPECT_EQ(marks_for_doc_cached(cache, s, "d1").size(), 5u);

  // The whole content replaced (a data file loaded again).
  Store fresh;
  marks_add(fresh, "d1", "A", 0, {}, "loaded", "", 0);
  // The content is replaced inside the same Store object, so the cache can't go by the object's
  // address.
  s = fresh;
  EXPECT_EQ(quotes_of(marks_for_doc_cached(cache, s, "d1")), "loaded ");
}

TEST(MarksExport, Markdown) {
  struct Case {
    const char* name;
    std::vector<json> marks;
    std::vector<std::string> labels;
    std::string markdown;
  };
  // A heading is written when the page differs from that of the mark before. Marks aren't sorted
  // here, so page 4 comes before page 2 if given that way. A page without a label, or with an
  // empty one, is headed by its index plus 1. The author follows the note in brackets, or stands
  // on a line alone when there is only a quote. A mark without words still brings its heading.
  const std::vector<Case> cases = {
      {"quote, note and author",
       {{{"page", 0}, {"quote", "a\nb"}, {"note", "  see this  "}, {"author", "sam"}}},
       {"Page 1"},
       "# Notes on Lecture 1\n\n## Page 1\n\n> a\n> b\nsee this (sam)\n"},
      {"note only, labels, page change",
       {{{"page", 1}, {"note", "only a note"}},
        {{"page", 1}, {"quote", " kept words "}},
        {{"page", 4}, {"quote", "q"}, {"author", "kim"}},
        {{"page", 2}, {"quote", " "}, {"note", ""}}},
       {"Slide 1", "Slide 2", ""},
       "# Notes on Lecture 1\n\n## Slide 2\n\nonly a note\n\n> kept words\n\n## Page 5\n\n> q\n(kim)\n\n## Page 3\n"},
      {"empty label and no labels",
       {{{"page", 0}, {"quote", "x\n\ny"}}, {{"page", -2}, {"note", "n"}}},
       {""},
       "# Notes on Lecture 1\n\n## Page 1\n\n> x\n> \n> y\n\n## Page -1\n\nn\n"},
      {"no marks", {}, {}, "# Notes on Lecture 1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marks_export_markdown(c.marks, "Lecture 1", c.labels), c.markdown) << c.name;
  }
}

}  // namespace
