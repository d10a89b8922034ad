// The Notes screen drawn headless: autosave after the last edit and on
// leaving, opening and reloading notes, notes changed or deleted elsewhere,
// the list's empty states and course filter, the More menu's actions, the
// hand-offs, dropped and typed files, and the Arabic of all it draws.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "docs/screens/notes_screen.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

using Strings = std::vector<std::string>;

// Another screen to be current.
class OtherScreen : public Screen {
 public:
  const char* id() const override { return "dashboard"; }
  const char* title() const override { return "Today"; }
  void draw(App&) override {}
};

// The base class's own state is a bare int here: the state under test lives inside the screen
// object and is reached through st(). Tests change the store or feed ImGui input, then draw frames
// with show(), and read back the state, the store, the captured texts and the notices.
class NotesScreenTest : public ScreenFixture<int> {
 protected:
  TempDir dir_;
  NotesScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    ImGui::GetIO().DisplaySize = ImVec2(1300, 900);
    // The tests move this clock themselves through later(), so waits such as the autosave's can be
    // stepped to either side of their limit.
    app_.app_time = 100;
    auto screen = std::make_unique<NotesScreen>("materials", "Notes", true);
    // The raw pointer is taken before the move, and app_.screens owns the object from then on. It
    // stays good as long as that entry isn't removed.
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    // Tags go in beside the screens in the same order. The order also fixes the indexes the tests
    // use: 0 is the Notes screen, 1 the other one.
    app_.screen_tags.push_back(screen_tag<NotesScreen>());
    app_.screens.push_back(std::make_unique<OtherScreen>());
    app_.screen_tags.push_back(screen_tag<OtherScreen>());
  }
  void TearDown() override {
    // Waiting draws frames, so it has to come before the base class takes the context down. A job
    // a test left behind is finished here.
    wait_for_import();
    // The narrow layout isn't held in this fixture, so a test that stops halfway would otherwise
    // hand it on to the next.
    ui_set_narrow(false);
    ScreenFixture::TearDown();
  }
  NotesState& st() { return screen_->state; }

  // One frame of the app: the tick, then the screen.
  void show() {
    // The tick comes first, so a save or a change it picks up from the store is already in what
    // this frame draws.
    notes_screen_tick(app_, st());
    frame(
        [&] {
          rtl_capture_frame_begin();
          notes_screen_draw(app_, st());
        },
        1200);
  }
  void later(double seconds) {
    // Time moves before the frame, so the tick inside show() already sees the new time.
    app_.app_time += seconds;
    show();
  }
  void click(const std::string& text, bool whole = true) { click_drawn_text(text, [&] { show(); }, 0, whole); }
  void hover(const std::string& text, bool whole = true) { hover_drawn_text(text, [&] { show(); }, whole); }
  static int count_shown(const std::string& text) {
    int n = 0;
    for (const std::string& t : texts()) n += t == text;
    return n;
  }

  std::string put(const std::string& title, const std::string& body, const std::string& subject = "") {
    // No id is given: the store makes one, and it is read from the stored note. An empty
    // subject_id is a note without a course.
    json note = {{"title", title}, {"body", body}, {"subject_id", subject}};
    return json_get_string(store_put(app_.store, "notes", note), "id");
  }
  json* note(const std::string& id) { return store_get(app_.store, "notes", id); }
  std::string field(const std::string& id, const char* key) {
    const json* n = note(id);
    // A missing note reads as "(gone)" and not as an empty text, so a check for an empty body
    // can't pass on a deleted note.
    return n ? json_get_string(*n, key) : "(gone)";
  }
  void open(const std::string& id) {
    notes_open_note(app_, st(), note(id));
    show();
  }
  // A change made elsewhere (another device, through sync).
  void change_elsewhere(const std::string& id, const char* key, const std::string& value) {
    (*note(id))[key] = value;
    // Writing through the pointer goes past the store, so the touch is what marks the note as
    // changed.
    store_touch(app_.store, "notes", id);
  }
  Strings live_titles() {
    Strings out;
    for (const json* n : store_list(app_.store, "notes")) out.push_back(json_get_string(*n, "title"));
    // Sorted, so that the comparisons don't depend on the order the store lists notes in.
    std::sort(out.begin(), out.end());
    return out;
  }

  // An item of the note pane (inside the two-column table).
  static ImGuiID pane_item(const char* label) {
    // Rebuilds ImGui's id from the outside in: the window "w", then "materials", then the label.
    // It must follow the ids the screen pushes, and "w" must have been drawn once or the lookup
    // gives null.
    return ImHashStr(label, 0, ImHashStr("materials", 0, ImGui::FindWindowByName("w")->ID));
  }
  static ImGuiWindow* top_popup() {
    // ImGui fills in the entry's Window when the popup is first drawn, so this can be null just
    // after opening as well as when nothing is open.
    return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
  }
  // Focuses the field, selects its text and types over it; the field stays
  // active.
  void type_over(ImGuiID id, const char* text) {
    show();
    // ImGui carries out the activation in the next frame, and the field's edit state exists from
    // then on. That is why a frame is drawn before the state is asked for.
    ImGui::ActivateItemByID(id);
    show();
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    // A failed ASSERT returns from this helper and not from the test, which goes on and may report
    // follow-up failures.
    ASSERT_NE(state, nullptr);
    state->SelectAll();
    // An empty text would queue no characters and leave the selection standing, so clearing a
    // field takes a Backspace instead.
    if (*text)
      ImGui::GetIO().AddInputCharactersUTF8(text);
    else
      key(ImGuiKey_Backspace);
    show();
    show();  // what is drawn above the field follows
  }
  void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    show();
    // The release is queued here and takes effect in the next frame drawn, so the key is held for
    // just the one frame above.
    ImGui::GetIO().AddKeyEvent(k, false);
  }
  // A click on the empty display beside the window: open popups close.
  void click_away() {
    ImGuiIO& io = ImGui::GetIO();
    // x 1250 lies between the 1200 given to frame() and the display's 1300. The move, the press
    // and the release each get a frame of their own.
    io.AddMousePosEvent(1250, 880);
    show();
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
  }
  void let_go() {
    // Takes the focus away and keeps what was typed. Escape wouldn't do, as ImGui's text field
    // then puts back the text it had when it was activated.
    ImGui::ClearActiveID();
    show();
  }
  void type_body(const char* text) { type_over(pane_item("##body"), text); }
  void more() {
    char label[16];
    // The icon is part of the hashed label: "##" hides what follows it from view but leaves all of
    // it in the id.
    std::snprintf(label, sizeof label, "%s##more", icon(Icon::more));
    show();
    ImGui::ActivateItemByID(pane_item(label));
    // The first frame carries out the activation and opens the menu. The second draws it at its
    // fitted size, so its items can be found and clicked.
    show();
    show();
    ASSERT_NE(top_popup(), nullptr);
  }
  // The popups by a text of theirs.
  bool lines_open() {
    show();
    return shown("Add the cards written in this note to");
  }
  bool import_open() {
    show();
    return shown("Tip: you can also drop it on the window.");
  }
  // The word line under the title.
  static std::string word_line() {
    // Both the separator and one of the two endings are asked for, so another text with a word
    // count isn't taken for this line. With no such line the result is empty.
    for (const std::string& t : texts())
      if (t.find(" words  -  ") != std::string::npos && (t.ends_with("editing...") || t.ends_with("saved")))
        return t;
    return "";
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_file_raw(path, bytes);
    return path;
  }
  std::string slides(const std::string& name) {
    // The same slides under a name of the test's choosing, since an imported note takes its title
    // from the file name.
    return file(name, read_file_raw(VD_TEST_DIR "/../fixtures/slides.pptx"));
  }
  // Frames until the file being read is a note (or its error).
  bool wait_for_import() {
    // A finished job is taken over while a frame runs, so sleeping alone would never end the wait.
    // 2000 rounds of 5 ms give it at least 10 seconds before the result is false.
    for (int i = 0; i < 2000 && st().import_job; ++i) {
      show();
      if (st().import_job) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !st().import_job;
  }
};

TEST_F(NotesScreenTest, SavedOneAndAHalfSecondsAfterTheLastEdit) {
  const std::string id = put("Cells", "");
  open(id);
  ASSERT_FALSE(st().reading);
  EXPECT_EQ(word_line(), "0 words  -  saved");
  type_body("a");
  EXPECT_EQ(st().body, "a");
  EXPECT_EQ(word_line(), "1 words  -  editing...");
  // 1.4 s is just short of the 1.5 s wait, so the text is still in the editor alone.
  later(1.4);
  EXPECT_TRUE(st().dirty);
  EXPECT_EQ(field(id, "body"), "");
  // Typing again within 1.5 s starts the wait again.
  type_body("ab cd");
  later(1.4);  // 2.8 s after the first edit
  EXPECT_EQ(field(id, "body"), "");
  EXPECT_EQ(word_line(), "2 words  -  editing...");
  // 1.4 + 0.2 = 1.6 s since the second edit, just past the wait.
  later(0.2);
  EXPECT_FALSE(st().dirty);
  EXPECT_EQ(field(id, "body"), "ab cd");
  EXPECT_EQ(word_line(), "2 words  -  saved");
  // Saving changes the note's own time stamp. The editor has to take it over, or its own save
  // would look like a change made elsewhere.
  EXPECT_EQ(st().loaded_updated_at, json_get_int64(*note(id), "updated_at", 0));
  EXPECT_EQ(take_toasts(), Strings{});
}

TEST_F(NotesScreenTest, LeavingTheScreenOrOpeningAnotherNoteSavesAtOnce) {
  const std::string first = put("First", "");
  const std::string second = put("Second", "");
  open(first);
  type_body("typed then left");
  let_go();
  app_.current_screen = 1;  // another screen is current: saved on its tick
  // The tick alone, with no drawing and no time passed: leaving the screen is what saves, not the
  // 1.5 s wait.
  notes_screen_tick(app_, st());
  EXPECT_EQ(field(first, "body"), "typed then left");
  app_.current_screen = 0;

  show();
  click("Write");
  type_body("more text");
  let_go();
  // The clock hasn't moved since the typing, so the save must come from opening the other note,
  // before its text replaces the editor's.
  click("Second");
  EXPECT_EQ(field(first, "body"), "more text");
  EXPECT_EQ(st().id, second);
  EXPECT_FALSE(st().dirty);
}

TEST_F(NotesScreenTest, ClearedTitleIsStoredAsUntitledAndShownInTheField) {
  const std::string id = put("Cells", "");
  open(id);
  type_over(pane_item("##title"), "");
  let_go();
  // Until the save the editor keeps the title empty, so the student can type a new one without
  // "Untitled" getting in the way.
  EXPECT_EQ(st().title, "");
  EXPECT_TRUE(shown("Untitled"));  // the list's row at once
  later(2);
  EXPECT_EQ(field(id, "title"), "Untitled");
  EXPECT_EQ(st().title, "Untitled");  // what the field shows
  EXPECT_EQ(st().base.title, "Untitled");
  EXPECT_FALSE(st().dirty);
}

TEST_F(NotesScreenTest, EmptyNoteOpensInWriteTextInRead) {
  // Blanks and line breaks alone count as an empty note.
  put("Blank", " \n ");
  put("Written", "# Osmosis\nWater moves.");
  show();
  click("Blank");
  EXPECT_FALSE(st().reading);
  click("Written");
  EXPECT_TRUE(st().reading);
  EXPECT_TRUE(shown("Osmosis"));
  EXPECT_TRUE(shown("Water moves."));
}

// The read view: headings at their sizes, bullets indented by their blanks,
// card lines in the accent colour, the rest as plain text.
TEST_F(NotesScreenTest, ReadViewDrawsTheLineKinds) {
  const std::string body = "# Big\n## Parts\n### Small\n- top\n  - one step\n    - two steps\nosmosis :: water\nplain\n";
  // Drawn twice, as the card fits its content from the second frame. The capture starts again each
  // time, so the positions below are those of the last frame.
  for (int i = 0; i < 2; ++i)
    frame(
        [&] {
          rtl_capture_frame_begin();
          notes_viewer(body);
        },
        1200);
  auto run = [](const std::string& text) {
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text) return t;
    // A lambda that returns a value can't use ASSERT. The missing text is reported here, and the
    // empty result makes the comparisons fail without a crash.
    ADD_FAILURE() << text;
    return CapturedText{};
  };
  const float em = 16;  // the sizes are whole pixels
  // With a 16 px base the heading is 16 x 1.35 = 21.6, drawn at a whole pixel size, hence the half
  // pixel allowed. The next two come to 18.88 and 16.8.
  EXPECT_NEAR(run("Big").font_size, em * 1.35f, 0.5f);
  EXPECT_NEAR(run("Parts").font_size, em * 1.18f, 0.5f);
  EXPECT_NEAR(run("Small").font_size, em * 1.05f, 0.5f);
  EXPECT_NEAR(run("plain").font_size, em, 0.5f);
  // Two leading blanks make one step of 0.6 em, 9.6 px here. Four blanks make two steps, 19.2 px.
  EXPECT_NEAR(run("one step").pos.x - run("top").pos.x, em * 0.6f, 0.01f);
  EXPECT_NEAR(run("two steps").pos.x - run("top").pos.x, em * 1.2f, 0.01f);
  EXPECT_GE(run("top").pos.x - run("plain").pos.x, em * 0.8f);
  EXPECT_NEAR(run("osmosis :: water").pos.x, run("plain").pos.x, 0.5f);
  ImGuiWindow* card = nullptr;
  // ImGui names a child window after its parent, then its own name and id, so the card is found by
  // the start of its name.
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).starts_with("w/read_")) card = w;
  ASSERT_NE(card, nullptr);
  // The accent colour only on the card line.
  const Extent accent = extent_of(u32(ui_accent_color()), card->DrawList);
  ASSERT_GT(accent.count, 0);
  const CapturedText card_line = run("osmosis :: water");
  EXPECT_GE(accent.y0, card_line.pos.y);
  // The coloured pixels must end within 24 px (1.5 x 16) of the line's top, so colour on the plain
  // line below would fail.
  EXPECT_LE(accent.y1, card_line.pos.y + em * 1.5f);
}

TEST_F(NotesScreenTest, EmptyStatesAndNoMatches) {
  show();
  show();  // the cards fit their content from the second frame
  EXPECT_TRUE(shown("No notes yet"));
  EXPECT_TRUE(shown("Pick a note or create one"));
  EXPECT_FALSE(shown("No matches."));
  // The store is still empty, yet a search text alone is enough to change the message.
  st().search = "cells";
  show();
  EXPECT_TRUE(shown("No matches."));
  EXPECT_FALSE(shown("No notes yet"));

  st().search.clear();
  put("Loose", "no course");
  st().course_filter = "bio";  // kept by a course that is gone: nothing left of the notes
  show();
  EXPECT_TRUE(shown("No matches."));
  EXPECT_FALSE(shown("Loose"));
}

TEST_F(NotesScreenTest, CourseFilterEveryAndNoCourse) {
  // The note already names the course "bio", but no such course is stored yet.
  put("Cells", "one", "bio");
  put("Loose", "two");
  // No courses: no combo, every note listed.
  show();
  EXPECT_FALSE(shown("Every course"));
  EXPECT_EQ(st().course_filter, kNotesEveryCourse);
  EXPECT_TRUE(shown("Cells"));
  EXPECT_TRUE(shown("Loose"));

  json bio = {{"id", "bio"}, {"name", "Biology"}};
  store_put(app_.store, "subjects", bio);
  show();
  // Each change of filter takes two clicks: the first hits the text on the closed combo, the
  // second an entry of its list.
  click("Every course");
  click("No course");
  // The empty filter means notes without a course. It is a value of its own, apart from
  // kNotesEveryCourse.
  EXPECT_EQ(st().course_filter, "");
  EXPECT_FALSE(shown("Cells"));
  EXPECT_TRUE(shown("Loose"));
  click("No course");
  click("Biology");
  EXPECT_EQ(st().course_filter, "bio");
  EXPECT_TRUE(shown("Cells"));
  EXPECT_FALSE(shown("Loose"));
  click("Biology");
  click("Every course");
  EXPECT_TRUE(shown("Cells"));
  EXPECT_TRUE(shown("Loose"));
}

TEST_F(NotesScreenTest, CleanEditorFollowsTheStoredNote) {
  const std::string id = put("Cells", "old words");
  open(id);
  change_elsewhere(id, "body", "## New heading\nnew words");
  show();
  EXPECT_EQ(st().body, "## New heading\nnew words");
  // The base moves along with the body. Left at the old text, it would make the next save take the
  // student's edit for a clash with a change already shown.
  EXPECT_EQ(st().base.body, st().body);
  EXPECT_FALSE(st().dirty);
  show();
  EXPECT_TRUE(shown("New heading"));
  EXPECT_FALSE(shown("old words"));
}

TEST_F(NotesScreenTest, NoteDeletedElsewhereClosesOrComesBackAsANewNote) {
  const std::string clean = put("Clean", "text");
  open(clean);
  store_remove(app_.store, "notes", clean);
  show();
  EXPECT_EQ(st().id, "");
  show();
  EXPECT_TRUE(shown("Pick a note or create one"));
  EXPECT_EQ(take_toasts(), Strings{});

  const std::string dirty = put("Dirty", "");
  open(dirty);
  type_body("kept words");
  store_remove(app_.store, "notes", dirty);
  // One frame with the clock standing still: the text is rescued at once, without the autosave
  // wait.
  show();
  EXPECT_EQ(take_toasts(),
            Strings{"This note was deleted on another device - your text was saved as a new note."});
  ASSERT_NE(st().id, "");
  // The rescued text gets a new id, since the old one stays marked as deleted.
  EXPECT_NE(st().id, dirty);
  EXPECT_EQ(field(st().id, "body"), "kept words");
  EXPECT_EQ(field(st().id, "title"), "Dirty");
  EXPECT_FALSE(st().dirty);
}

TEST_F(NotesScreenTest, BodyChangedOnBothSidesKeepsTheOtherVersion) {
  const std::string id = put("Cells", "one");
  open(id);
  click("Write");
  type_body("mine");
  change_elsewhere(id, "body", "theirs");
  // At this save the base is "one", the editor has "mine" and the store "theirs". Both sides
  // differ from the base, so the editor's text keeps the note's id and the stored one moves to a
  // copy.
  later(2);
  EXPECT_EQ(take_toasts(),
            Strings{"This note was also changed on another device - that version was kept as a separate note."});
  EXPECT_EQ(field(id, "body"), "mine");
  EXPECT_EQ(live_titles(), (Strings{"Cells", "Cells (other version)"}));
  for (const json* n : store_list(app_.store, "notes"))
    if (json_get_string(*n, "title") == "Cells (other version)") EXPECT_EQ(json_get_string(*n, "body"), "theirs");
  EXPECT_EQ(st().id, id);
}

TEST_F(NotesScreenTest, CardLinesBecomeCardsOfANewDeck) {
  const std::string none = put("Plain", "Just prose here.");
  open(none);
  more();
  hover("Flashcards from its card lines (0)");
  EXPECT_TRUE(shown("Lines like  term :: definition,  Q: ... / A: ...  or {{c1::gaps}} - no AI needed."));
  click("Flashcards from its card lines (0)");  // disabled
  EXPECT_FALSE(lines_open());
  // The disabled item leaves the menu open, so it is closed here before more() is used again.
  click_away();

  // A title of blanks gives the new deck no name to use, so it becomes "From my notes" below. Two
  // of the three lines are card lines.
  const std::string id = put("  ", "osmosis :: water through a membrane\nmitosis :: cell division\nprose");
  open(id);
  more();
  click("Flashcards from its card lines (2)");
  ASSERT_TRUE(lines_open());
  EXPECT_TRUE(shown("A new deck"));
  click("Add them");
  EXPECT_FALSE(lines_open());
  const std::vector<json*> decks = store_list(app_.store, "decks");
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(json_get_string(*decks[0], "name"), "From my notes");
  const std::string deck = json_get_string(*decks[0], "id");
  EXPECT_EQ(store_count(app_.store, "cards", [&](const json& c) { return json_get_string(c, "deck_id") == deck; }),
            2);
  EXPECT_EQ(take_toasts(), Strings{"2 notes added (2 cards)."});  // the card import's summary
}

TEST_F(NotesScreenTest, TooLittleTextStartsNoSummary) {
  const std::string id = put("T", "Too short.");
  open(id);
  more();
  click("Summarise it (as a new note)");
  EXPECT_EQ(take_toasts(), Strings{"error: Write a bit more first - there's nothing to summarise."});
  EXPECT_EQ(st().summary_job, nullptr);
  EXPECT_FALSE(screen_->busy(app_));
}

TEST_F(NotesScreenTest, CopyPutsTheEditorsTextOnTheClipboard) {
  const std::string id = put("Cells", "");
  open(id);
  // The clock doesn't move after this, so the text is in the editor and not yet in the store when
  // it is copied.
  type_body("not saved yet");
  let_go();
  more();
  click("Copy the text");
  EXPECT_STREQ(ImGui::GetClipboardText(), "not saved yet");
}

TEST_F(NotesScreenTest, DeleteAsksThenClosesWithoutSavingAgain) {
  const std::string id = put("Cells", "");
  open(id);
  type_body("edits that go with it");
  let_go();
  more();
  click("Delete");
  EXPECT_TRUE(shown("Delete this note? (also on your other devices)"));
  EXPECT_FALSE(store_was_deleted(app_.store, "notes", id));
  // The first click chose the menu's item, which only asks. This one hits the button in the
  // question.
  click("Delete");
  EXPECT_TRUE(store_was_deleted(app_.store, "notes", id));
  EXPECT_EQ(st().id, "");
  // Goes past the autosave wait with the deleted note's edits unsaved. Unlike a deletion from
  // elsewhere, this one mustn't bring the text back as a new note.
  later(2);
  EXPECT_EQ(live_titles(), Strings{});
  EXPECT_EQ(take_toasts(), Strings{});
  EXPECT_TRUE(shown("No notes yet"));
}

TEST_F(NotesScreenTest, HandOffsSaveFirst) {
  const std::string id = put("Cells", "");
  open(id);
  Strings calls;
  app_.handoffs.cards_from_text = [&](App&, std::string_view, const std::string& text, const std::string& name) {
    // The stored body is read during the call itself, so the record shows whether the save came
    // before the hand-off and not just some time after it.
    calls.push_back("cards|" + text + "|" + name + "|" + field(id, "body"));
  };
  app_.handoffs.questions_from_text = [&](App&, const std::string& text, const std::string& title) {
    calls.push_back("quiz|" + text + "|" + title + "|" + field(id, "body"));
  };
  app_.handoffs.assistant_with_note = [&](App&, const std::string& note_id) {
    calls.push_back("ask|" + note_id + "|" + field(id, "body"));
  };
  for (const char* button : {"Flashcards", "Quiz questions", "Ask the AI"}) {
    type_body(("for " + std::string(button)).c_str());
    let_go();
    click(button);
    EXPECT_FALSE(st().dirty) << button;
  }
  EXPECT_EQ(calls, (Strings{"cards|Cells\n\nfor Flashcards|Cells|for Flashcards",
                            "quiz|Cells\n\nfor Quiz questions|Cells|for Quiz questions",
                            "ask|" + id + "|for Ask the AI"}));

  app_.handoffs = ScreenHandoffs{};
  for (const char* button : {"Flashcards", "Quiz questions", "Ask the AI"}) click(button);
  // Three clicks with no hand-off set leave two notices, not three.
  EXPECT_EQ(take_toasts(), (Strings{"This part of Vardel Dedur is not available yet.",
                                    "This part of Vardel Dedur is not available yet."}));
}

TEST_F(NotesScreenTest, DroppedFilesAndASecondImportMeanwhile) {
  show();
  // The handler is set while the screen runs, so one frame has to come before the first drop.
  ASSERT_TRUE(app_.import_dialog.frame_drop_handler);
  // False means the file isn't taken, here for an ending the notes don't read and for a name with
  // no ending.
  EXPECT_FALSE(app_.import_dialog.frame_drop_handler(app_, file("grades.csv", "a,b\n1,2")));
  EXPECT_FALSE(app_.import_dialog.frame_drop_handler(app_, file("README", "text")));
  EXPECT_EQ(st().import_job, nullptr);

  // No frame is drawn until the second file has been tried, so this job is still in place then,
  // however fast its file is read.
  EXPECT_TRUE(app_.import_dialog.frame_drop_handler(app_, slides("Lecture 5.pptx")));
  ASSERT_NE(st().import_job, nullptr);
  EXPECT_TRUE(screen_->busy(app_));
  // Taken, but not read while the first is.
  EXPECT_TRUE(app_.import_dialog.frame_drop_handler(app_, file("week 1.md", "# Week 1")));
  // The direct call answers false for a file it doesn't start, where the drop handler above says
  // true because it has dealt with the drop. Each puts up the same notice.
  EXPECT_FALSE(notes_import_file(app_, st(), dir_.file("week 1.md")));
  EXPECT_EQ(take_toasts(), (Strings{"Another file is still being read - try again when its note is made.",
                                    "Another file is still being read - try again when its note is made."}));
  ASSERT_TRUE(wait_for_import());
  EXPECT_EQ(take_toasts(), Strings{"Imported as a note."});
  EXPECT_EQ(live_titles(), Strings{"Lecture 5"});
  EXPECT_EQ(field(st().id, "title"), "Lecture 5");
  EXPECT_FALSE(text_trim(st().body).empty());
  EXPECT_EQ(st().subject_id, "");
}

TEST_F(NotesScreenTest, TypedPathInTheImportPopup) {
  const std::string path = file("week 2.md", "- cells\n- tissues");
  show();
  click("Import");
  ImGuiWindow* popup = top_popup();
  ASSERT_NE(popup, nullptr);
  // The field sits directly in the popup, so the popup's id alone is the seed.
  const ImGuiID typed = ImHashStr("##p", 0, popup->ID);
  // Blanks only: nothing is tried and the popup stays.
  type_over(typed, "   ");
  key(ImGuiKey_Enter);
  EXPECT_EQ(st().import_job, nullptr);
  EXPECT_TRUE(import_open());

  // A path in quotation marks is read without them.
  type_over(typed, ("\"" + path + "\"").c_str());
  key(ImGuiKey_Enter);
  // The field is cleared as soon as the job starts, before its result is known.
  EXPECT_EQ(st().import_path, "");
  ASSERT_TRUE(wait_for_import());
  show();
  EXPECT_EQ(take_toasts(), Strings{"Imported as a note."});
  EXPECT_EQ(field(st().id, "body"), "- cells\n- tissues");
  EXPECT_EQ(st().title, "week 2");
  EXPECT_FALSE(import_open());

  // An unreadable path: the error, the popup stays and the path is cleared.
  click("Import");
  type_over(ImHashStr("##p", 0, top_popup()->ID), dir_.file("gone.md").c_str());
  key(ImGuiKey_Enter);
  ASSERT_TRUE(wait_for_import());
  EXPECT_EQ(take_toasts(), Strings{"error: Couldn't read " + dir_.file("gone.md")});
  EXPECT_EQ(st().import_path, "");
  EXPECT_TRUE(import_open());
}

// Every text the screen draws has its Arabic entry: the list with its
// combos and word counts, the editor, the read view, the More menu with its
// tooltip and the running summary, the popups, the narrow layout, the empty
// states and the notices.
TEST_F(NotesScreenTest, EveryTextHasAnArabicEntry) {
  json bio = {{"id", "bio"}, {"name", "Biology"}};
  store_put(app_.store, "subjects", bio);
  tr_set_language("ar");
  // Misses are collected from here on, so this has to come before the first frame drawn.
  tr_watch_misses(true);
  show();
  show();  // the empty states
  const std::string empty = put("Words", "");
  // With the empty note above, the word counts are 0, 1, 2, 3 and 11: Arabic has a different
  // plural form for each of them.
  for (const char* words : {"one", "one two", "one two three", "a b c d e f g h i j k"}) put("Words", words);
  const std::string id = put("Cells", "# Cells\n## Parts\n### Small\n- nucleus\n  * ribosome\nosmosis :: water\n"
                                      "Q: what?\nA: that\nplain line\n",
                             "bio");
  open(id);
  show();
  click("Every course");
  click_away();
  click("Recent");
  click_away();
  st().search = "nothing like it";
  show();
  st().search.clear();
  click("Write");
  type_body("Just prose.");
  let_go();
  more();
  hover("Flashcards from its card lines (0)");
  click_away();
  click("Import");
  click_away();

  // A file being read, and a summary running.
  auto reading = std::make_shared<NotesImportJob>();
  std::promise<NoteFileText> read_promise;
  reading->path = dir_.file("first.md");
  reading->result = read_promise.get_future();
  st().import_job = reading;
  click("Import");
  notes_import_file(app_, st(), dir_.file("second.md"));
  click_away();
  // Ends the made-up job. Left unfulfilled, it would block later imports and use up the whole wait
  // in TearDown.
  read_promise.set_value(NoteFileText{});
  show();
  std::promise<AiReply> summary;
  st().summary_job = std::make_shared<AiReplyFuture>(summary.get_future());
  more();
  click_away();
  // The promise is never fulfilled, so the job is dropped by hand once the menu has been drawn
  // with it running.
  st().summary_job.reset();

  // "Just prose." is still unsaved in the editor, so the save below finds both sides changed and
  // makes the "Cells (other version)" copy.
  change_elsewhere(id, "body", "# Other");
  later(2);
  put("Lines", "a :: b");
  click("Lines");
  more();
  click("Flashcards from its card lines (1)");
  click("Add them");
  for (const char* button : {"Flashcards", "Quiz questions", "Ask the AI"}) click(button);
  more();
  click("Summarise it (as a new note)");
  more();
  click("Delete");
  click("Delete");

  ui_set_narrow(true);
  show();
  click("Cells");
  click("All notes");
  ui_set_narrow(false);
  open(empty);  // an empty note, in the read view
  click("Read");
  show();
  EXPECT_TRUE(shown(tr_string("Nothing written yet."))) << "drawn as the student's own text";
  open(id);
  click("Write");
  type_body("Again.");
  store_remove(app_.store, "notes", id);
  show();
  show();
  // The notices, drawn as the shell draws them.
  app_show_toast(app_.toasts, "Summarising... it appears as a new note.", false, 0);
  // No summary is finished in this test, so its notices are put up by hand to have their Arabic
  // checked too.
  app_show_toast(app_.toasts, "Saved the summary as a new note.", false, 0);
  // take_toasts() marks errors with "error: ". Those 7 characters are skipped, so the text looked
  // up is the one the notice itself has.
  for (const std::string& t : take_toasts())
    frame([&] { ui_text(t.starts_with("error: ") ? t.c_str() + 7 : t.c_str()); });
  // The student's notes and courses, and the UI library's hidden window.
  EXPECT_EQ(arabic_misses_except("Debug|Biology|Words|Cells|Cells \\(other version\\)|Lines|Parts|Small|nucleus|"
                                 "ribosome|osmosis :: water|a :: b|Q: what\\?|A: that|plain line|Other|Just prose\\.|"
                                 "Again\\."),
            Strings{});
}

}  // namespace
