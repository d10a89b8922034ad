// The "Highlights and notes" panel, the note editor and "Highlight a
// passage" drawn headless over the student's own marks: the list and its
// empty state, a row opening the editor, the editor's Save and its cleanup on
// closing, the note for Materials, the typed words' search line, and every
// text's Arabic entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/screens/docs_state.h"
#include "docs/screens/marks_hooks.h"
#include "support/screen_fixture.h"
#include "ui/icons.h"

namespace {

constexpr const char* kKey = "d00000000000000aa";

DocPage page_of(const std::string& label, const std::string& text) {
  DocPage p;
  p.label = label;
  p.text = text;
  return p;
}

class MarksPanelGui : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    st_.doc.name = "Lecture 1.pdf";
    st_.doc.pages = {page_of("Page 1", "The Cell Wall is thick.\nIt holds water."), page_of("Page 2", "Osmosis.")};
    st_.doc_open = true;
    st_.marks.doc_key = kKey;
    st_.panel = 4;
  }
  void show() {
    frame([&] {
      rtl_capture_frame_begin();
      marks_panel(st_, app_);
      marks_note_popup(st_, app_);
      marks_highlight_typed_text(st_, app_);
    });
  }
  void click(const std::string& text) {
    click_drawn_text(text, [&] { show(); });
  }
  // Escape closes the dialog on top (it must have been on top for a frame).
  void escape() {
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    show();
  }
  std::string add(int page, std::vector<MarkRect> rects, const std::string& quote, const std::string& note) {
    return json_get_string(marks_add(app_.store, kKey, st_.doc.name, page, rects, quote, note, 1), "id");
  }
  bool live(const std::string& id) { return !store_was_deleted(app_.store, "docmarks", id); }
};

TEST_F(MarksPanelGui, EmptyDocumentShowsOnlyItsLine) {
  show();
  EXPECT_TRUE(shown("Nothing yet. Highlight a passage by its words, or add a note to this page."));
  EXPECT_FALSE(shown("Save them to Materials"));
  // Another document's marks aren't this one's.
  marks_add(app_.store, "d00000000000000bb", "Other.pdf", 0, {}, "elsewhere", "", 0);
  show();
  EXPECT_FALSE(shown("\"elsewhere\""));
}

// A row opens the editor on its mark; closing an empty page note drops it,
// while a pinned note with no text stays.
TEST_F(MarksPanelGui, RowsOpenTheEditorAndEmptyPageNotesGoOnClose) {
  const std::string pin = add(1, {MarkRect{0.5f, 0.5f, 0.5f, 0.5f}}, "", "");
  const std::string quoted = add(0, {MarkRect{0.1f, 0.1f, 0.4f, 0.12f}}, "the cell wall", "thick!");
  show();
  EXPECT_TRUE(shown("\"the cell wall\""));
  EXPECT_TRUE(shown("thick!"));
  EXPECT_TRUE(shown("Page 2"));

  click("\"the cell wall\"");
  EXPECT_EQ(st_.marks.note_mark_id, quoted);
  show();
  EXPECT_TRUE(shown("the cell wall"));  // the quote box
  EXPECT_EQ(st_.marks.note_text, "thick!");
  // The field has the keyboard from the frame after opening (its caret at the start).
  ImGui::GetIO().AddInputCharactersUTF8("Really. ");
  show();
  click("Save");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "docmarks", quoted), "note"), "Really. thick!");
  EXPECT_TRUE(st_.marks.note_mark_id.empty());
  show();
  EXPECT_TRUE(shown("Really. thick!"));  // the list follows the change

  // A new page note without text, as "Page note" makes it, is removed again by "Close".
  const std::string page_note = add(0, {}, "", "");
  st_.marks.note_mark_id = page_note;
  st_.marks.note_open = true;
  show();
  click("Close");
  EXPECT_FALSE(live(page_note));
  // The same by Escape.
  const std::string escaped = add(0, {}, "", "");
  st_.marks.note_mark_id = escaped;
  st_.marks.note_open = true;
  escape();
  EXPECT_FALSE(live(escaped));
  EXPECT_TRUE(st_.marks.note_mark_id.empty());

  st_.marks.note_mark_id = pin;
  st_.marks.note_open = true;
  show();
  click("Close");
  EXPECT_TRUE(live(pin));
  EXPECT_TRUE(live(quoted));
}

TEST_F(MarksPanelGui, SaveThemToMaterialsMakesANote) {
  add(0, {}, "a quote", "see this");
  show();
  click("Save them to Materials");
  std::vector<json*> notes = store_list(app_.store, "notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(json_get_string(*notes[0], "title"), "Notes: Lecture 1");
  EXPECT_EQ(json_get_string(*notes[0], "body"), "# Notes on Lecture 1.pdf\n\n## Page 1\n\n> a quote\nsee this\n");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved to Materials: Notes: Lecture 1"});
}

TEST_F(MarksPanelGui, TypedWordsAreLookedForOnTheCurrentPage) {
  struct Case {
    int page;
    const char* words;
    bool found;
  };
  for (const Case& c : {Case{0, "the cell WALL", true}, Case{0, "is thick. It", false}, Case{1, "the cell wall", false},
                        Case{1, " osmosis ", true}}) {
    st_.page = c.page;
    st_.marks.typed_words = c.words;
    st_.marks.typed_open = true;
    show();
    show();
    EXPECT_EQ(shown("Found on this page"), c.found) << c.words;
    EXPECT_EQ(shown("Those words aren't on this page as typed."), !c.found) << c.words;
    click("Cancel");
    EXPECT_FALSE(shown("Highlight a passage"));
  }
}

TEST_F(MarksPanelGui, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    show();
    const std::string id = add(0, {MarkRect{0.1f, 0.1f, 0.4f, 0.12f}}, "the cell wall", "thick!");
    add(1, {}, "", "");
    show();
    st_.marks.note_mark_id = id;
    st_.marks.note_open = true;
    show();
    show();
    escape();
    EXPECT_TRUE(st_.marks.note_mark_id.empty());
    st_.marks.typed_open = true;
    st_.marks.typed_words = "the cell wall";
    show();
    show();
    st_.marks.typed_words = "nowhere";
    escape();
    store_remove_where(app_.store, "docmarks", "doc", kKey);
  }
  const std::vector<std::string> kept = {"\"the cell wall\"", "the cell wall", "thick!", "Debug", "nowhere"};
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
}

}  // namespace
