// The new-overview form drawn headless: the material card of each kind (the
// empty library's way to Books and PDFs, the notes offered, chapters and
// typed pages), the voices setting, the form preset by a hand-over, "Make it"
// and every text's Arabic entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../listen/listen_form_fixture.h"
#include "core/store.h"
#include "listen_screen_fixture.h"
#include "sound/screens/listen_pages.h"
#include "support/store_fixture.h"
#include "ui/rtl_select.h"

namespace {

// Works the new-overview form through its drawn texts and checks the choices it leaves in st_,
// along with the records and waiting entries it makes. show() draws the form in a fixed window,
// while press() and type_into() find a text there and send mouse or keyboard input. Page 1 of st_
// is the form, so SetUp starts there, and leaving it shows as another page number. The library's
// folder is set as the data folder before a test adds documents to it.
class ListenFormTest : public ListenScreenTest {
 protected:
  ListenFormLibrary lib_;

  void SetUp() override {
    ListenScreenTest::SetUp();
    app_.data_dir = lib_.data;  // the library's folder
    add_screens({"documents", "listen"});
    // The index of "listen" in the list just added, so that going to "documents" is a real change
    // of screen.
    app_.current_screen = 1;
    st_.page = 1;
  }
  void TearDown() override {
    overview_job_release(st_.job, 100);
    ListenScreenTest::TearDown();
  }
  // Raised by the test that lists 40 notes, whose page is longer than this.
  float height_ = 1650;
  // The whole page fits: a tall window.
  void show() {
    ImGui::GetIO().DisplaySize = ImVec2(900, height_ + 50);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, height_));
    ImGui::Begin("w", nullptr, kFixed);
    rtl_capture_frame_begin();
    // A press can leave the form; the frames that finish the click then draw an empty window.
    if (st_.page == 1) listen_new_overview_draw(st_, app_);
    ImGui::End();
    ImGui::Render();
  }
  void press(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Clicks into the field showing `shown` and types `typed` over it.
  void type_into(const std::string& shown, const std::string& typed) {
    press(shown);
    // ImGui takes queued input at the start of a frame, so each event below is followed by one.
    // Enter is let go again at the end, or it would still be down for the next call.
    ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
    show();
  }
  // A job that runs already, so that what is made waits on the list.
  void busy() {
    st_.job = std::make_shared<OverviewJob>("busy");
    // The test starts no worker for this job, so nothing else would set done.
    st_.job->done = true;
  }
};

TEST_F(ListenFormTest, EmptyLibraryOffersOnlyBooksAndPdfs) {
  show();
  show();
  EXPECT_TRUE(shown("Open a book or PDF in Books and PDFs first; it shows up here."));
  EXPECT_FALSE(shown("Pages"));
  press("Open Books and PDFs");
  EXPECT_TRUE(app_current_screen_is(app_, "documents"));
  // Only the current screen has changed. st_.page is still 1, so the form is still drawn and can
  // be pressed.
  press("Make it");
  EXPECT_EQ(st_.form_error, "Pick a book or PDF.");
  EXPECT_TRUE(shown("Pick a book or PDF."));
  EXPECT_TRUE(store_list(app_.store, "audio").empty());
}

TEST_F(ListenFormTest, ChapterThenTypedPages) {
  // An outline entry holds a level, a title and a page counted from 0. "DNA" is a level below
  // "Genetics", so that chapter runs up to "Ecology": pages 20 to 99.
  const std::string id =
      lib_.add("biology.txt", 200, {{1, "Cells", 0}, {1, "Genetics", 20}, {2, "DNA", 30}, {1, "Ecology", 100}});
  show();
  show();
  EXPECT_EQ(st_.chosen_document, id);
  EXPECT_TRUE(shown("200 pages"));
  press("Choose a chapter");
  press("Genetics");
  // A chapter of 80 pages: kept, with its title, its first 60 pages.
  show();
  EXPECT_EQ(st_.chosen_chapter, 1);
  EXPECT_EQ(st_.form_material.title, "Genetics");
  EXPECT_EQ(st_.page_from, 20);
  // Both ends are included: 20 + 60 - 1 = 79.
  EXPECT_EQ(st_.page_to, 79);
  EXPECT_TRUE(shown("Genetics"));

  // The fields count pages from 1, so page_from 20 reads 21. Typing 10 stores 9, and the last page
  // comes down from 79 to 9 + 59 = 68. Typing a page also drops the chapter and its title.
  type_into("21", "10");
  EXPECT_EQ(st_.chosen_chapter, -1);
  EXPECT_EQ(st_.form_material.title, "");
  EXPECT_EQ(st_.page_from, 9);
  EXPECT_EQ(st_.page_to, 68);  // 80 is past 10 + 59
  // The last page, 68, reads 69. Typing 5 would store 4, which lies before the first page, so it
  // is raised to 9 and one page is left.
  type_into("69", "5");
  EXPECT_EQ(st_.page_to, 9);   // before the first: the first
  EXPECT_TRUE(shown("Choose a chapter"));
}

TEST_F(ListenFormTest, FortyOfFortyFiveNotesInIdOrder) {
  for (int i = 1; i <= 45; ++i) {
    char id[8];
    // Two digits keep the order of the ids as text the same as their order as numbers, so notes 41
    // to 45 are the ones left out.
    std::snprintf(id, sizeof id, "n%02d", i);
    put(app_.store, "notes", id, {{"title", i == 2 ? "" : "Note " + std::to_string(i)}});
  }
  height_ = 2600;
  show();
  press("Notes");
  EXPECT_EQ(st_.material_kind, 1);
  EXPECT_EQ(st_.form_material.type, "notes");
  show();
  EXPECT_TRUE(shown("Note 40"));
  EXPECT_FALSE(shown("Note 41"));
  EXPECT_TRUE(shown("Untitled"));
  press("Note 3");
  press("Note 5");
  EXPECT_EQ(st_.chosen_notes, (std::vector<std::string>{"n03", "n05"}));
  press("Note 3");
  EXPECT_EQ(st_.chosen_notes, (std::vector<std::string>{"n05"}));
}

TEST_F(ListenFormTest, SubjectsAndTheVoicesSetting) {
  show();
  press("A whole subject");
  EXPECT_TRUE(shown("Add your subjects in the planner first."));
  press("Make it");
  EXPECT_EQ(st_.form_error, "Pick a subject.");
  put(app_.store, "subjects", "s1", {{"name", "Biology"}, {"code", "BIO"}});
  put(app_.store, "subjects", "s2", {{"name", "Chemistry"}});
  show();
  // Nothing was pressed here: drawing the form with subjects in the store chooses the first one by
  // itself.
  EXPECT_EQ(st_.chosen_subject, "s1");
  press("Chemistry");
  EXPECT_EQ(st_.chosen_subject, "s2");

  EXPECT_TRUE(shown("AI voices from your Vardel Dedur server, or your phone's voices when offline."));
  press("Phone voices");
  EXPECT_EQ(app_.settings.listen_voices, 1);
  // Which sentence appears depends on whether the machine running the test has voices, so either
  // will do.
  EXPECT_TRUE(shown("Your phone's own voices: no internet needed, but less natural.") ||
              shown("This device has no voices of its own - use AI voices."));
}

TEST_F(ListenFormTest, HandedOverMistakesAndPagesArePreset) {
  MaterialSource mistakes;
  mistakes.type = "mistakes";
  mistakes.ids = {"q1", "q2"};
  mistakes.subject_id = "bio";
  listen_open_new_overview(st_, app_, mistakes);
  show();
  EXPECT_TRUE(shown("2 questions from your quiz"));
  press("My mistakes");  // the same kind: the ids stay
  EXPECT_EQ(st_.form_material.ids.size(), 2u);
  // Going to another kind and back drops the handed-over ids, and the card returns to its general
  // description.
  press("Notes");
  press("My mistakes");
  EXPECT_TRUE(st_.form_material.ids.empty());
  EXPECT_TRUE(shown("The quiz questions you got wrong last time, and the cards you keep forgetting."));

  // A second document makes sure that the one handed over is chosen, not just the first in the
  // library.
  const std::string first = lib_.add("first.txt", 3);
  const std::string book = lib_.add("book.txt", 30);
  MaterialSource pages;
  pages.type = "doc";
  pages.id = book;
  // Counted from 0, so 4 to 6 is Page 5 to Page 7 in the title.
  pages.from = 4;
  pages.to = 6;
  pages.title = "book - Page 5 to Page 7";
  listen_open_new_overview(st_, app_, pages);
  show();
  show();
  EXPECT_EQ(st_.material_kind, 0);
  EXPECT_EQ(st_.chosen_document, book);
  EXPECT_EQ(st_.page_from, 4);
  EXPECT_EQ(st_.page_to, 6);
  EXPECT_TRUE(shown("30 pages"));
  EXPECT_NE(first, book);

  busy();
  press("Make it");
  EXPECT_EQ(st_.page, 2);
  const json* r = store_get(app_.store, "audio", st_.shown);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(json_get_string(*r, "title"), "book - Page 5 to Page 7");
  EXPECT_EQ(json_get_int((*r)["source"], "from", -1), 4);
  EXPECT_EQ(json_get_int((*r)["source"], "to", -1), 6);
  ASSERT_EQ(st_.waiting.size(), 1u);
}

TEST_F(ListenFormTest, MakeItFailingKeepsTheChoicesAndBackGoesToTheList) {
  show();
  press("Notes");
  type_into("For example: Ohm's law, I keep mixing it up", "resistance");
  EXPECT_EQ(st_.focus, "resistance");
  press("Debate");
  press("Long");
  press("العربية");
  // No note was picked, so this fails although the focus, style, length and language are set.
  // Those must survive, and the form must stay open.
  press("Make it");
  EXPECT_EQ(st_.form_error, "Pick at least one note.");
  EXPECT_TRUE(shown("Pick at least one note."));
  EXPECT_EQ(st_.focus, "resistance");
  EXPECT_EQ(st_.style, "debate");
  EXPECT_EQ(st_.length, 2);
  EXPECT_EQ(st_.language, "ar");
  EXPECT_EQ(st_.page, 1);
  press("Listen");
  EXPECT_EQ(st_.page, 0);
}

TEST_F(ListenFormTest, EveryTextHasAnArabicEntry) {
  lib_.add("biology.txt", 12, {{1, "Cells", 0}, {1, "Genetics", 5}});
  put(app_.store, "notes", "n1", {{"title", ""}});
  put(app_.store, "subjects", "s1", {{"name", "Biology"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int kind = 0; kind < 4; ++kind) {
    // Set directly, as the drawn texts are Arabic by now and can't be pressed by their English
    // names.
    st_.material_kind = kind;
    for (const int voices : {0, 1}) {
      app_.settings.listen_voices = voices;
      st_.form_error = tr_string("Pick a subject.");
      show();
      show();
    }
  }
  // The loop ended on kind 3, the mistakes, so these ids bring the line with a count into the
  // check.
  st_.form_material.ids = {"q1", "q2", "q3"};
  show();
  // The library's list is kept between frames, so it is dropped before the folder changes to an
  // empty one.
  listen_form_library_cache_reset();
  ListenFormLibrary empty;
  app_.data_dir = empty.data;
  st_.material_kind = 0;
  show();
  show();
  EXPECT_EQ(arabic_misses_except("biology\\.txt|Biology|Cells|Genetics|BI|Debug"), std::vector<std::string>{});
  // A text without an entry comes back unchanged, so a result that differs from the English proves
  // there is one.
  for (const char* text : {"Choose a chapter", "Untitled", "Pick a subject.", "Pick a book or PDF.", "and more",
                           "Your mistakes", "Notes"})
    EXPECT_NE(tr_string(text), text) << text;
  EXPECT_NE(tr_count(3, "%d question from your quiz", "%d questions from your quiz"), "3 questions from your quiz");
  EXPECT_NE(tr_in_context("language", "English"), "English");
}

}  // namespace
