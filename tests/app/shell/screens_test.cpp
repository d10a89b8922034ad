/*
 * Checks the list of screens the app registers and the hand-offs that registration wires between
 * them. Most tests start from a bare App, call app_register_screens and then drive the app through
 * its hooks and handoffs, reading the result from the current screen, the state of the target
 * screen and the toasts. Registration has to come first, because it fills the hooks and the list
 * that the typed lookup searches. The last test draws every registered screen in an ImGui frame
 * and compares ImGui's stacks before and after.
 */
#include "app/shell/screens.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "exchange/cards/import_dialog.h"

namespace {

TEST(Screens, RegistryBuildsThirteenScreensInOrder) {
  App app;
  // Both hooks are empty on a new App. The end of this test finds them filled, so registration is
  // what sets them.
  EXPECT_FALSE(app.import_dialog.open_document_hook);
  EXPECT_FALSE(app.import_dialog.open_card_file_hook);
  app_register_screens(app);

  struct Entry {
    const char* id;
    const char* title;
    bool listed;
  };
  const Entry expected[] = {
      {"dashboard", "Today", true},        {"flashcards", "Cards", true},
      {"quizzes", "Quizzes", true},        {"planner", "Planner", true},
      {"calendar", "Calendar", true},      {"focus", "Focus", true},
      {"stats", "Stats", true},            {"materials", "Notes", true},
      {"documents", "Books and PDFs", true}, {"listen", "Listen", true},
      {"assistant", "Ask the AI", true},   {"settings", "Settings", true},
      {"ai_activity", "AI activity", false},
  };
  // Fatal on purpose: the loop below uses the same index for both lists and would run past the end
  // of the shorter one.
  ASSERT_EQ(app.screens.size(), std::size(expected));
  ASSERT_EQ(app.screen_tags.size(), app.screens.size());
  for (size_t i = 0; i < app.screens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(app.screens[i]->id(), expected[i].id);
    EXPECT_STREQ(app.screens[i]->title(), expected[i].title);
    EXPECT_EQ(app.screens[i]->listed(), expected[i].listed);
  }
  // A set drops duplicates, so 13 entries mean that no two screens share a tag.
  EXPECT_EQ(std::set<ScreenTag>(app.screen_tags.begin(), app.screen_tags.end()).size(), 13u);
  EXPECT_EQ(app.current_screen, 0u);
  EXPECT_TRUE(app.import_dialog.open_document_hook);
  EXPECT_TRUE(app.import_dialog.open_card_file_hook);
}

TEST(Screens, ClassTagsFindTheirScreen) {
  App app;
  app_register_screens(app);
  // The positions follow the order checked above: 1 is Cards, 8 is Books and PDFs and 12 is AI
  // activity.
  EXPECT_EQ(app.screen_tags[1], screen_tag<CardsScreen>());
  EXPECT_EQ(app.screen_tags[8], screen_tag<DocumentsScreen>());
  EXPECT_EQ(app.screen_tags[12], screen_tag<AiActivityScreen>());
  EXPECT_STREQ(app_find_screen<NotesScreen>(app).id(), "materials");
  EXPECT_STREQ(app_find_screen<ListenScreen>(app).id(), "listen");

  Screen& docs = app_show_documents_screen(app);
  // Compares addresses: the call gives back the registered screen itself. The second call below
  // must do the same and add nothing to the list.
  EXPECT_EQ(&docs, app.screens[8].get());
  EXPECT_TRUE(app_current_screen_is(app, "documents"));
  EXPECT_EQ(&app_show_documents_screen(app), &docs);
  EXPECT_EQ(app.screens.size(), 13u);
}

// Other screens start the focus timer through the registry's hand-offs;
// none of them switches screens.
TEST(Screens, FocusHandOffsReachTheTimer) {
  App app;
  app.read_only = true;
  app_register_screens(app);
  // A reference, so the checks below see each change the hand-offs make to the timer.
  const FocusState& st = app_find_screen<FocusScreen>(app).state;
  EXPECT_FALSE(app.handoffs.focus_running(app));
  app.handoffs.focus_start_for_block(app, "s1", "t1", "b1", 45);
  EXPECT_TRUE(app.handoffs.focus_running(app));
  // The 45 minutes are kept as seconds: 45 * 60 = 2700.
  EXPECT_EQ(st.total, 2700);
  EXPECT_EQ(st.mode, "planned");
  EXPECT_EQ(st.block, "b1");
  EXPECT_TRUE(app_current_screen_is(app, "dashboard"));
  focus_pause(app);
  // Starting after a pause goes on with the planned block, so the total is still 2700.
  app.handoffs.focus_start(app);
  EXPECT_TRUE(st.running);
  EXPECT_EQ(st.total, 2700);
}

// The lookup ends the process instead of returning something empty, so callers must register the
// screens first. EXPECT_DEATH runs it in a child process, and the test program itself goes on.
TEST(Screens, FindingAnUnregisteredClassStops) {
  App app;
  EXPECT_DEATH(app_find_screen<DocumentsScreen>(app), "");
}

TEST(Screens, TheDocumentHookTakesWhatTheReaderOpens) {
  App app;
  app_register_screens(app);
  // Starts on a screen that neither hook leads to, so any switch shows.
  app_open_screen(app, "stats");
  // Text and table files are left to the import dialog; from outside, the
  // card import page takes only Anki packages while it isn't showing.
  EXPECT_FALSE(app.import_dialog.open_document_hook("/tmp/notes.TXT"));
  EXPECT_FALSE(app.import_dialog.open_card_file_hook("/tmp/deck.csv"));
  EXPECT_TRUE(app_current_screen_is(app, "stats"));
  EXPECT_TRUE(app.import_dialog.open_card_file_hook("/tmp/deck.apkg"));
  EXPECT_TRUE(app_current_screen_is(app, "flashcards"));
  // A document kind shows the reader's screen, which says why it can't open.
  const std::string gone = testing::TempDir() + "/no-such-book.pdf";
  // False says that the file wasn't opened, not that nothing happened: the screen has switched all
  // the same.
  EXPECT_FALSE(app.import_dialog.open_document_hook(gone));
  EXPECT_TRUE(app_current_screen_is(app, "documents"));
  ASSERT_FALSE(app.toasts.items.empty());
  EXPECT_EQ(app.toasts.items.back().text, "There's no file there.");
}

// What the import dialog hands over to: the deck's and bank's pages, the
// Settings restore (its refusal as an error notice), and the dialog itself
// past the hooks.
TEST(Screens, TheImportDialogsHandOffs) {
  App app;
  app.read_only = true;
  app_register_screens(app);
  // No deck d1 is stored here. The hand-off passes the id on and picks the page without needing
  // the record.
  app.handoffs.show_deck(app, "d1");
  EXPECT_TRUE(app_current_screen_is(app, "flashcards"));
  EXPECT_EQ(app_find_screen<CardsScreen>(app).state.deck_id, "d1");
  EXPECT_EQ(app_find_screen<CardsScreen>(app).state.page, kCardsDeckPage);
  app.handoffs.show_bank(app, "b1");
  EXPECT_TRUE(app_current_screen_is(app, "quizzes"));
  EXPECT_EQ(app_find_screen<QuizzesScreen>(app).state.bank_id, "b1");

  // The app is read-only, so the restore is refused at once: no loading starts, and one error
  // toast is the whole effect.
  app.handoffs.restore_backup(app, testing::TempDir() + "/backup.json");
  EXPECT_FALSE(app.data_loading);
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text,
            "Vardel Dedur is open elsewhere, so this copy can't keep a restore - nothing was changed.");
  EXPECT_TRUE(app.toasts.items[0].error);

  bool hooked = false;
  // The assignment both sets the flag and gives true as the hook's answer. The flag must stay
  // false, as open_in_dialog goes straight to the dialog.
  app.import_dialog.open_card_file_hook = [&](const std::string&) { return hooked = true; };
  app.import_dialog.open_in_dialog(app, "/tmp/deck.json");
  EXPECT_FALSE(hooked);
  EXPECT_TRUE(cardimport_dialog_state(app).open);
  EXPECT_EQ(cardimport_dialog_state(app).path, "/tmp/deck.json");
  EXPECT_TRUE(cardimport_dialog_state(app).read_document);
}

TEST(Screens, RootDrawsEachScreenWithBalancedStacks) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1000, 700);
  io.DeltaTime = 1.0f / 60;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  {
    // The inner block destroys the App before the ImGui context goes.
    App app;
    // Past the welcome and the first-run setup, which would cover every screen.
    app.settings.welcome_done = true;
    app.settings.setup_done = true;
    app_register_screens(app);
    for (size_t i = 0; i < app.screens.size(); ++i) {
      // Sets the index directly, so this draws each screen without going through app_open_screen.
      app.current_screen = i;
      SCOPED_TRACE(app.screens[i]->id());
      ImGui::NewFrame();
      ImGuiContext& g = *ImGui::GetCurrentContext();
      // Measured after NewFrame, which has already pushed ImGui's own fallback window and font.
      // Zero would be the wrong baseline for these three.
      const int windows = g.CurrentWindowStack.Size, fonts = g.FontStack.Size, ids = g.CurrentWindow->IDStack.Size;
      app_draw_root(app, 0);
      // Everything pushed by the root and the screen was popped again.
      EXPECT_EQ(g.CurrentWindowStack.Size, windows);
      EXPECT_EQ(g.CurrentWindow->IDStack.Size, ids);
      EXPECT_EQ(g.StyleVarStack.Size, 0);
      EXPECT_EQ(g.ColorStack.Size, 0);
      EXPECT_EQ(g.FontStack.Size, fonts);
      // Closes the frame inside the loop, as ImGui needs before the next NewFrame.
      ImGui::Render();
    }
  }
  ImGui::DestroyContext();
}

}  // namespace
