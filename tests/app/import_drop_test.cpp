/*
 * Checks the order in which a dropped file is offered: a one-shot handler, the screen's handler,
 * the hooks for cards and documents, and a notice if nobody took it. Each answers whether it took
 * the file, which ends the search.
 */
#include <gtest/gtest.h>

#include "app/app.h"

namespace {

const char* const kNothingTook =
    "Drop a document (PDF, Word, slides...) to read it, an Anki package, or a .csv, .txt, .md or backup .json "
    "file to import it.";

TEST(ImportDrop, HandlersThenHooksThenTheNotice) {
  App app;
  std::vector<std::string> seen;
  // A one-shot handler takes the first single drop and is gone afterwards.
  app.import_dialog.one_shot_drop_handler = [&](App&, const std::string& p) {
    seen.push_back("once:" + p);
    return true;
  };
  app.import_dialog.screen_drop_handler = [&](App&, const std::string& p) {
    seen.push_back("screen:" + p);
    // Only this one path is taken here, so it never reaches the hooks.
    return p == "/x/notes.pdf";
  };
  app.import_dialog.open_card_file_hook = [&](const std::string& p) {
    seen.push_back("cards:" + p);
    return false;
  };
  app.import_dialog.open_document_hook = [&](const std::string& p) {
    seen.push_back("doc:" + p);
    return p == "/x/b.pdf";
  };
  cardimport_handle_drop(app.import_dialog, app, {"/x/a.csv"});
  EXPECT_FALSE(app.import_dialog.one_shot_drop_handler);
  cardimport_handle_drop(app.import_dialog, app, {"/x/notes.pdf"});
  // Several files skip the screen's handler and go to the hooks one by one.
  cardimport_handle_drop(app.import_dialog, app, {"/x/a.zip", "/x/b.pdf"});
  // Both hooks refuse a.zip, but b.pdf is taken, and one file taken is enough to keep the notice
  // away.
  const std::vector<std::string> want = {"once:/x/a.csv",   "screen:/x/notes.pdf", "cards:/x/a.zip",
                                         "doc:/x/a.zip",    "cards:/x/b.pdf",      "doc:/x/b.pdf"};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(app.toasts.items.empty());

  cardimport_handle_drop(app.import_dialog, app, {"/x/unknown.bin"});
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, kNothingTook);
  EXPECT_TRUE(app.toasts.items[0].error);
}

}  // namespace
