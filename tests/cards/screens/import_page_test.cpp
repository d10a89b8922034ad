// The card import page drawn headless: typed paths, which files it takes from
// where, a backup that reaches it, the Markdown count, the column roles, the
// target deck of a taken file, every kind's import through the Store's worker
// into the result view, the AI kind's request to the generator, the photo's
// text, and its texts in Arabic.
#include "cards/screens/import_page.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/material/generator.h"
#include "cards/notes/cardgen.h"
#include "cards/screens/import_read.h"
#include "cards/upkeep.h"
#include "core/files.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/backup_check.h"
#include "exchange/cards/deck_file.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include "support/screen_fixture.h"
#include "support/test_support.h"

namespace {

// Takes the record by value, so a test can pass a temporary and store_put still gets a named
// object.
void put(Store& s, const char* collection, json record) { store_put(s, collection, record); }

// Sits at index 1 as a screen other than Cards, for the tests where a file arrives while Cards is
// not showing.
class OtherScreen : public Screen {
 public:
  const char* id() const override { return "dashboard"; }
  const char* title() const override { return "Today"; }
  void draw(App&) override {}
};

// Fixture around a real CardsScreen inside the app, since taking a file can switch screens and
// uses the screen's own hooks. Two kinds of background work are brought to an end by hand:
// settle() polls a file being read, and finish_import() collects the Store worker's import. After
// either one the state can be checked.
class ImportPage : public ScreenFixture<int> {
 protected:
  TempDir dir_;
  // Not owned: app_.screens holds the screen, and this pointer is good for as long as that entry
  // stays.
  CardsScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    // Larger than the 880 by 1900 window drawn below, so the whole page lies within the display.
    ImGui::GetIO().DisplaySize = ImVec2(1000, 2000);
    rtl_install_hooks();
    app_.data_dir = dir_.path();
    records_upkeep(app_.store, 20);
    put(app_.store, "decks", json{{"id", "d1"}, {"name", "Bio"}});
    auto screen = std::make_unique<CardsScreen>("flashcards", "Cards", true);
    // Taken before the move, which leaves the unique_ptr empty.
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    // Tags and screens are matched by position, so each push to one list needs its push to the
    // other in the same order.
    app_.screen_tags.push_back(screen_tag<CardsScreen>());
    app_.screens.push_back(std::make_unique<OtherScreen>());
    app_.screen_tags.push_back(screen_tag<OtherScreen>());
    app_.current_screen = 0;
  }
  // The state belongs to the screen. Hooks and ticks that run through the app therefore change the
  // same state the tests look at.
  CardsScreenState& st() { return screen_->state; }
  // Two frames (cards fit their content a frame late), tall enough for the
  // whole page.
  void show() {
    one_frame();
    one_frame();
  }
  void one_frame() {
    rtl_capture_frame_begin();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(880, 1900));
    ImGui::Begin("w", nullptr, kFixed);
    cards_draw(app_, st());
    ImGui::End();
    ImGui::Render();
  }
  void click(const std::string& text, bool whole = true) { click_drawn_text(text, [&] { show(); }, 0, whole); }
  // Clicks the first drawn showing of the text (click_drawn_text takes the last).
  void click_first(const std::string& text) {
    // Drawn first, so that the captured positions belong to the page as it is now.
    show();
    // A negative position means not found, which the assertion after the loop catches.
    ImVec2 at(-1, -1);
    for (const CapturedText& t : rtl_captured_texts()) {
      if (t.text == text) {
        // Two pixels in from the corner, so the pointer lies within the text.
        at = ImVec2(t.rect.x + 2, t.rect.y + 2);
        break;
      }
    }
    ASSERT_GE(at.x, 0) << text;
    ImGuiIO& io = ImGui::GetIO();
    // Move, press and release each get their own frames: ImGui has to see the pointer over the
    // item before the button goes down, and the release after that, to count a click.
    io.AddMousePosEvent(at.x, at.y);
    show();
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(file_write_atomic(path, bytes));
    return path;
  }
  // Waits for the file read and takes it as a frame's tick does.
  void settle() {
    // import_read doubles as the sign of a read in progress, and the poll clears it once the
    // result is taken. The limit of 2000 rounds, with 1 ms of sleep in each, keeps a stuck read
    // from hanging the test.
    for (int i = 0; i < 2000 && st().import_read; ++i) {
      cardimport_poll(app_, st());
      if (st().import_read) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(st().import_read);
  }
  // Vertices drawn in the colour, in every window (the page's cards are
  // child windows).
  static int drawn_in(ImVec4 colour) {
    int n = 0;
    // Sums over the windows because a child window has its own draw list.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) n += extent_of(u32(colour), w->DrawList).count;
    return n;
  }
  bool take(const std::string& path, bool from_outside) {
    // The result says whether the path was accepted, not whether it could be read. A refused path
    // starts no read, so settle() then has nothing to wait for.
    const bool taken = cardimport_read_file(app_, st(), path, from_outside);
    settle();
    return taken;
  }
  // Ends the worker's import as the frame loop does, then draws the page.
  void finish_import() {
    ASSERT_TRUE(app_.data_loading);
    EXPECT_TRUE(app_.data_importing);
    // get() blocks until the worker is done. The finish step then runs on this thread and is what
    // clears data_importing.
    std::unique_ptr<AppDataLoad> done = app_.data_load.get();
    app_.data_loading = false;
    app_.data_load_progress.reset();
    ASSERT_TRUE(done && done->finish);
    done->finish(app_, *done);
    EXPECT_FALSE(app_.data_importing);
    // The result view appears only when the page is drawn again.
    show();
  }
};

TEST(ImportPageParts, TypedPathsAndFileKinds) {
  for (const char* typed : {"/tmp/a b.csv", "  \"/tmp/a b.csv\" ", "'/tmp/a b.csv'", "file:///tmp/a b.csv",
                            "\"file:///tmp/a b.csv\""}) {
    EXPECT_EQ(cardimport_clean_path(typed), "/tmp/a b.csv") << typed;
  }
  // Quotes are taken off only as a matching pair, so this path stays as typed.
  EXPECT_EQ(cardimport_clean_path("\"/tmp/a.csv'"), "\"/tmp/a.csv'");
  // The extension alone decides, in upper or lower case; none of these files exist.
  EXPECT_EQ(cardimport_file_kind("x.JPG"), kImportFilePicture);
  EXPECT_EQ(cardimport_file_kind("x.colpkg"), kImportFileAnki);
  EXPECT_EQ(cardimport_file_kind("x.Tsv"), kImportFileCards);
  EXPECT_EQ(cardimport_file_kind("x.pptx"), kImportFileDocument);
  EXPECT_EQ(cardimport_file_kind("x.zip"), kImportFileOther);
  // A backup has "collections" as a key of its outermost object. The key deeper inside, or within
  // an array, does not count, as the next two checks show.
  EXPECT_TRUE(cardimport_json_is_backup(R"({"format": 1, "collections": {"cards": []}})"));
  EXPECT_FALSE(cardimport_json_is_backup(R"({"format": "vizivudader-deck", "decks": [{"collections": 1}]})"));
  EXPECT_FALSE(cardimport_json_is_backup(R"([{"collections": {}}])"));
  EXPECT_FALSE(cardimport_json_is_backup(R"({"collections": {})"));  // cut off
  // Complete JSON with the key in the right place, but nested 300 levels deep, which is answered
  // with false.
  EXPECT_FALSE(cardimport_json_is_backup("{\"collections\": " + std::string(300, '[') + std::string(300, ']') + "}"));
}

TEST_F(ImportPage, TypedPathsOpenTheFileAndTextFilesPickTheirKind) {
  const std::string lines = file("terms.txt", "heart :: pumps blood\nlung :: breathes\n");
  // The tab in the first line makes this a table, even though the second line has the "::" of the
  // Markdown kind.
  const std::string table = file("table.txt", "heart\tpumps blood\nlung :: breathes\n");
  cards_open_import(st(), "", kCardsDeckList, kImportCsv);
  for (const std::string& typed : {lines, "\"" + lines + "\"", "file://" + lines}) {
    st().import_text.clear();
    // Put back on each turn, because the turn before left the kind at Markdown.
    st().import_kind = kImportCsv;
    st().import_path_field = typed;
    show();
    click("Open");
    settle();
    // Plain, quoted and as a file URL: each spelling leads to the same plain path.
    EXPECT_EQ(st().import_path, lines) << typed;
    EXPECT_EQ(st().import_kind, kImportMarkdown) << typed;
    EXPECT_EQ(st().import_name, "terms");
    EXPECT_EQ(st().import_path_field, "");
  }
  ASSERT_TRUE(take(table, false));
  EXPECT_EQ(st().import_kind, kImportCsv);
  EXPECT_EQ(st().import_text, "heart\tpumps blood\nlung :: breathes\n");

  // A file no importer reads, typed: its text for the AI; a missing one says so.
  st().import_path_field = file("lecture.notes", "Mitosis has four phases.");
  show();
  click("Open");
  settle();
  EXPECT_EQ(st().import_kind, kImportAi);
  EXPECT_EQ(st().import_text, "Mitosis has four phases.");
  st().import_path_field = dir_.file("gone.notes");
  show();
  click("Open");
  settle();
  // A typed path reports its failure on the page itself, and the next check makes sure that no
  // toast comes on top.
  EXPECT_EQ(st().import_error, "Couldn't read that file.");
  EXPECT_TRUE(take_toasts().empty());
  // Through cardimport_read_file a missing card file gets the toast.
  EXPECT_TRUE(take(dir_.file("gone.csv"), false));
  // The path was accepted for its extension, so take() gave true; that the file is missing came
  // out only on reading.
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Couldn't read " + dir_.file("gone.csv")});
}

TEST_F(ImportPage, ABackupTypedGoesToTheAiADroppedOneToTheDialog) {
  const std::string backup = file("backup.json", R"({"collections": {"decks": []}, "format": 2})");
  std::vector<std::string> dialog;
  // Notes the path in place of opening a dialog, so the test can count what was passed on.
  app_.import_dialog.open_in_dialog = [&](App&, const std::string& path) { dialog.push_back(path); };
  cards_open_import(st(), "", kCardsDeckList, kImportJson);
  st().import_path_field = backup;
  show();
  click("Open");
  settle();
  EXPECT_EQ(st().import_kind, kImportAi);
  EXPECT_NE(st().import_text.find("collections"), std::string::npos);
  EXPECT_TRUE(dialog.empty());

  // Dropped on the deck list (the Cards screen's hook) or from outside: the
  // import dialog, and the page as it was.
  st().page = kCardsDeckList;
  // Serves as a marker: opening the import page from the deck list would have replaced it, so
  // finding it unchanged at the end shows that the page was left alone.
  st().import_return_page = kCardsBrowser;
  ASSERT_TRUE(app_.import_dialog.frame_drop_handler);
  EXPECT_TRUE(app_.import_dialog.frame_drop_handler(app_, backup));
  settle();
  app_.current_screen = 1;
  EXPECT_FALSE(take(backup, true));  // from outside, another screen: only Anki packages
  app_.current_screen = 0;
  st().page = kCardsImport;
  EXPECT_TRUE(take(backup, true));
  // One entry from the drop and one from the last take; the refused one in between added nothing.
  EXPECT_EQ(dialog, (std::vector<std::string>{backup, backup}));
  EXPECT_EQ(st().import_return_page, kCardsBrowser);
  EXPECT_EQ(st().import_kind, kImportAi);
}

TEST_F(ImportPage, WhatIsTakenFromWhereAndIntoWhichDeck) {
  const std::string csv = file("words.csv", "Front,Back\nheart,pumps\n");
  const std::string pdf = file("slides.pdf", "not really a pdf");
  std::string error;
  // The contents are no package, but taking the file goes by its name. They would matter only once
  // Import is pressed.
  const std::string apkg = file("deck.apkg", "PK not a package");
  // From outside while the deck list shows: not the table, but the package.
  EXPECT_FALSE(take(csv, true));
  EXPECT_FALSE(take(pdf, true));
  app_.current_screen = 1;
  EXPECT_TRUE(take(apkg, true));
  // Taking the package switched from the other screen to Cards.
  EXPECT_EQ(app_.current_screen, 0u);
  EXPECT_EQ(st().page, kCardsImport);
  EXPECT_EQ(st().import_kind, kImportAnki);
  // A package is kept as raw bytes and the text stays empty; the other kinds here use import_text.
  EXPECT_EQ(st().import_bytes, "PK not a package");
  EXPECT_EQ(st().import_text, "");
  EXPECT_EQ(st().import_return_page, kCardsDeckList);
  EXPECT_EQ(st().import_deck_id, "");
  show();
  EXPECT_TRUE(shown("At the top level")) << "the Anki kind's deck chooser";
  // While the page shows, the table and a document are taken from outside too.
  EXPECT_TRUE(take(csv, true));
  EXPECT_EQ(st().import_kind, kImportCsv);
  // The import page was already open, so the earlier return page is kept. Otherwise Back would
  // lead to the import page itself.
  EXPECT_EQ(st().import_return_page, kCardsDeckList);
  EXPECT_TRUE(take(pdf, true));
  EXPECT_EQ(st().import_kind, kImportAi);
  // The document was accepted for its extension, and the failure to read it is reported
  // afterwards.
  EXPECT_FALSE(st().import_error.empty());
  // With the flag off a document is the caller's unless the page shows.
  st().page = kCardsMakeCards;
  EXPECT_FALSE(take(pdf, false));
  EXPECT_FALSE(take(file("notes.zip", "x"), false));

  // Taken on a deck's page: that deck is the target, shown as chosen.
  st().page = kCardsDeckPage;
  st().deck_id = "d1";
  EXPECT_TRUE(take(csv, false));
  // The deck page's own deck becomes the target, whereas the package taken from outside above had
  // none.
  EXPECT_EQ(st().import_deck_id, "d1");
  EXPECT_EQ(st().import_return_page, kCardsDeckPage);
  show();
  EXPECT_TRUE(shown("Bio"));
  // Back goes to it.
  show();
  st().import_return_page = kCardsDeckPage;
  // The table on the page has a "Back" column too, so the text is drawn more than once and the
  // button is the first.
  click_first("Back");
  EXPECT_EQ(st().page, kCardsDeckPage);
}

TEST_F(ImportPage, MarkdownCountAndItsColour) {
  cards_open_import(st(), "", kCardsDeckList, kImportMarkdown);
  // 1 means pasted text: the page works on import_text without a file.
  st().import_source = 1;
  st().import_text = "heart :: pumps blood\n";
  show();
  EXPECT_TRUE(shown("1 card found."));
  EXPECT_GT(drawn_in(ui_theme().success), 0);
  st().import_text = "just a sentence\n";
  // The text was changed behind the page's back, so the old count is thrown away to have it
  // counted again.
  st().import_found = -1;
  show();
  EXPECT_TRUE(shown("0 cards found."));
  // Nothing may be left in the success colour: the count changes its colour and does not just gain
  // a second one.
  EXPECT_EQ(drawn_in(ui_theme().success), 0);
  EXPECT_GT(drawn_in(ui_theme().warning), 0);
}

TEST_F(ImportPage, IgnoringAColumnKeepsTheOtherRoles) {
  cards_open_import(st(), "", kCardsDeckList, kImportCsv);
  st().import_source = 1;
  st().import_text = "Front,Back,Tags\nheart,pumps,bio\nlung,breathes,bio\n";
  show();
  // Worked out from the header line, which is why only two of the three lines count as rows.
  ASSERT_EQ(st().import_preview.roles, (std::vector<std::string>{"Front", "Back", "tags"}));
  EXPECT_TRUE(shown("2 rows. Say what each column is:"));
  // Stays empty until the user picks a role; up to then the preview's guess stands.
  EXPECT_TRUE(st().import_csv.roles.empty());
  click_first("Tags");  // the third column's role, above its header name
  click("(ignore)");
  // Choosing for one column writes down the roles of all three. Otherwise the guessed Front and
  // Back would be lost with the first choice.
  EXPECT_EQ(st().import_csv.roles, (std::vector<std::string>{"Front", "Back", ""}));
  show();
  EXPECT_EQ(st().import_preview.roles, (std::vector<std::string>{"Front", "Back", ""}));
  // The preview has been built again with the chosen roles.
  EXPECT_FALSE(st().import_preview_stale);
}

// One row per kind: the page set up, Import pressed, the worker's result.
TEST_F(ImportPage, EveryKindImportsThroughTheWorkerIntoTheResult) {
  // A second Store supplies the files, so the cards in them are new to the app's Store and the
  // count has to rise.
  Store other;
  records_upkeep(other, 20);
  put(other, "decks", json{{"id", "o1"}, {"name", "Chemistry"}});
  note_add(other, "o1", "nt-basic", {{"Front", "salt"}, {"Back", "NaCl"}}, {}, app_.today, {{"id", "on1"}});
  note_add(other, "o1", "nt-basic", {{"Front", "water"}, {"Back", "H2O"}}, {}, app_.today, {{"id", "on2"}});
  std::string error;
  // Holds con2-0 only, while the deck file below holds con1-0. The Anki row therefore does not
  // bring a card that the JSON row has already added.
  const std::string package = anki_export_package(other, {"con2-0"}, true, app_.today, error);
  ASSERT_FALSE(package.empty()) << error;
  const std::string deck_file = deckfile_export(other, {"con1-0"}, false);
  // The "::" line lets the note's card be read straight from its text, without asking the AI.
  put(app_.store, "notes", json{{"id", "note1"}, {"title", "Cells"}, {"body", "cell :: unit of life\n"}});

  struct Case {
    const char* name;
    int32_t kind;
    std::string text, bytes;
    // Empty means none chosen: the csv and note rows then get a new deck, named after the file or
    // the note.
    std::string deck;  // the target deck chosen
    bool note = false;
  };
  const Case cases[] = {
      {"csv", kImportCsv, "Front,Back\nheart,pumps\n", "", ""},
      {"markdown", kImportMarkdown, "lung :: breathes\n", "", "d1"},
      {"json", kImportJson, deck_file, "", "d1"},
      {"anki", kImportAnki, "", package, "d1"},
      {"note", kImportAi, "", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = store_count(app_.store, "cards");
    cards_open_import(st(), c.deck, kCardsDeckList, c.kind);
    // Rows with text count as pasted. The package and the note leave the text empty and use source
    // 0.
    st().import_source = c.text.empty() ? 0 : 1;
    st().import_text = c.text;
    st().import_bytes = c.bytes;
    st().import_name = "Words";
    // The note row has its own button, which adds the cards already written in the note.
    if (c.note) {
      st().import_note_id = "note1";
      show();
      click("Add the cards written in it", false);
    } else {
      show();
      click("Import");
    }
    finish_import();
    EXPECT_TRUE(st().import_result.error.empty()) << st().import_result.error;
    EXPECT_GT(store_count(app_.store, "cards"), before);
    EXPECT_TRUE(shown("Imported"));
    EXPECT_TRUE(shown(cardimport_summary(st().import_result)));
    EXPECT_TRUE(shown("Open the deck"));
    // The text is back in the page's state after the worker is done, so it can be used for another
    // try.
    EXPECT_EQ(st().import_text, c.text) << "handed back";
    if (c.kind == kImportCsv) {
      EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", st().import_deck_id), "name"), "Words");
    }
    if (c.note) {
      // The note's title wins over import_name, which is "Words" in this row as well.
      EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", st().import_deck_id), "name"), "Cells");
    }
    click("Open the deck");
    EXPECT_EQ(st().page, kCardsDeckPage);
    // The import stores the deck it filled in import_deck_id, and the button opens that one.
    EXPECT_EQ(st().deck_id, st().import_deck_id);
  }

  // A failure: "Nothing imported" with the error, no deck to open.
  cards_open_import(st(), "", kCardsDeckList, kImportAnki);
  // These bytes get as far as the worker, so the error comes back in the result and not from the
  // page.
  st().import_bytes = "not a package";
  show();
  click("Import");
  finish_import();
  EXPECT_FALSE(st().import_result.error.empty());
  EXPECT_TRUE(shown("Nothing imported"));
  EXPECT_TRUE(shown(st().import_result.error));
  EXPECT_FALSE(shown("Open the deck"));
  click("Import another file");
  EXPECT_FALSE(st().import_result_shown);
  // Going back for another file also drops the old bytes, so a second press cannot import them
  // again.
  EXPECT_EQ(st().import_bytes, "");
}

TEST_F(ImportPage, TheAiKindAsksTheGeneratorAndIsBusyMeanwhile) {
  // Holds back the answer until the test lets it go, which keeps the request running for as long
  // as the busy state is being checked.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> asked{0};
  std::string prompt;
  app_.settings.ai_provider = 3;
  // Called away from the test's thread, or the wait inside would block the test. asked is atomic
  // for that reason, and prompt is read only after the reply is ready.
  ai_set_local_handler([&, released](const std::string&, const std::vector<AiMessage>& messages, int, bool) {
    ++asked;
    prompt = messages.at(0).content;
    released.wait();
    return AiReply{true, R"([{"front": "Mitosis?", "back": "Cell division"}])", ""};
  });

  // Too little text: the generator's refusal and no other toast.
  cards_open_import(st(), "d1", kCardsDeckList, kImportAi);
  st().import_source = 1;
  st().import_text = "Mitosis";
  show();
  // "Mitosis" has 7 characters, which is below what the generator accepts.
  EXPECT_TRUE(shown("7 characters of text. Long texts are shortened to what the AI can read at once."));
  click("Make cards");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Add some study material first (at least a few sentences)."});

  st().import_text = "Mitosis splits one cell into two identical cells.";
  st().import_name = "Cell notes";
  st().import_ai_count = 12;
  click("Make cards");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Asking the AI... you can keep working meanwhile.",
                                                     "Asking the AI - you'll check its cards before they're added."}));
  // The request does not occupy the Store's worker, so the rest of the app stays usable.
  EXPECT_FALSE(app_.data_loading);
  EXPECT_EQ(st().import_text, "Mitosis splits one cell into two identical cells.");
  EXPECT_TRUE(shown("Working..."));
  EXPECT_FALSE(shown("Make cards"));
  // The button shows this text while busy. A click must start nothing: no toast follows, and the
  // count of requests is still 1 at the end.
  click("Working...");  // disabled
  EXPECT_TRUE(take_toasts().empty());

  // Has to come before the wait below, as the handler would otherwise never return its reply.
  release.set_value();
  AigenState& gen = aigen_state(app_);
  ASSERT_TRUE(finishes_within(10, [&] {
    while (!ai_reply_ready(gen.in_flight)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  aigen_item_result(gen, app_);
  // The handler refers to variables of this test, so it is removed before they go out of scope.
  ai_set_local_handler({});
  EXPECT_EQ(asked.load(), 1);
  // Ten characters, "Create 12 ": the number set on the page has reached the prompt.
  EXPECT_EQ(prompt.substr(0, 10), "Create 12 ");
  // The cards wait in the generator's review with the page's target deck and name; they are not
  // added at once.
  EXPECT_TRUE(gen.review_open);
  EXPECT_EQ(gen.kind, kAigenCards);
  EXPECT_EQ(gen.target_id, "d1");
  EXPECT_EQ(gen.new_name, "Cell notes");
  EXPECT_EQ(gen.cards, (std::vector<CardPair>{{"Mitosis?", "Cell division"}}));
  show();
  EXPECT_TRUE(shown("Make cards"));
}

TEST_F(ImportPage, ThePhotosTextArrivesInThePasteField) {
  cards_open_import(st(), "", kCardsMakeCards, kImportAi);
  std::promise<json> promise;
  // The test keeps the promise and so decides when the photo's text arrives, without any AI being
  // asked.
  st().import_photo_job = promise.get_future();
  show();
  EXPECT_TRUE(shown("Reading the photo with the AI..."));
  promise.set_value(json{{"text", "The heart has four chambers."}});
  // Collecting the finished text is the work of the screens' tick, so it runs before the page is
  // drawn again.
  for (auto& s : app_.screens) s->tick(app_);
  show();
  // Taking the result empties the future, and with it goes the line about reading the photo.
  EXPECT_FALSE(st().import_photo_job.valid());
  EXPECT_EQ(st().import_text, "The heart has four chambers.");
  // The page has switched to pasted text, so that the new text is in view.
  EXPECT_EQ(st().import_source, 1);
  EXPECT_FALSE(shown("Reading the photo with the AI..."));
}

// Every kind, wide and narrow, with a result and an error, in Arabic.
TEST_F(ImportPage, EveryTextHasItsArabicEntry) {
  put(app_.store, "notes", json{{"id", "note1"}, {"title", "Cells"}, {"body", "cell :: unit\n"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    app_.platform.pick_document = [] {};
    for (int32_t kind = 0; kind < 5; ++kind) {
      for (int32_t source = 0; source < 2; ++source) {
        cards_open_import(st(), "d1", kCardsDeckPage, kind);
        st().import_source = source;
        st().import_text = "Front,Back\nheart,pumps\n";
        st().import_bytes = "x";
        st().import_note_id = "note1";
        // Set for each kind and source, so the error line is drawn in every combination.
        st().import_error = "Couldn't read that file.";
        show();
        show();
      }
    }
    st().import_result.notes_added = 2;
    st().import_result.cards_added = 2;
    st().import_result.messages = {"Line 3: no back side"};
    st().import_result_shown = true;
    show();
    // The same result view with an error, which brings up the texts of a failed import.
    st().import_result.error = "Nothing new to import.";
    show();
    // An empty read object is enough to show the page as busy reading; no file is behind it.
    st().import_read = std::make_shared<CardImportRead>();
    st().import_result_shown = false;
    show();
    // Nothing would ever finish this read, so it is dropped before the next pass.
    st().import_read.reset();
  }
  // The excused texts include names, table cells and the message put in above, which are data and
  // not texts of the page.
  EXPECT_EQ(arabic_misses_except("Cells|Bio|Line 3: no back side|heart|pumps|Front|Back|x|Debug.*"),
            std::vector<std::string>{});
}

}  // namespace
