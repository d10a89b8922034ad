// The reader's "With these pages" dialog: typed pages, range titles, the
// word count, the text cut for the AI, the pages chosen for a question about
// the whole document, and the dialog drawn headless (saving a note, the
// summary and question hand-overs, the cards warning's way to the book
// dialog, the AI generator, and every text's Arabic entry).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/material/generator.h"
#include "app/app.h"
#include "core/store_saver.h"
#include "docs/material_source.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pages_dialog_model.h"
#include "docs/screens/reader.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"
#include "support/screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

// Swaps in a new page list with labels counted from 1, so index 0 is "Page 1". It leaves `s.index`
// alone: a test that searches must add the document to the index again after calling this.
void set_pages(DocsScreenState& s, const std::vector<std::string>& texts) {
  s.doc.pages.clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    DocPage p;
    p.label = "Page " + std::to_string(i + 1);
    p.text = texts[i];
    s.doc.pages.push_back(p);
  }
}

// Typed numbers count from 1 and results from 0: 5 of 12 gives 4. Anything below 1 lands on the
// first page, anything past the end on the last, and a document without pages gives 0.
TEST(PagesModel, TypedPagesAreHeldToTheDocument) {
  struct Case {
    int64_t typed;
    int32_t pages;
    int32_t page;
  };
  const Case cases[] = {{0, 12, 0}, {-3, 12, 0}, {1, 12, 0}, {5, 12, 4}, {12, 12, 11}, {999, 12, 11}, {4, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(pages_typed_page(c.typed, c.pages), c.page) << c.typed << " of " << c.pages;
}

TEST(PagesModel, RangeTitlesAndWords) {
  DocsScreenState s;
  s.doc.name = "Cell biology.pdf";
  set_pages(s, {"a", "b", "c", "d"});
  // One label differs from its position, so a title built from page numbers instead of stored
  // labels would fail below.
  s.doc.pages[2].label = "Slide 3";
  EXPECT_EQ(pages_range_title(s, 0, 3), "Cell biology");
  EXPECT_EQ(pages_range_title(s, 2, 2), "Cell biology - Slide 3");
  EXPECT_EQ(pages_range_title(s, 0, 2), "Cell biology - Page 1 to Slide 3");

  EXPECT_EQ(pages_word_count(""), 0);
  EXPECT_EQ(pages_word_count(" \t\n"), 0);
  // Only white space separates words, so "four-five" counts once and the total is 4.
  EXPECT_EQ(pages_word_count("  one\ttwo\nthree  four-five\r "), 4);
}

TEST(PagesModel, TextForTheAiIsCutAtACharacterStart) {
  const std::string fits(kPagesTextLimit, 'a');
  EXPECT_EQ(text_limit_for_ai(fits), fits);
  // Byte 60000 is the second byte of "é": the cut comes before it.
  const std::string over = std::string(kPagesTextLimit - 1, 'a') + "\xC3\xA9";
  ASSERT_EQ(over.size(), 60001u);
  // The marker is added after the cut and isn't counted in the limit: 59,999 bytes plus 6 make
  // 60,005. Cutting at exactly 60,000 would leave half of the two-byte character.
  EXPECT_EQ(text_limit_for_ai(over), std::string(kPagesTextLimit - 1, 'a') + "\n[...]");
}

TEST(PagesModel, PagesForAQuestionAboutTheWholeDocument) {
  DocsScreenState s;
  std::vector<std::string> texts(30, "nothing here");
  texts[3] = "what is this";
  texts[7] = "ATP and what else";
  // Holds "ATP" three times yet is missing from the expected pages, which shows that short words
  // aren't searched.
  texts[20] = "ATP ATP ATP is made";
  set_pages(s, texts);
  search_index_add_document(s.index, "d", s.doc);
  s.page = 12;
  // "is" and "ATP" are under 4 bytes: only "what" is searched; the page read
  // is always there.
  EXPECT_EQ(pages_for_question(s, "what is ATP?"), (std::vector<int32_t>{3, 7, 12}));

  // Three matches count twice; 14 pages at most, then the page read.
  std::vector<std::string> many(40, "mitochondria once");
  for (int i = 30; i < 35; ++i) many[i] = "mitochondria mitochondria mitochondria";
  set_pages(s, many);
  // Replacing the whole index drops the words of the first 30 texts, which would otherwise be able
  // to affect the second search.
  WordIndex fresh;
  s.index = std::move(fresh);
  search_index_add_document(s.index, "d", s.doc);
  s.page = 39;
  // The capital and the question mark must not prevent a match with "mitochondria" in the pages.
  const std::vector<int32_t> pages = pages_for_question(s, "Mitochondria?");
  // All 40 pages match, so the limit decides: 14 chosen by matches plus page 39, the one being
  // read. The five pages with three matches must be among the 14.
  ASSERT_EQ(pages.size(), 15u);
  for (int i = 30; i < 35; ++i) EXPECT_NE(std::find(pages.begin(), pages.end(), i), pages.end()) << i;
  EXPECT_EQ(pages.back(), 39);
  EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
}

TEST(PagesModel, QuestionTextStopsBeforeTheLimit) {
  DocsScreenState s;
  // The blank page is skipped without a heading, and the next one keeps its own label, "[Page 3]".
  // "short" would still fit, but nothing is added after the first page that doesn't.
  set_pages(s, {std::string(25000, 'x'), "   ", std::string(25000, 'y'), std::string(25000, 'z'), "short"});
  const std::string text = pages_question_text(s, {0, 1, 2, 3, 4});
  // Pages 0 and 2 fit; page 3 would pass 60000 bytes and ends the text.
  EXPECT_EQ(text, "[Page 1]\n" + std::string(25000, 'x') + "\n\n[Page 3]\n" + std::string(25000, 'y'));
  // A typed question of only spaces counts as none, so no "My question" part is added. The call
  // below shows that a real one is trimmed.
  EXPECT_EQ(pages_whole_message(3, "Bio.pdf", "[Page 1]\nx", "  "),
            "Explain these pages simply, with an example, as if to a first-year student: (from \"Bio.pdf\")\n\n"
            "[Page 1]\nx");
  EXPECT_TRUE(pages_whole_message(0, "Bio.pdf", "t", " why? ").ends_with("\n\nMy question: why?"));
}

TEST(PagesModel, MaterialSourceJson) {
  MaterialSource m;
  m.type = "doc";
  m.id = "d1";
  m.from = 2;
  m.to = 4;
  m.text = "not stored";
  const json j = material_source_json(m);
  // Comparing the whole dump fixes the exact set of keys: empty `ids` and `label` are still
  // written, while `text` must not appear.
  EXPECT_EQ(j.dump(), R"({"from":2,"id":"d1","ids":[],"label":"","to":4,"type":"doc"})");
}

// Each test starts with a four-page document open in the reader. Its third page is blank on
// purpose, for the case where there is nothing to send or save.
class PagesDialog : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    st_.library = std::make_shared<DocsLibrary>();
    st_.entry.id = "0123456789abcdef";
    st_.doc.name = "Cell biology.pdf";
    st_.doc_open = true;
    st_.saved_page = 0;
    set_pages(st_, {"Cells divide.", "Mitosis has four phases.", "", "Meiosis halves the chromosomes."});
  }
  void TearDown() override {
    // The watch is global, and TearDown also runs after a failed ASSERT, so turning it off here
    // keeps it from reaching the next test.
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    ScreenFixture::TearDown();
  }
  void draw() {
    frame([&] { reader_draw(app_, st_); });
  }
  // Raises the same request flag the reader acts on while drawing. Mode 0 makes flashcards, 2
  // summarises, 4 saves or listens, and 5 asks about the whole document. The second frame lets the
  // new window settle before a test clicks or types.
  void open(int32_t mode) {
    st_.pick_pages_requested = true;
    st_.pick_pages_mode = mode;
    draw();
    draw();
  }
  void press(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
  // The text must be set before the frame, since the search happens while drawing. It is cleared
  // afterwards so that later frames don't go on looking for it.
  bool drawn_containing(const std::string& text) {
    rtl_find_text(text);
    draw();
    ImVec2 at;
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
  // Drawn in the last frame.
  static bool window_shown(const char* name) {
    // Dear ImGui keeps a window's record after it closes, so finding the name isn't enough;
    // `Active` tells whether it was drawn.
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
  }
  bool dialog_open() { return window_shown("With these pages"); }
};

TEST_F(PagesDialog, OpensAtThePageReadAndSavesOneNoteAtOnce) {
  const std::string path = (std::filesystem::temp_directory_path() / "pages_dialog_test_data.json").string();
  // A file left by an earlier run would make the last check pass without any save.
  std::filesystem::remove(path);
  app_.read_only = false;
  app_.data_path = path;
  app_.backup_day = app_.today;  // no daily copy
  st_.page = 1;
  // A leftover choice from an earlier opening: the dialog must replace it with the page being
  // read.
  st_.pick_from = 3;
  open(4);
  EXPECT_FALSE(st_.pick_pages_requested);
  EXPECT_EQ(st_.pick_from, 1);
  EXPECT_EQ(st_.pick_to, 1);
  EXPECT_EQ(st_.pick_text, "[Page 2]\nMitosis has four phases.");
  // The heading counts too: "[Page", "2]" and the four words of the sentence make 6.
  EXPECT_EQ(st_.pick_words, 6);
  press("Save to Materials");
  EXPECT_FALSE(dialog_open());
  const std::vector<json*> notes = store_list(app_.store, "notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(json_get_string(*notes[0], "title"), "Cell biology - Page 2");
  EXPECT_EQ(json_get_string(*notes[0], "body"), "[Page 2]\nMitosis has four phases.");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved to Materials: Cell biology - Page 2"});
  // Wait for the save to finish before looking for the file and removing it.
  store_saver_wait(app_.saver);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
}

TEST_F(PagesDialog, PagesWithoutTextDisableTheActions) {
  // Index 2 is the blank page, so the button is drawn but the press must neither save a note nor
  // close the dialog.
  st_.page = 2;
  open(4);
  EXPECT_TRUE(dialog_open());
  press("Save to Materials");
  EXPECT_TRUE(store_list(app_.store, "notes").empty());
  EXPECT_TRUE(dialog_open());
}

TEST_F(PagesDialog, SummaryAndQuestionGoToTheAssistant) {
  open(2);
  press("Summarise");
  EXPECT_EQ(app_.assistant_handoff.pending_question,
            "Summarise this into the key points I must remember, with headings and short bullets. It's from "
            "\"Cell biology - Page 1\":\n\n[Page 1]\nCells divide.");
  EXPECT_FALSE(dialog_open());

  // The whole document: the question field has the focus; Enter asks.
  app_.assistant_handoff.pending_question.clear();
  // Pages for the question are chosen through the index, so the document has to be in it before
  // asking.
  search_index_add_document(st_.index, st_.entry.id, st_.doc);
  open(5);
  // The text gets its own frame before Enter, and the key's press and release are separate frames
  // too, so the field already holds the question when Enter arrives.
  ImGui::GetIO().AddInputCharactersUTF8("how does mitosis work");
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
  draw();
  const std::string& sent = app_.assistant_handoff.pending_question;
  EXPECT_TRUE(sent.starts_with("Answer my question from these pages of the document;")) << sent;
  // "mitosis" finds Page 2, and Page 1 comes along as the page being read; they are sent in
  // document order.
  EXPECT_NE(sent.find(" (from \"Cell biology.pdf\")\n\n[Page 1]\nCells divide.\n\n[Page 2]\nMitosis"),
            std::string::npos)
      << sent;
  EXPECT_TRUE(sent.ends_with("\n\nMy question: how does mitosis work")) << sent;
  EXPECT_FALSE(dialog_open());
}

TEST_F(PagesDialog, LongRangeOffersTheBookDialogForCardsOnly) {
  // 50 pages of 900 bytes make 45,000 bytes before headings: enough for the cards warning, yet
  // below the 60,000-byte cut.
  set_pages(st_, std::vector<std::string>(50, std::string(900, 'w')));
  open(1);
  st_.pick_from = 0;
  st_.pick_to = 49;
  draw();
  ASSERT_GT(st_.pick_text.size(), kPagesCardsWarnBytes);
  EXPECT_FALSE(drawn_containing("Whole book, chapter by chapter..."));
  // The mode is changed in the open dialog because `open()` would set the range back to the page
  // being read.
  st_.pick_pages_mode = 0;
  draw();
  press("Whole book, chapter by chapter...");
  EXPECT_FALSE(dialog_open());
  // The book dialog took the request and made its plan.
  EXPECT_FALSE(st_.book_cards_requested);
  EXPECT_NE(st_.book_detected_source, -1);
  EXPECT_TRUE(window_shown("Cards from the whole book"));
}

TEST_F(PagesDialog, MakeFlashcardsStartsTheGenerator) {
  open(0);
  press("Make flashcards");
  // Started, or the generator said in a toast why not.
  EXPECT_TRUE(aigen_busy(aigen_state(app_)) || !app_.toasts.items.empty());
  // Whether the generator can start depends on the app's state, so the exact notices are checked
  // only when it did.
  if (aigen_busy(aigen_state(app_))) {
    EXPECT_FALSE(dialog_open());
    // The generator's own notice, then the dialog's.
    EXPECT_EQ(take_toasts(), (std::vector<std::string>{
                                 "Asking the AI... you can keep working meanwhile.",
                                 "The AI is working on it - you'll review the suggestions before anything is saved."}));
  }
  // Called in both outcomes, so that no generation stays tied to `app_` when the fixture is torn
  // down.
  aigen_abandon_thread(aigen_state(app_));
}

TEST_F(PagesDialog, ListenToThesePagesOpensTheListenForm) {
  MaterialSource handed;
  int calls = 0;
  // Stands in for the listen form. It writes to this test's locals by reference, so it must not be
  // called after the body ends.
  app_.handoffs.listen_new_overview = [&](App&, const MaterialSource& m) {
    handed = m;
    ++calls;
  };
  st_.page = 1;
  open(4);
  // Only the end moves. The hand-over keeps indexes from 0 (1 to 3), while the title shows the
  // labels "Page 2" to "Page 4".
  st_.pick_to = 3;
  draw();
  press("Listen to these pages");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(handed.type, "doc");
  EXPECT_EQ(handed.id, "0123456789abcdef");
  EXPECT_EQ(handed.from, 1);
  EXPECT_EQ(handed.to, 3);
  EXPECT_EQ(handed.title, "Cell biology - Page 2 to Page 4");
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{});
}

TEST_F(PagesDialog, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  // Turned on before the first Arabic frame so that misses from every mode are collected.
  tr_watch_misses(true);
  set_pages(st_, std::vector<std::string>(50, std::string(900, 'w')));
  json deck = {{"name", "Biology"}};
  store_put(app_.store, "decks", deck);
  // Each mode is drawn with a long range and then a short one, as some texts, such as the book
  // offer, appear only for long ranges.
  for (int mode = 0; mode < 6; ++mode) {
    open(mode);
    st_.pick_to = 49;
    draw();
    st_.pick_to = 2;
    draw();
  }
  st_.pick_pages_mode = 3;
  set_pages(st_, {"", ""});
  // -1 is no page index, so the remembered range can't match the picked one and the blank pages
  // are read afresh.
  st_.pick_range_from = -1;
  draw();
  draw();
  // The document's name is the user's own text, and "Debug" is Dear ImGui's built-in fallback
  // window; neither needs an entry.
  const std::vector<std::string> kept = {"Cell biology.pdf", "Debug"};
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
  // Asked for directly, since the frames above don't press the buttons that lead to some of them.
  // A text without an entry comes back unchanged, which is what the check catches.
  for (const char* text : {"Translate the pages into English", "Translate the pages into Arabic", "Explain it simply",
                           "A new quiz", "A new deck",
                           "The AI is working on it - you'll review the suggestions before anything is saved.",
                           "Saved to Materials: %s"})
    EXPECT_NE(tr_string(text), text) << text;
}

}  // namespace
