// The book-cards panel and its check dialog drawn headless: the bar and the
// counts, each status line, Pause, Resume, Stop and Close, the batch rows,
// and the dialog's Add, Discard and Later; then the Arabic of all of it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ai/material/book_cards.h"
#include "ai/material/screens/material_screens.h"
#include "app/app.h"
#include "core/json_util.h"
#include "core/store.h"
#include "support/screen_fixture.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Drives the background run that turns book chapters into cards, and the panel and dialog that
// show it, without a real AI call. Tests start a job, then either set fields of the shared run
// state or hand a made-up reply to the reply handler, draw two frames and look at the texts drawn.
// With checking first, a reply's cards wait in a batch until the dialog adds or discards them; the
// clicks go through the drawn buttons, and the results are read from the run, the store and the
// toasts. The state lives with the app, so drawing and tests see the same run.
ChapterRequest request(int32_t chapter, int32_t part, int32_t parts) {
  return ChapterRequest{chapter, part, parts, "text", 4};
}

AiReply ok(std::string text) { return AiReply{true, std::move(text), ""}; }

class BookCardsPanel : public ScreenFixture<int> {
 protected:
  // The clock is set by hand so that waiting times can be worked out exactly; the tests move it
  // forward themselves.
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.app_time = 500;
  }
  void TearDown() override {
    // Has to come before the base teardown, while the app that holds the run is still there.
    bookcards_abandon_thread(run());
    ScreenFixture::TearDown();
  }
  BookCardsRun& run() { return bookcards_run(app_); }
  // Starts a job on three named chapters; a request's chapter number is an index into those
  // titles. Toasts raised by starting are taken away here, so a later check sees only those of the
  // step under test.
  void start(std::vector<ChapterRequest> requests, bool check_first = false) {
    BookCardsJob job;
    job.book_title = "Biology for Everyone";
    job.deck_name = "Books::Bio";
    job.chapter_titles = {"Intro::Basics", "Cells", "Tissues"};
    job.requests = std::move(requests);
    job.check_first = check_first;
    bookcards_start(app_, std::move(job));
    take_toasts();
  }
  // Two frames, the card fitting its height to the first.
  void show() {
    for (int i = 0; i < 2; ++i)
      frame([&] {
        // Begins the capture before either part is drawn, so that the panel's and the dialog's
        // texts are both caught.
        rtl_capture_frame_begin();
        bookcards_panel(run(), app_);
        bookcards_check_dialog(run(), app_);
      });
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Draws first and then looks, for use after the state was changed by hand. The fixture's shown
  // alone looks at what has already been drawn.
  bool drawn(const std::string& text) {
    show();
    return shown(text);
  }
  // Vertices in that colour across every window (the panel is a child).
  static Extent extent_everywhere(ImU32 col) {
    Extent all;
    for (ImGuiWindow* w : GImGui->Windows) {
      // Passes over windows that were not active in the frame before, whose draw lists may be left
      // from earlier. Since show draws two frames, a panel on screen passes this test.
      if (!w->WasActive) continue;
      const Extent e = extent_of(col, w->DrawList);
      // Without vertices of that colour there are no bounds to merge.
      if (e.count == 0) continue;
      all.count += e.count;
      all.x0 = std::min(all.x0, e.x0);
      all.x1 = std::max(all.x1, e.x1);
    }
    return all;
  }
  // A batch of chapter 0 holding the fronts given.
  void batch_of(const std::vector<std::string>& fronts, bool more_to_come) {
    // With more to come, the chapter is split into two parts and only the first gets its reply, so
    // the batch stays unfinished. Otherwise the single reply completes it.
    start(more_to_come ? std::vector<ChapterRequest>{request(0, 0, 2), request(0, 1, 2)}
                       : std::vector<ChapterRequest>{request(0, 0, 1)},
          true);
    // Builds the JSON a model would send: the front "a" becomes a card with the back "back of a".
    json list = json::array();
    for (const std::string& f : fronts) list.push_back({{"front", f}, {"back", "back of " + f}});
    bookcards_handle_reply(run(), app_, ok(json_dump(list, -1)));
  }
};

TEST_F(BookCardsPanel, BarAndCounts) {
  start({request(0, 0, 1), request(1, 0, 1), request(2, 0, 1), request(2, 0, 1), request(2, 0, 1)});
  run().next = 2;
  run().made = 7;
  show();
  EXPECT_TRUE(shown("Cards from \"Biology for Everyone\"")) << json_dump(json(texts()), -1);
  EXPECT_TRUE(shown("2 of 5 requests"));
  EXPECT_TRUE(shown("7 cards made"));
  const Extent fill = extent_everywhere(u32(ui_theme().accent));
  const Extent bar = extent_everywhere(u32(ui_theme().surface_alt));
  ASSERT_GT(fill.count, 0);
  // Two of five requests are done, so the filled part must be 2 / 5 = 0.4 of the bar's width.
  EXPECT_NEAR(fill.width() / bar.width(), 0.4, 0.01);

  run().added = 5;
  run().already_there = 2;
  run().unreadable = 1;
  EXPECT_TRUE(drawn("7 cards made, 5 added, 2 already there, 1 parts couldn't be read"));
  // Counts of zero are left out of the line instead of being shown as "0 added".
  run().added = 0;
  run().already_there = 0;
  EXPECT_TRUE(drawn("7 cards made, 1 parts couldn't be read"));

  // Nothing at all once there are neither requests nor batches.
  run().requests.clear();
  // The position goes back to 0 with the list, so it never points past the end of the requests.
  run().next = 0;
  show();
  EXPECT_TRUE(texts().empty());
}

TEST_F(BookCardsPanel, StatusLines) {
  // Parts count from 0 in a request but from 1 on screen: part 1 of 3 is shown as "part 2 of 3". A
  // chapter in one piece shows no part at all.
  start({request(0, 0, 1), request(1, 1, 3), request(1, 2, 3)});
  run().next = 1;
  EXPECT_TRUE(drawn("Working on: Cells (part 2 of 3)"));
  run().next = 0;
  EXPECT_TRUE(drawn("Working on: Intro::Basics"));

  run().reason = "The AI service is busy right now - try again in a minute. (HTTP 503)";
  run().retries = 2;
  // The deadline is 500 + 79.5, shown as 80 s. After 60 s have passed 19.5 remain, shown as 20 s,
  // so the fraction is not simply cut off.
  run().not_before = app_.app_time + 79.5;
  EXPECT_TRUE(drawn("The AI is busy or at its limit - trying again in 80 s (The AI service is busy right now - "
                    "try again in a minute. (HTTP 503))"));
  app_.app_time += 60;
  EXPECT_TRUE(drawn("The AI is busy or at its limit - trying again in 20 s (The AI service is busy right now - "
                    "try again in a minute. (HTTP 503))"));
  // Pause while waiting names the error.
  click("Pause");
  EXPECT_TRUE(run().paused);
  EXPECT_TRUE(drawn("Paused: The AI service is busy right now - try again in a minute. (HTTP 503)"));
  // Resume also clears the error, the retry count and the deadline, so the old wait no longer
  // holds the run back.
  click("Resume");
  EXPECT_FALSE(run().paused);
  EXPECT_TRUE(run().reason.empty());
  EXPECT_EQ(run().retries, 0);
  EXPECT_EQ(run().not_before, 0);
  // Set directly, with the error already cleared, to get the plain "Paused" without a reason.
  run().paused = true;
  EXPECT_TRUE(drawn("Paused"));

  // The position equals the number of requests, which means that none is left.
  run().next = 3;
  EXPECT_TRUE(drawn("Finished."));
  EXPECT_TRUE(shown("Close"));
  EXPECT_FALSE(shown("Pause"));
}

TEST_F(BookCardsPanel, StopLeavesCloseForWhenEveryBatchIsDone) {
  // One part of two has arrived, hence "so far" in the row.
  batch_of({"a", "b"}, true);
  EXPECT_TRUE(drawn("Intro::Basics - 2 cards so far"));
  click("Stop");
  EXPECT_TRUE(run().stopped);
  EXPECT_FALSE(run().paused);
  // Stopping finishes the batch although its second part never came, so the row loses "so far" and
  // the cards can still be reviewed.
  EXPECT_TRUE(run().batches[0].finished);
  show();
  EXPECT_TRUE(shown("Stopped."));
  EXPECT_TRUE(shown("Intro::Basics - 2 cards"));
  EXPECT_FALSE(shown("Pause"));
  EXPECT_FALSE(shown("Resume"));
  // Close stays away while a batch waits for a decision, and is clicked below once the batch is
  // gone.
  EXPECT_FALSE(shown("Close"));

  click("Review");
  EXPECT_EQ(run().under_review, 0);
  // The chapter becomes a numbered sub-deck: index 0 gives "01". The "::" inside its title turns
  // into " - ", because "::" separates deck levels and would otherwise add one more.
  EXPECT_TRUE(shown("Untick anything you don't want and fix mistakes - AI can be wrong. Adding to: "
                    "Books::Bio::01 Intro - Basics"));
  click("Discard");
  EXPECT_TRUE(run().batches.empty());
  // The value -1 means that no batch is open in the dialog.
  EXPECT_EQ(run().under_review, -1);
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 0);
  click("Close");
  EXPECT_TRUE(run().requests.empty());
  show();
  EXPECT_TRUE(texts().empty());
}

TEST_F(BookCardsPanel, CheckDialogAddsTheTickedCardsLaterKeepsThem) {
  batch_of({"one", "two", "three"}, false);
  click("Review");
  EXPECT_TRUE(shown("Add 3 cards"));
  // Later keeps the batch with its ticks and edits.
  run().batches[0].keep[1] = 0;
  run().batches[0].drafts[2].fields["Front"] = "three, fixed";
  click("Later");
  EXPECT_EQ(run().under_review, -1);
  ASSERT_EQ(run().batches.size(), 1u);
  show();
  EXPECT_FALSE(shown("Add 2 cards"));

  click("Review");
  // The button counts ticked cards, so the 2 shows that the untick outlived closing the dialog.
  EXPECT_TRUE(shown("Add 2 cards"));
  click("Add 2 cards");
  EXPECT_TRUE(run().batches.empty());
  EXPECT_EQ(run().under_review, -1);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Added 2 cards to Books::Bio::01 Intro - Basics"});
  std::vector<std::string> fronts;
  for (const json* note : store_list(app_.store, "cardnotes"))
    fronts.push_back(json_get_string(*note, "f:Front"));
  // Sorted so that the check doesn't depend on the order in which the store lists notes.
  std::sort(fronts.begin(), fronts.end());
  EXPECT_EQ(fronts, (std::vector<std::string>{"one", "three, fixed"}));
  EXPECT_EQ(run().added, 2);

  // The same cards again are all there: the toast counts 0.
  batch_of({"one"}, false);
  click("Review");
  // The button counts what is ticked, the toast what was really added; for a card already in the
  // deck they differ, 1 against 0.
  click("Add 1 cards");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Added 0 cards to Books::Bio::01 Intro - Basics"});
  EXPECT_EQ(run().already_there, 1);

  // All unticked: Add does nothing, Discard still removes.
  batch_of({"x", "y"}, false);
  run().batches[0].keep = {0, 0};
  click("Review");
  click("Add 0 cards");
  EXPECT_EQ(run().batches.size(), 1u);
  EXPECT_TRUE(take_toasts().empty());
  click("Discard");
  EXPECT_TRUE(run().batches.empty());
}

TEST_F(BookCardsPanel, AddingAnUnfinishedBatchLetsTheNextReplyMakeANewOne) {
  batch_of({"first"}, true);
  click("Review");
  // The batch leaves the list while the chapter's second part is still awaited.
  click("Add 1 cards");
  EXPECT_TRUE(run().batches.empty());
  bookcards_handle_reply(run(), app_, ok(R"([{"front":"second","back":"b"}])"));
  ASSERT_EQ(run().batches.size(), 1u);
  EXPECT_EQ(run().batches[0].chapter, 0);
  // This reply answers the chapter's last part, so the new batch is finished at once and holds
  // only the second card.
  EXPECT_TRUE(run().batches[0].finished);
  EXPECT_TRUE(drawn("Intro::Basics - 1 cards"));
}

TEST_F(BookCardsPanel, EveryDrawnTextHasAnArabicEntry) {
  tr_set_language("ar");
  // Switched on after the language, so that texts lacking an Arabic entry are noted from here on.
  // The steps below walk through the panel's states to have their texts drawn.
  tr_watch_misses(true);
  start({request(0, 0, 1), request(1, 0, 2), request(1, 1, 2)});
  app_show_toast(app_.toasts, "Making cards from the book in the background - 3 requests.", false, 0);
  run().made = 3;
  run().added = 2;
  run().already_there = 1;
  run().unreadable = 1;
  show();
  run().next = 1;
  show();
  run().not_before = app_.app_time + 30;
  run().reason = "Some error";
  show();
  run().paused = true;
  show();
  run().reason.clear();
  show();
  run().next = 3;
  show();
  batch_of({"a", "b"}, true);
  run().stopped = true;
  show();
  run().under_review = 0;
  show();
  show();
  // A draft with a "Text" field in place of front and back, so the dialog draws its cloze form as
  // well.
  run().batches[0].drafts[0].fields = {{"Text", "A {{c1::cloze}}"}};
  show();
  app_show_toast(app_.toasts, "Added 2 cards to Books::Bio::01 Intro - Basics", false, 0);
  for (const std::string& t : take_toasts()) frame([&] { ui_text(t.c_str()); });
  // The book's, chapters' and deck's names, the error, the UI library's hidden window.
  EXPECT_EQ(arabic_misses_except("Debug|Some error|Biology for Everyone|Intro::Basics|Cells|"
                                 "Books::Bio::01 Intro - Basics"),
            std::vector<std::string>{});
}

}  // namespace
