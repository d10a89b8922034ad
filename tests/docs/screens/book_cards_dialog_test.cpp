// The reader's "Cards from the whole book" dialog: cards per chapter by
// density, the AI requests it counts, the deck name, the limits by provider,
// and the dialog drawn headless (what disables Start, the empty-requests
// toast, and a book with an outline: its chapters, Find and Start).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/material/book_cards.h"
#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pages_dialog_model.h"
#include "docs/screens/reader.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"
#include "support/screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

TEST(BookCardsModel, CardsPerChapterByDensity) {
  struct Case {
    int32_t estimate;
    int32_t fewer, recommended, maximum;
  };
  const Case cases[] = {{3, 1, 2, 3}, {1, 1, 1, 1}, {0, 0, 0, 0}, {-2, 0, 0, 0}, {10, 3, 5, 10}, {7, 2, 4, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(book_cards_for_chapter(c.estimate, 0), c.fewer) << c.estimate;
    EXPECT_EQ(book_cards_for_chapter(c.estimate, 1), c.recommended) << c.estimate;
    EXPECT_EQ(book_cards_for_chapter(c.estimate, 2), c.maximum) << c.estimate;
  }
}

TEST(BookCardsModel, RequestsPerChapterAndTheSummary) {
  EXPECT_EQ(book_cards_chapter_requests(12, 20000, 8000), 3);
  EXPECT_EQ(book_cards_chapter_requests(2, 20000, 8000), 2);
  EXPECT_EQ(book_cards_chapter_requests(5, 0, 8000), 1);
  EXPECT_EQ(book_cards_chapter_requests(5, 8000, 8000), 1);
  EXPECT_EQ(book_cards_chapter_requests(5, 8001, 8000), 2);

  DocsScreenState s;
  s.book_plan.chapters = {{"One", 0, 4, 20000}, {"Two", 5, 9, 3000}, {"Three", 10, 12, 9000}, {"Four", 13, 14, 100}};
  s.book_ticked = {1, 1, 0, 1};
  s.book_estimates = {24, 3, 10, 0};  // "Four" has nothing to make cards from
  s.book_density = 1;
  const BookCardsSummary sum = book_cards_summary(s, 8000);
  EXPECT_EQ(sum.cards, 12 + 2);
  EXPECT_EQ(sum.chapters, 2);
  EXPECT_EQ(sum.requests, 3 + 1);
}

TEST(BookCardsModel, DeckNameUnderALiveParent) {
  Store store;
  json deck = {{"name", "Biology"}};
  const std::string id = json_get_string(store_put(store, "decks", deck), "id");
  EXPECT_EQ(book_cards_deck_name(store, id, "Cell biology"), "Biology::Cell biology");
  EXPECT_EQ(book_cards_deck_name(store, "", "Cell biology"), "Cell biology");
  store_remove(store, "decks", id);
  EXPECT_EQ(book_cards_deck_name(store, id, "Cell biology"), "Cell biology");  // deleted since
}

TEST(BookCardsModel, LimitsByProvider) {
  App app;
  app.settings.ai_provider = 0;
  const ChapterRequestLimits own = book_cards_limits(app);
  EXPECT_EQ(own.cards_per_request, 25);
  EXPECT_EQ(own.chunk_chars, 10000);
  EXPECT_EQ(own.reply_tokens, 8000);
  for (int provider : {1, 2, 3}) {
    app.settings.ai_provider = provider;
    const ChapterRequestLimits l = book_cards_limits(app);
    EXPECT_EQ(l.cards_per_request, 20) << provider;
    EXPECT_EQ(l.chunk_chars, 8000) << provider;
    EXPECT_EQ(l.reply_tokens, 5000) << provider;
  }
}

class BookDialog : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);  // the whole dialog in view
    rtl_install_hooks();
    st_.library = std::make_shared<DocsLibrary>();
    st_.entry.id = "0123456789abcdef";
    st_.doc.name = "Cell biology.pdf";
    st_.doc_open = true;
    st_.saved_page = 0;
    for (int i = 0; i < 6; ++i) {
      DocPage p;
      p.label = "Page " + std::to_string(i + 1);
      st_.doc.pages.push_back(p);
    }
  }
  void TearDown() override {
    bookcards_abandon_thread(bookcards_run(app_));
    ScreenFixture::TearDown();
  }
  void draw() {
    frame([&] { reader_draw(app_, st_); });
  }
  // The dialog opened on a plan of the test's own (no detection).
  void open_with_plan() {
    st_.book_plan.chapters = {{"Cells", 0, 2, 0}, {"Tissues", 3, 5, 0}};
    st_.book_plan.source = kChaptersOutline;
    st_.book_plan.message = "Found 2 chapters in the outline.";
    st_.book_ticked = {1, 1};
    st_.book_estimates = {6, 4};
    st_.book_word_hits = {-1, -1};
    st_.book_detected_source = st_.book_source;
    st_.book_detected_chunk = book_cards_limits(app_).chunk_chars;
    frame([&] {
      ImGui::OpenPopup("Cards from the whole book");
      reader_draw(app_, st_);
    });
    draw();
  }
  void press(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
  static bool shown_window(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
  }
  bool drawn_containing(const std::string& text) {
    rtl_find_text(text);
    draw();
    ImVec2 at;
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
};

TEST_F(BookDialog, StartNeedsAKindAndNoOtherBookAtWork) {
  open_with_plan();
  ASSERT_TRUE(shown_window("Cards from the whole book"));
  EXPECT_TRUE(drawn_containing("About 5 cards from 2 chapters, in about 2 AI requests (at most 25 cards each)."));
  st_.book_qa = st_.book_cloze = false;
  press("Start");
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_TRUE(shown_window("Cards from the whole book"));

  st_.book_qa = true;
  BookCardsRun& run = bookcards_run(app_);
  run.requests.resize(3);
  run.next = 1;
  run.paused = true;  // a paused run is still at work
  EXPECT_TRUE(drawn_containing("Another book is still being worked on - stop it first (on the Documents page)."));
  press("Start");
  EXPECT_TRUE(take_toasts().empty());
  run.requests.clear();
  run.next = 0;
  EXPECT_FALSE(drawn_containing("Another book is still being worked on"));

  // Chapters without text plan no requests: nothing starts, the dialog stays.
  press("Start");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: The chosen chapters have no text to make cards from."});
  EXPECT_TRUE(shown_window("Cards from the whole book"));
  EXPECT_TRUE(bookcards_run(app_).requests.empty());
}

TEST_F(BookDialog, NoChaptersOffersOnlyTheSourceAndCancel) {
  st_.book_cards_requested = true;
  draw();
  draw();
  EXPECT_FALSE(st_.book_cards_requested);
  EXPECT_TRUE(st_.book_plan.chapters.empty());  // pages without text
  EXPECT_FALSE(drawn_containing("Start"));
  EXPECT_TRUE(drawn_containing("CHAPTERS FROM"));
  press("Cancel");
  EXPECT_FALSE(shown_window("Cards from the whole book"));
}

TEST_F(BookDialog, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  json deck = {{"name", "Biology"}};
  store_put(app_.store, "decks", deck);
  json subject = {{"name", "Anatomy"}};
  store_put(app_.store, "subjects", subject);
  open_with_plan();
  st_.book_word_hits = {0, 3};
  draw();
  bookcards_run(app_).requests.resize(1);
  st_.book_source = kChaptersPages;
  st_.book_detected_pages_per_part = st_.book_pages_per_part;
  st_.book_detected_source = kChaptersPages;
  draw();
  draw();
  const std::vector<std::string> kept = {"Cells", "Tissues", "Anatomy", "Found 2 chapters in the outline.", "Debug",
                                         "Cell biology.pdf"};
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
  for (const char* text : {"No chapter mentions it - check the spelling", "Under: %s",
                           "The chosen chapters have no text to make cards from.",
                           "3 chapters mention it - they're ticked"})
    EXPECT_NE(tr_string(text), text) << text;
}

}  // namespace
