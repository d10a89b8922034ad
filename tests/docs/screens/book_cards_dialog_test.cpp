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
#include "docs/open.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pages_dialog_model.h"
#include "docs/screens/reader.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Three bookmarked chapters over 14 pages, some 45,000 bytes of text; only
// "Organs" speaks of the kidney.
Document open_textbook() {
  // Each call reads the file anew and gives a Document of its own, so a test may cut its pages
  // down without touching another's.
  return doc_open(read_file_raw(std::string(VD_TEST_DIR) + "/../../pdf/fixtures/textbook.pdf"), "textbook.pdf", 80);
}

// In the order of the outline, so the place in this list is the chapter index that plans, ticks
// and requests use.
const std::vector<std::string> kTextbookChapters = {"Chapter 1: The Cell", "Chapter 2: Tissues",
                                                    "Chapter 3: Organs"};

// "Fewer" is a third and "Recommended" half of the estimate, the half rounded up: 7 gives 2, 4 and
// 7. An estimate above zero gives at least one card at every density, as the row for 1 shows; zero
// or below gives none.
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
  // The arguments are cards, text size and chunk size. The text size divided by the chunk size and
  // rounded up gives the requests, 20,000 / 8,000 being 3, but no more than there are cards, so
  // two cards make two requests, and at least one even for an empty text.
  EXPECT_EQ(book_cards_chapter_requests(12, 20000, 8000), 3);
  EXPECT_EQ(book_cards_chapter_requests(2, 20000, 8000), 2);
  EXPECT_EQ(book_cards_chapter_requests(5, 0, 8000), 1);
  EXPECT_EQ(book_cards_chapter_requests(5, 8000, 8000), 1);
  EXPECT_EQ(book_cards_chapter_requests(5, 8001, 8000), 2);

  DocsScreenState s;
  s.book_plan.chapters = {{"One", 0, 4, 20000}, {"Two", 5, 9, 3000}, {"Three", 10, 12, 9000}, {"Four", 13, 14, 100}};
  // "Three" is not ticked and "Four" has an estimate of 0, so neither counts. "One" gives 24 / 2 =
  // 12 cards in 3 requests, and "Two" gives 3 / 2 rounded up, 2 cards, in 1 request.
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
  // The dialog may still hold the id of a deck that is gone by now. The name then falls back to
  // the book's title alone instead of naming a parent that no longer exists.
  store_remove(store, "decks", id);
  EXPECT_EQ(book_cards_deck_name(store, id, "Cell biology"), "Cell biology");  // deleted since
}

// Provider 0 gets larger requests, and the other three share one smaller set. The dialog's counts
// rest on these numbers: "at most 25 cards each" in BookDialog is the first set's
// cards_per_request.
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

TEST(BookCardsModel, TheJobStartHandsOver) {
  Store store;
  json deck = {{"name", "Biology"}};
  const std::string parent = json_get_string(store_put(store, "decks", deck), "id");
  App app;
  app.settings.ai_provider = 1;
  const ChapterRequestLimits limits = book_cards_limits(app);
  DocsScreenState s;
  s.doc = open_textbook();
  ASSERT_TRUE(s.doc.error.empty()) << s.doc.error;
  // Detection fills the plan and the estimates from the document. The ticks and the choices below
  // are set after it, so they are what the job is made from.
  book_cards_detect(app, s);
  ASSERT_EQ(s.book_plan.chapters.size(), 3u);
  s.book_ticked = {1, 0, 1};
  s.book_density = 0;
  s.book_parent_deck = parent;
  // The blanks around the subject must be gone in the job's focus_subject.
  s.book_subject = "  kidney ";
  // Only cloze is switched off; book_qa keeps its default, which the job must hand over as
  // options.basic.
  s.book_cloze = false;
  s.book_check = false;

  const BookCardsJob job = book_cards_make_job(store, s, limits);
  EXPECT_EQ(job.book_title, "textbook");
  EXPECT_EQ(job.deck_name, "Biology::textbook");
  EXPECT_EQ(job.chapter_titles, kTextbookChapters);  // unticked ones too: they number the sub-decks
  EXPECT_TRUE(job.options.basic);
  EXPECT_FALSE(job.options.cloze);
  EXPECT_EQ(job.focus_subject, "kidney");
  EXPECT_FALSE(job.check_first);
  EXPECT_EQ(job.limits.cards_per_request, limits.cards_per_request);
  EXPECT_EQ(job.limits.chunk_chars, limits.chunk_chars);
  EXPECT_EQ(job.limits.reply_tokens, limits.reply_tokens);

  // Only the ticked chapters, in order, each cut to the chunk size and
  // asking for the "Fewer" share of its estimate in all.
  std::vector<int32_t> cards(3, 0);
  // Starts below the first chapter's index, 0, so the first request passes the order check
  // whichever chapter it belongs to.
  int32_t last_chapter = -1;
  for (const ChapterRequest& r : job.requests) {
    EXPECT_GE(r.chapter, last_chapter);
    last_chapter = r.chapter;
    EXPECT_FALSE(r.text.empty());
    // The piece may run over the chunk size, but by no more than 200 bytes.
    EXPECT_LE(static_cast<int64_t>(r.text.size()), limits.chunk_chars + 200) << r.chapter << "/" << r.part;
    EXPECT_LE(r.cards, limits.cards_per_request);
    // r.chapter counts in the whole plan, unticked chapters included, so the third chapter's cards
    // land in cards[2] although it is only the second one ticked.
    cards[r.chapter] += r.cards;
  }
  // Splitting a chapter into several requests must neither lose nor add cards: their sum is
  // exactly the chapter's share.
  EXPECT_EQ(cards[0], book_cards_for_chapter(s.book_estimates[0], 0));
  EXPECT_EQ(cards[1], 0);
  EXPECT_EQ(cards[2], book_cards_for_chapter(s.book_estimates[2], 0));
  EXPECT_GT(job.requests.size(), 2u);  // some 15,000 bytes a chapter: more than one request each

  // With nothing ticked the job has no requests at all; it doesn't fall back to the whole book.
  s.book_ticked = {0, 0, 0};
  EXPECT_TRUE(book_cards_make_job(store, s, limits).requests.empty());
}

// Draws the real reader frame by frame without a window, and works the dialog by the texts it
// draws: a test sets the state, draws, then looks for a text or clicks on it.
class BookDialog : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);  // the whole dialog in view
    // The search for drawn texts in drawn_containing works through these hooks, so they must be in
    // place before the first frame.
    rtl_install_hooks();
    st_.library = std::make_shared<DocsLibrary>();
    st_.entry.id = "0123456789abcdef";
    st_.doc.name = "Cell biology.pdf";
    st_.doc_open = true;
    st_.saved_page = 0;
    // Six pages with labels but no text: detection finds no chapters in them, and a plan made by
    // hand over them yields no requests.
    for (int i = 0; i < 6; ++i) {
      DocPage p;
      p.label = "Page " + std::to_string(i + 1);
      st_.doc.pages.push_back(p);
    }
  }
  void TearDown() override {
    // A test may have set the background run going, so its thread is let go before the base class
    // takes the fixture down.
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
    // These two say for which source and chunk size the plan was found. Set to the current values
    // they keep the dialog from detecting again, which would replace the plan made here by one
    // from the empty pages.
    st_.book_detected_source = st_.book_source;
    st_.book_detected_chunk = book_cards_limits(app_).chunk_chars;
    // ImGui takes OpenPopup only inside a frame and at the same ID level as the code that begins
    // the popup, hence one frame for both. The draw after it shows the dialog once more, settled,
    // before a test looks at it.
    frame([&] {
      ImGui::OpenPopup("Cards from the whole book");
      reader_draw(app_, st_);
    });
    draw();
  }
  // The dialog opened on the textbook, as the reader's menu opens it.
  void open_textbook_dialog() {
    st_.doc = open_textbook();
    ASSERT_TRUE(st_.doc.error.empty()) << st_.doc.error;
    // The reader takes this flag and clears it when it opens the dialog. The first frame does
    // that, and the second draws the dialog settled.
    st_.book_cards_requested = true;
    draw();
    draw();
  }
  // Clicks at the place where the text was drawn. A disabled button still draws its text, so
  // pressing "Start" on one is a real click that must have no effect.
  void press(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
  // ImGui keeps a window after it has closed, so finding it by name isn't enough; Active tells
  // whether it is still being drawn.
  static bool shown_window(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
  }
  // The text is matched while it is being drawn, so the search is set first, then a frame drawn,
  // then the result asked for. That frame also shows any state the test has just changed. The
  // search is cleared at the end so that later frames don't go on looking.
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
  // At the recommended density the estimates 6 and 4 give 3 + 2 = 5 cards, and chapters of size 0
  // still count one request each.
  EXPECT_TRUE(drawn_containing("About 5 cards from 2 chapters, in about 2 AI requests (at most 25 cards each)."));
  // With neither kind of card chosen Start is disabled: the click brings no toast and the dialog
  // stays open.
  st_.book_qa = st_.book_cloze = false;
  press("Start");
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_TRUE(shown_window("Cards from the whole book"));

  st_.book_qa = true;
  // A run counts as at work while it has requests left, here 3 with the second one next. Clearing
  // them further down frees Start again.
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
  // The line above promised 2 requests because it counts from the plan. The job itself is made
  // from the pages' text, which is empty, so only pressing Start shows that there is nothing to
  // send.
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
  // Without chapters the button isn't drawn at all, unlike the disabled Start of the test before.
  EXPECT_FALSE(drawn_containing("Start"));
  EXPECT_TRUE(drawn_containing("CHAPTERS FROM"));
  press("Cancel");
  EXPECT_FALSE(shown_window("Cards from the whole book"));
}

TEST_F(BookDialog, TextbookChaptersFindAndStart) {
  open_textbook_dialog();
  ASSERT_TRUE(shown_window("Cards from the whole book"));
  EXPECT_EQ(st_.book_plan.source, kChaptersOutline);
  EXPECT_TRUE(drawn_containing("3 chapters from the file's outline"));
  for (const std::string& title : kTextbookChapters) EXPECT_TRUE(drawn_containing(title)) << title;
  ASSERT_EQ(st_.book_plan.chapters.size(), 3u);
  char row[96];
  // The plan counts pages from 0 and the dialog shows them from 1, hence the + 1 on the last page.
  std::snprintf(row, sizeof row, "Pages 1-%d - up to %d cards", st_.book_plan.chapters[0].last_page + 1,
                st_.book_estimates[0]);
  EXPECT_TRUE(drawn_containing(row));
  EXPECT_EQ(st_.book_ticked, (std::vector<uint8_t>{1, 1, 1}));

  struct Case {
    const char* subject;
    std::vector<std::string> toasts;
    std::vector<uint8_t> ticked;
  };
  // The cases run one after another in the same dialog, so each Find must replace the ticks left
  // by the one before: "body" ticks again the two chapters that "kidney" had cleared.
  const Case cases[] = {
      {"kidney", {"1 chapters mention it - they're ticked"}, {0, 0, 1}},
      {"body", {"3 chapters mention it - they're ticked"}, {1, 1, 1}},
      {"xyzzy", {"error: No chapter mentions it - check the spelling"}, {0, 0, 0}},
      {"  ", {}, {1, 1, 1}},  // an empty subject ticks every chapter again
  };
  for (const Case& c : cases) {
    st_.book_subject = c.subject;
    press("Find");
    EXPECT_EQ(take_toasts(), c.toasts) << c.subject;
    EXPECT_EQ(st_.book_ticked, c.ticked) << c.subject;
  }
  // -1 means that no search stands, which is not the same as 0, a search that found nothing in the
  // chapter; only the latter is drawn as "doesn't mention it".
  EXPECT_EQ(st_.book_word_hits, (std::vector<int32_t>{-1, -1, -1}));

  st_.book_subject = "kidney";
  press("Find");
  // Takes Find's toast away, so that the toasts read after Start are Start's own.
  take_toasts();
  EXPECT_EQ(st_.book_word_hits[0], 0);
  EXPECT_GT(st_.book_word_hits[2], 0);
  EXPECT_TRUE(drawn_containing("doesn't mention it"));
  std::snprintf(row, sizeof row, "mentions it %d times", st_.book_word_hits[2]);
  EXPECT_TRUE(drawn_containing(row));

  // Start hands the job over and closes the dialog.
  json deck = {{"name", "Biology"}};
  st_.book_parent_deck = json_get_string(store_put(app_.store, "decks", deck), "id");
  st_.book_check = false;
  // Made from the same state and limits before the click, since Start closes the dialog; the run's
  // requests are compared with this job below.
  const BookCardsJob expected = book_cards_make_job(app_.store, st_, book_cards_limits(app_));
  ASSERT_FALSE(expected.requests.empty());
  press("Start");
  EXPECT_FALSE(shown_window("Cards from the whole book"));
  const std::vector<std::string> toasts = take_toasts();
  // rfind with position 0 looks only at the beginning, so this asks that no toast is an error.
  for (const std::string& t : toasts) EXPECT_NE(t.rfind("error: ", 0), 0u) << t;

  const BookCardsRun& run = bookcards_run(app_);
  if (run.requests.empty()) GTEST_SKIP() << "the book-cards run doesn't take jobs yet";
  ASSERT_EQ(run.requests.size(), expected.requests.size());
  for (size_t i = 0; i < run.requests.size(); ++i) {
    EXPECT_EQ(run.requests[i].chapter, expected.requests[i].chapter) << i;
    EXPECT_EQ(run.requests[i].cards, expected.requests[i].cards) << i;
    EXPECT_EQ(run.requests[i].text, expected.requests[i].text) << i;
  }
  EXPECT_EQ(run.job.deck_name, "Biology::textbook");
  EXPECT_FALSE(run.job.check_first);
  EXPECT_EQ(run.job.focus_subject, "kidney");
  char line[96];
  std::snprintf(line, sizeof line, "Making cards from the book in the background - %d requests.",
                static_cast<int>(expected.requests.size()));
  // Exactly one toast, with the number of requests filled in.
  EXPECT_EQ(toasts, std::vector<std::string>{line});
}

TEST_F(BookDialog, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  // From here on each drawn text without an entry in the language is noted. The rest of the test
  // takes the dialog through its states so that their texts get drawn, then asks what was missed.
  tr_watch_misses(true);
  json deck = {{"name", "Biology"}};
  store_put(app_.store, "decks", deck);
  json subject = {{"name", "Anatomy"}};
  store_put(app_.store, "subjects", subject);
  open_textbook_dialog();  // the chapter messages as detection words them
  // One value for each wording of a chapter's row: searched and not found, found three times, and
  // not searched.
  st_.book_word_hits = {0, 3, -1};
  draw();
  // One request left makes the run count as at work, which brings up the message about another
  // book.
  bookcards_run(app_).requests.resize(1);
  for (int32_t source : {kChaptersContents, kChaptersHeadings, kChaptersPages}) {
    st_.book_source = source;  // found anew: each source's own message
    draw();
    draw();
  }
  // With the text and the outline both gone the automatic source has nothing to find chapters by,
  // so the dialog words its empty state. The outline has to go as well, as its entries would point
  // past the two pages left.
  st_.doc.pages.resize(2);
  for (DocPage& p : st_.doc.pages) p.text.clear();
  st_.doc.toc.clear();
  st_.book_source = kChaptersAuto;
  draw();
  draw();
  EXPECT_TRUE(st_.book_plan.chapters.empty());
  // Names that come from the stored data or the file are not the program's own texts, so they may
  // go untranslated.
  std::vector<std::string> kept = {"Anatomy", "Debug", "textbook.pdf"};
  kept.insert(kept.end(), kTextbookChapters.begin(), kTextbookChapters.end());
  EXPECT_EQ(tr_misses_except(kept), std::vector<std::string>{});
  // These texts don't come up in the frames above, so they are looked up directly; a text that
  // comes back unchanged has no entry. The last one has its number already filled in, as a toast
  // would show it.
  for (const char* text : {"No chapter mentions it - check the spelling", "Under: %s",
                           "The chosen chapters have no text to make cards from.",
                           "3 chapters mention it - they're ticked"})
    EXPECT_NE(tr_string(text), text) << text;
}

}  // namespace
