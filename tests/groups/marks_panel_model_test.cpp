/*
 * Builds small lists of marks as JSON and checks what the notes panel makes of them: the rows it
 * lists, who may edit a mark, the annotations for a PDF, the search for typed words and the
 * markdown note. The helpers own, group and shared make the marks, and two_pages the document they
 * lie in. Apart from the last, the tests pass plain values in and share no state. The last one
 * works on a Store, and its steps depend on each other: a mark dropped early must stay gone for
 * the later calls.
 */
#include "groups/marks_panel_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The second label is "Slide B" and not "Page 2", so a test can tell a label taken from the
// document from the fallback to the page number.
Document two_pages() {
  Document doc;
  doc.name = "Lecture 1.pdf";
  doc.pages.resize(2);
  doc.pages[0].label = "Page 1";
  doc.pages[1].label = "Slide B";
  return doc;
}

// An own mark has neither "author" nor "shared", which sets it apart from the group marks below.
json own(int page, json rects, std::string quote, std::string note, int color = 0, std::string id = "m") {
  return json{{"id", std::move(id)},     {"page", page},  {"rects", std::move(rects)}, {"quote", std::move(quote)},
              {"note", std::move(note)}, {"color", color}};
}

json group(std::string id, int page, std::string note, std::string author, std::string reply_to = "") {
  json m = {{"id", std::move(id)},     {"page", page}, {"rects", json::array()},     {"quote", ""},
            {"note", std::move(note)}, {"color", 1},   {"author", std::move(author)}};
  if (!reply_to.empty()) m["reply_to"] = std::move(reply_to);
  return m;
}

// The combined-list copy of a group mark.
json shared(json m) {
  // m is a copy, so the caller's mark keeps its bare id. The first test needs both forms: "g1" in
  // the group's list and "s:g1" in the combined one.
  m["id"] = "s:" + json_get_string(m, "id");
  m["shared"] = true;
  return m;
}

}  // namespace

TEST(MarksPanelRows, HeadingsLinesAndReplies) {
  const json g1 = group("g1", 1, "look here", "Bo");
  const json g2 = group("g2", 1, "and here", "Cy");
  // Replies name their parent by its bare id: r1 answers g1, and r2, r3 and r4 answer g2. The
  // counts expected below are therefore 1 and 3.
  const json group_marks = json::array({g1, g2, group("r1", 1, "yes", "Ana", "g1"), group("r2", 1, "no", "Cy", "g2"),
                                        group("r3", 1, "maybe", "Bo", "g2"), group("r4", 1, "ok", "Ana", "g2")});
  const std::string long_quote(120, 'q');
  const std::string long_note(200, 'n');
  // The six entries lie on pages 0, 0, 1, 1, 1 and 7, already in page order. A heading goes before
  // each new page, which puts the headings at rows 0, 3 and 7.
  const std::vector<json> combined = {
      own(0, json::array({json::array({0.1, 0.1, 0.5, 0.12})}), "  two\nlines  ", "  a note  ", 2, "a"),
      own(0, json::array(), "", "   ", 0, "b"),
      own(1, json::array({json::array({0.1, 0.1, 0.5, 0.12})}), long_quote, long_note, 9, "c"),
      shared(g1),
      shared(g2),
      own(7, json::array(), "", "past the end", -3, "d"),
  };
  const std::vector<MarksPanelRow> rows = marks_panel_rows(combined, group_marks, two_pages());

  // Replies are counted under their parent, never listed: 6 entries and 3 headings.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_TRUE(rows[0].heading);
  EXPECT_EQ(rows[0].first, "Page 1");
  EXPECT_EQ(rows[1].first, "\"two lines\"");
  EXPECT_EQ(rows[1].second, "a note");
  EXPECT_EQ(rows[1].rgb, 0x64B5F6u);
  EXPECT_FALSE(rows[1].shared);
  // Quote and note are both blank here, so a placeholder takes the first line, and first_is_label
  // tells it from words the user wrote.
  EXPECT_EQ(rows[2].first, "(an empty note)");
  EXPECT_TRUE(rows[2].first_is_label);
  EXPECT_TRUE(rows[2].second.empty());

  EXPECT_TRUE(rows[3].heading);
  EXPECT_EQ(rows[3].first, "Slide B");
  // The quote is cut to 90 bytes and the note to 140 (each then marked with "...").
  EXPECT_EQ(rows[4].first, "\"" + std::string(90, 'q') + "...\"");
  EXPECT_EQ(rows[4].second, std::string(140, 'n') + "...");
  EXPECT_EQ(rows[4].rgb, 0xFFB74Du);  // colour 9 clamped to Orange
  EXPECT_EQ(rows[5].first, "look here");
  EXPECT_EQ(rows[5].author, "Bo");
  EXPECT_EQ(rows[5].replies, 1);
  EXPECT_EQ(rows[5].id, "s:g1");
  EXPECT_EQ(rows[6].replies, 3);

  // A page beyond the document's last page is headed by its number from 1.
  EXPECT_TRUE(rows[7].heading);
  EXPECT_EQ(rows[7].first, "Page 8");
  EXPECT_EQ(rows[8].first, "past the end");
  EXPECT_EQ(rows[8].rgb, 0xFFD54Fu);
  // entry is the index in combined, not in rows: headings shift the last mark to row 8, yet it is
  // entry 5.
  EXPECT_EQ(rows[8].entry, 5);

  EXPECT_EQ(marks_panel_replies_text(0), "");
  EXPECT_EQ(marks_panel_replies_text(1), " - 1 reply");
  EXPECT_EQ(marks_panel_replies_text(3), " - 3 replies");
}

TEST(MarksPanelRows, EmptyLabelFallsBackToThePageNumber) {
  Document doc = two_pages();
  doc.pages[1].label.clear();
  // Without a label the title is the page index plus 1, even for an index out of range: -1 gives
  // "Page 0".
  EXPECT_EQ(marks_panel_page_title(doc, 1), "Page 2");
  EXPECT_EQ(marks_panel_page_title(doc, -1), "Page 0");
  EXPECT_TRUE(marks_panel_rows({}, json::array(), doc).empty());
}

TEST(MarksPanelRights, OwnMarksAuthorsAndGroupOwner) {
  const json mine = own(0, json::array(), "", "");
  const json by_bo = shared(group("g1", 0, "x", "Bo"));
  EXPECT_TRUE(marks_entry_editable(mine, ""));
  EXPECT_TRUE(marks_entry_editable(by_bo, "Bo"));
  EXPECT_FALSE(marks_entry_editable(by_bo, "Ana"));
  // Before the group list came the user's name is unknown: nothing of the group's is editable.
  EXPECT_FALSE(marks_entry_editable(shared(group("g2", 0, "x", "")), ""));

  const json groups = json::array({{{"id", "G1"}, {"owner", "Ana"}}, {{"id", "G2"}, {"owner", "Bo"}}});
  EXPECT_TRUE(marks_owns_group(groups, "G1", "Ana"));
  EXPECT_FALSE(marks_owns_group(groups, "G2", "Ana"));
  EXPECT_FALSE(marks_owns_group(groups, "G3", "Ana"));
  // The same holds for owners: an empty owner equals an empty name, but nobody owns the group.
  EXPECT_FALSE(marks_owns_group(json::array({{{"id", "G1"}, {"owner", ""}}}), "G1", ""));
  EXPECT_EQ(marks_server_id("s:abc"), "abc");
  EXPECT_EQ(marks_server_id("abc"), "abc");
}

TEST(MarksPanelAnnotations, NotesHighlightsAndColours) {
  json group_note = shared(group("g1", 3, "theirs", "Bo"));
  // One rectangle with no width and no height is how a pinned note stores its point, here (0.4,
  // 0.6).
  group_note["rects"] = json::array({json::array({0.4, 0.6, 0.4, 0.6})});
  const std::vector<json> combined = {
      own(0, json::array(), "", "page note", 1),
      group_note,
      own(2, json::array({json::array({0.1, 0.2, 0.3, 0.25}), json::array({0.1, 0.3, 0.2, 0.35})}), "words", "", 7),
      own(-2, json::array({json::array({0.5, 0.5, 0.5, 0.5}), json::array({0.5, 0.6, 0.5, 0.7})}), "", "", -1),
  };
  const std::vector<PdfAnnotation> a = marks_pdf_annotations(combined);
  ASSERT_EQ(a.size(), 4u);
  // A page note sits at the page's top right corner.
  EXPECT_TRUE(a[0].rects.empty());
  EXPECT_FLOAT_EQ(a[0].pin_x, 0.95f);
  EXPECT_FLOAT_EQ(a[0].pin_y, 0.02f);
  EXPECT_EQ(a[0].text, "page note");
  EXPECT_EQ(a[0].color, 0x81C784);
  // A pinned note keeps its point; group marks keep their author.
  EXPECT_EQ(a[1].page, 3);
  EXPECT_TRUE(a[1].rects.empty());
  EXPECT_FLOAT_EQ(a[1].pin_x, 0.4f);
  EXPECT_FLOAT_EQ(a[1].pin_y, 0.6f);
  EXPECT_EQ(a[1].author, "Bo");
  // A highlight keeps every rectangle; colours are clamped into the palette.
  ASSERT_EQ(a[2].rects.size(), 2u);
  EXPECT_FLOAT_EQ(a[2].rects[1].y1, 0.35f);
  EXPECT_EQ(a[2].color, 0xFFB74D);
  // Two zero-width rectangles are not a pin: both are kept as the mark's.
  EXPECT_EQ(a[3].rects.size(), 2u);
  EXPECT_EQ(a[3].page, 0);
  EXPECT_EQ(a[3].color, 0xFFD54F);
}

TEST(MarksTypedFound, AsciiCaseOnlyAndAsTheyStand) {
  const std::string page = "The Krebs cycle\nmakes ATP in the mitochondria. Café au lait.";
  struct Case {
    const char* words;
    bool found;
  };
  // Blanks around the typed words are dropped, while those between them must match exactly. Words
  // that are empty after trimming are found nowhere, though a plain substring search would find an
  // empty text in any page.
  for (const Case& c : std::vector<Case>{{"krebs CYCLE", true},
                                         {"  atp in  ", true},
                                         {"Café", true},
                                         {"CAFÉ", false},  // only ASCII letters are folded
                                         {"krebs  cycle", false},
                                         {"cycle makes", false},  // a blank where the page has a line break
                                         {"cycle\nmakes", true},
                                         {"   ", false},
                                         {"", false},
                                         {"lysosome", false}}) {
    EXPECT_EQ(marks_typed_found(page, c.words), c.found) << c.words;
  }
}

TEST(MarksMaterialsNote, TitleFromTheNameAndTheMarkdownBody) {
  const std::vector<json> combined = {own(1, json::array(), "a quote", "see this")};
  const json note = marks_materials_note(combined, two_pages());
  // The title drops ".pdf" while the heading in the body keeps the document's full name. The mark
  // on page 1 comes under that page's label, "Slide B".
  EXPECT_EQ(json_get_string(note, "title"), "Notes: Lecture 1");
  EXPECT_EQ(json_get_string(note, "body"), "# Notes on Lecture 1.pdf\n\n## Slide B\n\n> a quote\nsee this\n");
}

TEST(MarksNoteEditorStore, SaveAndTheEmptyPageNoteCleanup) {
  Store store;
  // Four marks that differ in what they hold: nothing at all, one rectangle, a quote, and a note
  // of blanks alone. Only the first and the last count as empty.
  const std::string page_note = json_get_string(marks_add(store, "d1", "L.pdf", 0, {}, "", "", 0), "id");
  const std::string pin =
      json_get_string(marks_add(store, "d1", "L.pdf", 0, {MarkRect{0.3f, 0.3f, 0.3f, 0.3f}}, "", "", 0), "id");
  const std::string typed = json_get_string(marks_add(store, "d1", "L.pdf", 0, {}, "some words", "", 0), "id");
  const std::string blank = json_get_string(marks_add(store, "d1", "L.pdf", 0, {}, "", "  \n ", 0), "id");

  // An empty page note isn't kept; a pinned note keeps its one rectangle and
  // a typed highlight its quote.
  EXPECT_TRUE(marks_drop_if_empty(store, page_note));
  EXPECT_TRUE(store_was_deleted(store, "docmarks", page_note));
  EXPECT_FALSE(marks_drop_if_empty(store, page_note));  // gone already
  EXPECT_FALSE(marks_drop_if_empty(store, pin));
  EXPECT_FALSE(marks_drop_if_empty(store, typed));
  EXPECT_TRUE(marks_drop_if_empty(store, blank));
  EXPECT_FALSE(marks_drop_if_empty(store, "no-such-id"));

  const int64_t before = json_get_int64(*store_get(store, "docmarks", pin), "updated_at", 0);
  ASSERT_TRUE(marks_save_own_note(store, pin, "my note", 12));
  const json& saved = *store_get(store, "docmarks", pin);
  EXPECT_EQ(json_get_string(saved, "note"), "my note");
  EXPECT_EQ(json_get_int(saved, "color", -1), 4);
  // Strictly greater: the save must move the time on even when it follows the creation at once.
  EXPECT_GT(json_get_int64(saved, "updated_at", 0), before);
  // A save that comes after the note was dropped reports false, as there is no record left to
  // change.
  EXPECT_FALSE(marks_save_own_note(store, page_note, "late", 0));
}
