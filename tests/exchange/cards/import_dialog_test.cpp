// The import dialog drawn headless: dropped files dispatched to the screens'
// handlers, the hooks and the dialog; files read on a worker into cards,
// questions, a note or a backup check; the imports on the Store worker; the
// typed-path popup of the pick-file button; and its Arabic texts.
#include "exchange/cards/import_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cards/deck_contents.h"
#include "core/json_util.h"
#include "core/store.h"
#include "exchange/cards/deck_file.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

namespace {

// Compared whole with the toast, where the dialog puts "error: " in front, so a change of wording
// in the dialog has to be made here too.
const char* const kNothingTook =
    "Drop a document (PDF, Word, slides...) to read it, an Anki package, or a .csv, .txt, .md or backup .json "
    "file to import it.";

struct Nothing {};

// Draws the pick-file button and the dialog in one frame and reads the result from the drawn text
// and from the dialog's state in app_. open() starts a file's reading and waits for it; click()
// presses a label and draws once more. An import that goes to the Store worker stays pending until
// finish_store_work() is called, so a test can look at the state in between.
class ImportDialogTest : public ScreenFixture<Nothing> {
 protected:
  TempDir dir_;
  // What the handoffs were given, in call order. The lists grow over a whole test, so one that
  // loops over cases has to clear them itself.
  std::vector<std::string> restored_, shown_decks_, shown_banks_, opened_notes_;

  // The handoffs only record, so a test sees where an import would have led without any other
  // screen. Ids come as string_view and are copied into strings, since the viewed text need not
  // outlive the call.
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.handoffs.restore_backup = [this](App&, const std::string& path) { restored_.push_back(path); };
    app_.handoffs.show_deck = [this](App&, std::string_view id) { shown_decks_.emplace_back(id); };
    app_.handoffs.show_bank = [this](App&, std::string_view id) { shown_banks_.emplace_back(id); };
    app_.handoffs.open_note = [this](App&, std::string_view id) { opened_notes_.emplace_back(id); };
  }
  ImportDialog& dlg() { return cardimport_dialog_state(app_); }
  // The same name may be used again with other bytes: the table cases rewrite table.tsv each time
  // and bio.csv is written twice.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_file_raw(path, bytes);
    return path;
  }
  void show() {
    frame(
        [&] {
          rtl_capture_frame_begin();
          cardimport_pick_file_button(app_, "restore", "Restore a backup...");
          cardimport_dialog(app_);
        },
        880);
  }
  // Frames until the worker's reading is taken.
  void settle() {
    // The reading is taken while a frame is drawn, so waiting without show() would never end. The
    // count bounds the wait: after 1000 passes of at least 2 ms each the test fails instead of
    // hanging.
    for (int i = 0; i < 1000 && dlg().reading; ++i) {
      show();
      if (dlg().reading) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so later checks may
    // fail as well; the first failure is the one to read.
    ASSERT_FALSE(dlg().reading);
    // One more frame, so that shown() sees the content that was just taken in and not the waiting
    // state.
    show();
  }
  void open(const std::string& path) {
    cardimport_dialog_open_file(app_, path);
    settle();
  }
  // A popup that opens shows from its second frame.
  void click(const std::string& text) {
    click_drawn_text(text, [&] { show(); });
    show();
  }
  // Takes the Store worker's result as the frame loop does.
  void finish_store_work() {
    ASSERT_TRUE(app_.data_loading);
    std::unique_ptr<AppDataLoad> done = app_.data_load.get();
    // Cleared before finish runs, so finish meets an app that is no longer loading. The local
    // pointer keeps the result alive while its own finish works on it.
    app_.data_loading = false;
    ASSERT_TRUE(done && done->finish);
    done->finish(app_, *done);
  }
};

// lines("front ", 2) gives "front 0,back 0" and "front 1,back 1", each ending in a line break.
std::string lines(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + std::to_string(i) + ",back " + std::to_string(i) + "\n";
  return out;
}
// Each line has five cells: the question, three options and a letter. With only two cells it would
// be a plain card pair, as lines() makes.
std::string question_lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "Question " + std::to_string(i) + "?,yes,no,maybe,B\n";
  return out;
}

// Each handler notes the path before it answers, so the list shows who was asked and in which
// order, including those that refused.
TEST_F(ImportDialogTest, DropsGoToHandlersThenHooksThenTheDialogThenTheNotice) {
  std::vector<std::string> seen;
  // A one-shot handler takes the first single drop and is gone afterwards.
  app_.import_dialog.one_shot_drop_handler = [&](App&, const std::string& p) {
    seen.push_back("once:" + p);
    return true;
  };
  app_.import_dialog.screen_drop_handler = [&](App&, const std::string& p) {
    seen.push_back("screen:" + p);
    return p == "/x/notes.pdf";
  };
  app_.import_dialog.open_card_file_hook = [&](const std::string& p) {
    seen.push_back("cards:" + p);
    return false;
  };
  app_.import_dialog.open_document_hook = [&](const std::string& p) {
    seen.push_back("doc:" + p);
    return p == "/x/b.pdf";
  };
  cardimport_dialog_drop_files(app_, {"/x/a.csv"});
  // The handler is gone after one drop, so the next single file reaches the screen's handler. That
  // one never saw a.csv, because the one-shot handler took it.
  EXPECT_FALSE(app_.import_dialog.one_shot_drop_handler);
  cardimport_dialog_drop_files(app_, {"/x/notes.pdf"});
  // Several files skip the screen's handler; the first a hook takes ends it.
  cardimport_dialog_drop_files(app_, {"/x/a.zip", "/x/b.pdf", "/x/c.csv"});
  // For the three files: a.zip is refused by both hooks, b.pdf is refused as cards but taken as a
  // document, and c.csv is never offered to anyone.
  const std::vector<std::string> want = {"once:/x/a.csv", "screen:/x/notes.pdf", "cards:/x/a.zip",
                                         "doc:/x/a.zip",  "cards:/x/b.pdf",      "doc:/x/b.pdf"};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(dlg().open);
  EXPECT_TRUE(take_toasts().empty());

  // The first file the dialog reads is the only one used, without a notice.
  seen.clear();
  // The extension in capitals checks that the type is found whatever its case. The name offered
  // for the deck is the file name without folder and extension, "first".
  const std::string first = file("first.CSV", "a,b\n"), second = file("second.csv", "c,d\n");
  cardimport_dialog_drop_files(app_, {"/x/a.zip", first, second});
  settle();
  // Both hooks are asked about first.CSV before the dialog reads it, and second.csv isn't offered
  // at all.
  EXPECT_EQ(seen, (std::vector<std::string>{"cards:/x/a.zip", "doc:/x/a.zip", "cards:" + first, "doc:" + first}));
  EXPECT_TRUE(dlg().open);
  EXPECT_EQ(dlg().path, first);
  EXPECT_EQ(dlg().new_name, "first");
  EXPECT_TRUE(shown("Import study material"));
  EXPECT_TRUE(take_toasts().empty());

  // Two files that nobody takes give one notice, not one each.
  cardimport_dialog_drop_files(app_, {"/x/unknown.bin", "/x/photo.jpg"});
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{std::string("error: ") + kNothingTook}));
}

TEST_F(ImportDialogTest, ATableOpensOnCardsOrQuestionsByWhatItHolds) {
  struct Case {
    const char* name;
    std::string text;
    size_t pairs, questions;
    ImportTarget target;
    const char* count;
    const char* first;
  };
  // A question line reads as a card too (its later cells join the back).
  const Case cases[] = {
      {"ten pairs, five questions", lines("front ", 5) + question_lines(5), 10, 5, kImportToDeck, "10 cards found",
       "- front 0  ->  back 0"},
      {"ten pairs, six questions", lines("front ", 4) + question_lines(6), 10, 6, kImportToBank,
       "6 questions found", "- Question 0?"},
      {"no question", lines("front ", 1), 1, 0, kImportToDeck, "1 card found", "- front 0  ->  back 0"},
  };
  // The first two cases sit on either side of the switch: with 5 questions among 10 pairs the
  // dialog stays on cards, with 6 among 10 it opens on questions. Both readings are kept whichever
  // target is chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(file("table.tsv", c.text));
    EXPECT_EQ(dlg().card_pairs.size(), c.pairs);
    EXPECT_EQ(dlg().questions.size(), c.questions);
    EXPECT_EQ(dlg().target, c.target);
    EXPECT_TRUE(shown(c.count));
    EXPECT_TRUE(shown(c.first));
  }
}

TEST_F(ImportDialogTest, AFileThatCantBeReadOpensWithTheErrorAndNothingToImport) {
  const std::string gone = dir_.file("gone.csv");
  // Only the path is made; nothing is written there, so the read fails.
  open(gone);
  EXPECT_TRUE(dlg().open);
  EXPECT_TRUE(shown(gone));
  EXPECT_TRUE(shown("Couldn't read that file."));
  EXPECT_TRUE(shown("0 cards found"));
  // With nothing to import the click must neither close the dialog nor start the Store worker.
  click("Import");
  EXPECT_TRUE(dlg().open);
  EXPECT_FALSE(app_.data_loading);
  EXPECT_EQ(store_count(app_.store, "decks"), 0);
}

TEST_F(ImportDialogTest, OnlyABackupCanBeRestoredAndItsTextIsNotKept) {
  Store deck_store;
  deck_add_basic_cards(deck_store, "", {{"heart", "pumps blood"}}, 20000, nullptr, "Bio");
  std::vector<std::string> card_ids;
  for (const json* c : store_list(deck_store, "cards")) card_ids.push_back(json_get_string(*c, "id"));
  ASSERT_FALSE(card_ids.empty());
  // The outer object counts as one level, so 199 arrays inside it make 200, the deepest that is
  // accepted, and 200 arrays make 201, which is refused.
  const std::string deep = "{\"collections\": {}, \"x\": " + std::string(199, '[') + std::string(199, ']') + "}";
  const std::string deeper = "{\"collections\": {}, \"x\": " + std::string(200, '[') + std::string(200, ']') + "}";
  struct Case {
    const char* name;
    std::string text;
    bool backup;
  };
  // A backup needs "collections" at the top of a complete object: inside "items", inside an array
  // or in text that breaks off it doesn't count. A byte-order mark in front does no harm.
  const Case cases[] = {
      {"own deck file", deckfile_export(deck_store, card_ids, false), false},
      {"other object", R"({"decks": [], "items": {"collections": {}}})", false},
      {"array", R"([{"collections": {}}])", false},
      {"cut short", R"({"collections": {"decks": [)", false},
      {"nested too deep", deeper, false},
      {"nested 200 deep", deep, true},
      {"backup with a byte-order mark", "\xEF\xBB\xBF{\"format\": 1, \"collections\": {\"decks\": []}}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restored_.clear();
    const std::string path = file("data.json", c.text);
    open(path);
    EXPECT_EQ(dlg().target, kImportToBackup);
    // The dialog keeps no copy of the text; the restore handoff is given the path instead.
    EXPECT_TRUE(dlg().text.empty());
    EXPECT_EQ(shown("This .json file isn't a Vardel Dedur backup."), !c.backup);
    EXPECT_EQ(shown("Vardel Dedur backup. Its records will be merged in (newer versions win, nothing is deleted)."),
              c.backup);
    EXPECT_FALSE(shown("Flashcards"));
    // Clicked for files that aren't backups too: they must hand over nothing and leave the dialog
    // open.
    click("Restore");
    EXPECT_EQ(restored_, c.backup ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(dlg().open, !c.backup);
  }
}

TEST_F(ImportDialogTest, ImportsRunOnTheStoreWorkerAndAnEmptyNameGivesImported) {
  // Cards into a new deck, then the same file again into that deck.
  open(file("bio.csv", "heart,pumps blood\nlung,breathes\n"));
  // A name of blanks counts as empty, and the deck is then called "Imported".
  dlg().new_name = "  ";
  click("Import");
  // The dialog closes as soon as the work is handed over; the deck, the toast and the handoff come
  // only with finish_store_work().
  EXPECT_FALSE(dlg().open);
  EXPECT_TRUE(app_.data_importing);
  finish_store_work();
  EXPECT_FALSE(app_.data_importing);
  ASSERT_EQ(store_count(app_.store, "decks"), 1);
  const json& deck = *store_list(app_.store, "decks")[0];
  EXPECT_EQ(json_get_string(deck, "name"), "Imported");
  EXPECT_EQ(shown_decks_, (std::vector<std::string>{json_get_string(deck, "id")}));
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Imported 2 cards"}));

  open(file("bio.csv", "heart,pumps blood\nkidney,filters\n"));
  // Choosing an existing deck takes the place of the new name, so that field disappears. Of the
  // two lines heart is already there and only kidney is added.
  dlg().existing_id = json_get_string(deck, "id");
  show();
  EXPECT_FALSE(shown("New name"));
  click("Import");
  finish_store_work();
  EXPECT_EQ(store_count(app_.store, "decks"), 1);
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Imported 1 card (1 already in the deck)"}));

  // Questions into a new bank.
  open(file("quiz.csv", question_lines(3)));
  dlg().new_name.clear();
  click("Import");
  finish_store_work();
  ASSERT_EQ(store_count(app_.store, "banks"), 1);
  const json& bank = *store_list(app_.store, "banks")[0];
  EXPECT_EQ(json_get_string(bank, "name"), "Imported");
  EXPECT_EQ(shown_banks_, (std::vector<std::string>{json_get_string(bank, "id")}));
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Imported 3 questions"}));

  // A note, stored at once.
  open(file("week 1.md", "# Week 1\nCells divide.\n"));
  EXPECT_EQ(dlg().target, kImportToNote);
  // Line breaks count: 8 and 1 for the heading, 13 and 1 for the sentence.
  EXPECT_TRUE(shown("23 characters of text"));
  dlg().new_name.clear();
  click("Import");
  // No finish_store_work() here: the note is in the Store as soon as the click is handled.
  EXPECT_FALSE(app_.data_loading);
  ASSERT_EQ(store_count(app_.store, "notes"), 1);
  const json& note = *store_list(app_.store, "notes")[0];
  EXPECT_EQ(json_get_string(note, "title"), "Imported");
  EXPECT_EQ(json_get_string(note, "body"), "# Week 1\nCells divide.\n");
  EXPECT_EQ(opened_notes_, (std::vector<std::string>{json_get_string(note, "id")}));
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Note imported"}));
}

TEST_F(ImportDialogTest, SwitchingATextToFlashcardsReadsItsLines) {
  open(file("terms.txt", "heart,pumps blood\nlung,breathes\n"));
  EXPECT_EQ(dlg().target, kImportToNote);
  EXPECT_TRUE(shown("Title"));
  // A .txt file opens as a note; the switch reads the cards from the text the dialog already
  // holds.
  click("Flashcards");
  EXPECT_EQ(dlg().target, kImportToDeck);
  EXPECT_TRUE(shown("2 cards found"));
  EXPECT_TRUE(shown("- heart  ->  pumps blood"));

  // Prose holds no pair: nothing to import.
  open(file("prose.txt", "Cells divide to grow\n"));
  click("Flashcards");
  EXPECT_TRUE(shown("0 cards found"));
  click("Import");
  EXPECT_TRUE(dlg().open);
  EXPECT_FALSE(app_.data_loading);
  // Another file replaces the content; a file whose read is still running
  // is dropped for it.
  cardimport_dialog_open_file(app_, file("a.txt", "first"));
  // Neither call waits, so the second comes before a frame could take the first reading. Only
  // b.txt may show up, even if a.txt was read by then.
  cardimport_dialog_open_file(app_, file("b.txt", "second text"));
  settle();
  EXPECT_EQ(dlg().path, dir_.file("b.txt"));
  EXPECT_EQ(dlg().text, "second text");
}

TEST_F(ImportDialogTest, ThePopupOpensATypedPathWithoutItsQuotes) {
  const std::string path = file("cards.csv", "a,b\n");
  click("Restore a backup...");
  ASSERT_TRUE(shown("Import a .csv, .tsv, .txt, .md or backup .json file"));
  EXPECT_TRUE(shown("Tip: you can also drag a file onto the Vardel Dedur window."));
  // The field has the keyboard; blanks and Enter do nothing.
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("   ");
  show();
  // Press and release each get their own frame, so that the popup sees a complete key stroke.
  io.AddKeyEvent(ImGuiKey_Enter, true);
  show();
  io.AddKeyEvent(ImGuiKey_Enter, false);
  show();
  EXPECT_TRUE(shown("Import a .csv, .tsv, .txt, .md or backup .json file"));
  EXPECT_FALSE(dlg().open);

  // Blanks around the quotes and the quotes themselves are removed before the file is opened.
  dlg().typed_path = "  \"" + path + "\" ";
  click("Open");
  EXPECT_FALSE(shown("Import a .csv, .tsv, .txt, .md or backup .json file"));
  EXPECT_TRUE(dlg().typed_path.empty());
  settle();
  EXPECT_EQ(dlg().path, path);
  EXPECT_TRUE(shown("1 card found"));
  click("Cancel");
  EXPECT_FALSE(dlg().open);
  EXPECT_FALSE(shown("Import study material"));

  // A platform picker takes the click instead.
  int picked = 0;
  // Once the platform has a picker, the same button calls it and the popup stays shut.
  app_.platform.pick_document = [&] { ++picked; };
  click("Restore a backup...");
  EXPECT_EQ(picked, 1);
  EXPECT_FALSE(shown("Import a .csv, .tsv, .txt, .md or backup .json file"));
}

TEST_F(ImportDialogTest, EveryTextHasItsArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  click("Restore a backup...");
  const std::string table = file("mixed.csv", lines("front ", 2) + question_lines(1));
  open(table);
  // Setting the target directly draws the labels of all three forms from one table file.
  for (ImportTarget target : {kImportToDeck, kImportToBank, kImportToNote}) {
    dlg().target = target;
    show();
    show();
  }
  // An object without "collections", a backup and a file that doesn't exist bring up the remaining
  // messages.
  open(file("data.json", "{}"));
  open(file("backup.json", "{\"collections\": {}}"));
  open(dir_.file("gone.txt"));
  // The paths and the file's lines are the student's own.
  EXPECT_EQ(arabic_misses_except("/.*|- (front|Question) .*|Debug"), std::vector<std::string>{});
}

}  // namespace
