// The card export page drawn headless: the file each format writes and its
// name, pressing again, the selection line, a deck that is gone, the notices
// with and without the platform's save hook, the failures, a package that
// reads back, the kept card ids following the Store, and the Arabic.
#include "cards/screens/export_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/upkeep.h"
#include "core/files.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/card_csv.h"
#include "exchange/cards/export_notes.h"

#include "support/screen_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture that plays the frame loop around the export page. A test sets st_, draws with show(),
// starts the export with press() or start_and_take(), and take() then collects the worker's result
// and runs its finish step on the test's own thread. The file and the toasts can be checked once
// take() has returned.
class ExportPage : public ScreenFixture<CardsScreenState> {
 protected:
  // Serves as the app's data folder, so exports land in its "exports" subfolder, where exported()
  // looks.
  TempDir dir_;
  Strings saved_;  // path and type, by the save hook

  // Seeds four one-card notes: two in "cells", one in "bio", one in "dots". "Biology::Cells" is a
  // sub-deck through its name alone, so exporting "bio" gives 1 + 2 = 3 cards and exporting every
  // deck gives 4.
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.data_dir = dir_.path();
    records_upkeep(app_.store, 20);
    deck("bio", "Biology");
    deck("cells", "Biology::Cells");
    deck("dots", "...");
    note("n1", "cells", "What holds the genes?", "The nucleus");
    note("n2", "cells", "Powerhouse of the cell", "Mitochondria");
    note("n3", "bio", "Study of life", "Biology");
    note("n4", "dots", "Dot", "Point");
  }
  void deck(const char* id, const char* name) {
    json d = {{"id", id}, {"name", name}};
    store_put(app_.store, "decks", d);
  }
  // The fixed note id matters: the tests address the card made from note "n1" as "cn1-0".
  void note(const char* id, const char* deck_id, const char* front, const char* back) {
    note_add(app_.store, deck_id, "nt-basic", {{"Front", front}, {"Back", back}}, {}, app_.today, {{"id", id}});
  }
  // Two frames: the card fits what the first one drew.
  void show(bool narrow = false) {
    ui_set_narrow(narrow);
    for (int i = 0; i < 2; ++i) {
      frame(
          [&] {
            // The capture starts over with each frame; the checks that a text has gone after a
            // later show() depend on it.
            rtl_capture_frame_begin();
            cards_draw(app_, st_);
          },
          880);
    }
    // The width is set through a free function, not kept in the fixture, so a narrow drawing has
    // to undo it here.
    ui_set_narrow(false);
  }
  // The format is set after opening because the call takes none. By index: 0 writes .apkg, 1 .tsv
  // or .csv, 2 .json and 3 .md.
  void open(std::string_view deck_id, int32_t format) {
    cards_open_export(st_, deck_id, kCardsDeckPage);
    st_.export_format = format;
  }
  // The button's text, drawn after its glyph.
  void press() { click_drawn_text("Export", [&] { show(); }); }
  // Takes the worker's result as the frame loop does.
  void take() {
    // Stops here when no export was started, since get() needs a future that holds a result. An
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(app_.data_loading);
    EXPECT_TRUE(app_.data_exporting);
    // Blocks until the worker is done, so no polling is needed.
    std::unique_ptr<AppDataLoad> done = app_.data_load.get();
    app_.data_loading = false;
    app_.data_load_progress.reset();
    ASSERT_TRUE(done && done->finish);
    // Clearing data_exporting is left to this step: the flag is still true above and must be false
    // right after.
    done->finish(app_, *done);
    EXPECT_FALSE(app_.data_exporting);
  }
  void start_and_take() {
    ASSERT_TRUE(cardexport_page_start(app_, st_));
    take();
  }
  std::string exported(const std::string& name) const { return dir_.file("exports/" + name); }
  // Asks the Store afresh, which gives the tests a list to hold the page's kept ids against.
  Strings ids_of_deck(const char* deck_id) { return cardexport_card_ids(app_.store, deck_id); }
};

TEST_F(ExportPage, DeckAsTsvIsNamedByItsLeafAndPressingAgainReplacesIt) {
  open("cells", 1);
  show();
  EXPECT_TRUE(shown("A deck comes with its sub-decks."));
  EXPECT_TRUE(shown("Tab separated (.tsv; best for Anki and Excel)"));
  EXPECT_FALSE(shown("Include each card's progress and review history"));
  press();
  take();
  const std::string path = exported("Cells.tsv");
  // The expected bytes come from the writer itself, so this checks what the page hands over, the
  // deck's ids and the tab, and not the table format.
  EXPECT_EQ(read_file_raw(path), cardexport_csv(app_.store, ids_of_deck("cells"), '\t', false));
  // Without a save hook: two notices.
  EXPECT_EQ(take_toasts(), (Strings{"Saved " + path, "Exported 2 cards to " + path}));
  EXPECT_EQ(st_.page, kCardsExport);
  EXPECT_EQ(st_.export_deck_id, "cells");

  // A changed note and a second press: the same file, with the change.
  note_set_fields(*store_get(app_.store, "cardnotes", "n1"), {{"Front", "What holds the genes?"}, {"Back", "The cell nucleus"}});
  // The fields were changed in place through the pointer from store_get, so the Store has to be
  // told that the record changed.
  store_touch(app_.store, "cardnotes", "n1");
  app_.platform.file_saved = [&](const std::string& p, const std::string& type) { saved_ = {p, type}; };
  press();
  take();
  EXPECT_NE(read_file_raw(path).find("The cell nucleus"), std::string::npos);
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.file("exports"))->path().string(), path);
  EXPECT_EQ(saved_, (Strings{path, "text/tab-separated-values"}));
  // With the hook set the "Saved" notice is gone and only the count remains.
  EXPECT_EQ(take_toasts(), Strings{"Exported 2 cards to " + path});
}

TEST_F(ExportPage, NamesExtensionsTypesAndContentOfEachChoice) {
  app_.platform.file_saved = [&](const std::string& p, const std::string& type) { saved_ = {p, type}; };
  struct Case {
    const char* deck;
    // When not empty, this takes the place of the deck: "bio" has three cards, yet the last row
    // exports two and names the file "Selected cards".
    Strings selection;
    int32_t format;
    // Makes a difference for format 1 only, where false gives .csv in place of .tsv.
    bool tab;
    const char* file;
    const char* type;
    int cards;
  };
  const Case cases[] = {
      {"", {}, 2, true, "Vardel Dedur cards.json", "application/json", 4},
      {"dots", {}, 3, true, "deck.md", "text/markdown", 1},  // no usable name
      {"bio", {}, 1, false, "Biology.csv", "text/csv", 3},   // with its sub-deck
      {"bio", {"cn1-0", "cn3-0"}, 0, true, "Selected cards.apkg", "application/octet-stream", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    open(c.deck, c.format);
    // Set after open(), so that the row's own values are the ones the page sees.
    st_.export_ids = c.selection;
    st_.export_tab = c.tab;
    show();
    start_and_take();
    const std::string path = exported(c.file);
    EXPECT_EQ(saved_, (Strings{path, c.type}));
    EXPECT_EQ(take_toasts(), Strings{"Exported " + std::to_string(c.cards) + (c.cards == 1 ? " card to " : " cards to ") + path});
    EXPECT_TRUE(file_exists(path));
  }
  // The own deck file of every deck.
  const json every = json::parse(read_file_raw(exported("Vardel Dedur cards.json")));
  // The first row wrote this file, and it is still there because the later rows use other names.
  EXPECT_EQ(every["format"], "vizivudader-deck");
  EXPECT_EQ(every["cards"].size(), 4u);
}

TEST_F(ExportPage, SelectionLineAndExportingADeckInstead) {
  st_.export_ids = {"cn1-0"};
  st_.export_deck_id.clear();
  st_.export_return_page = kCardsBrowser;
  st_.page = kCardsExport;
  show();
  EXPECT_TRUE(shown("1 selected card"));
  EXPECT_FALSE(shown("A deck comes with its sub-decks."));
  // A selection is returned as it stands, without a deck being looked up.
  EXPECT_EQ(cardexport_page_ids(app_, st_), Strings{"cn1-0"});
  st_.export_ids = {"cn1-0", "cn2-0", "cn3-0"};
  show();
  EXPECT_TRUE(shown("3 selected cards"));

  click_drawn_text("Export a deck instead", [&] { show(); });
  EXPECT_TRUE(st_.export_ids.empty());
  EXPECT_TRUE(shown("Every deck"));
  // With the selection cleared and no deck id set, the page falls back to every deck, hence all
  // four cards.
  EXPECT_EQ(cardexport_page_ids(app_, st_).size(), 4u);

  // Back to the page that opened this one.
  click_drawn_text("Back", [&] { show(); }, 0, false);
  EXPECT_EQ(st_.page, kCardsBrowser);
}

TEST_F(ExportPage, ADeletedDeckHasNoCardsAndTheButtonIsDisabled) {
  open("cells", 2);
  show();
  EXPECT_FALSE(shown("No cards to export."));
  // export_deck_id still says "cells" after this. An id without a deck must give no cards, unlike
  // an empty id, which means every deck.
  store_remove(app_.store, "decks", "cells");
  show();
  EXPECT_TRUE(shown("No cards to export."));
  press();
  EXPECT_FALSE(app_.data_loading);
  // The start function refuses by itself too, not just the disabled button.
  EXPECT_FALSE(cardexport_page_start(app_, st_));
  EXPECT_FALSE(file_exists(exported("Cells.json")));
}

TEST_F(ExportPage, FailuresGiveErrorToastsAndWriteNothing) {
  // Ids of no live card: the Anki writer's own error, else the general one.
  st_.export_ids = {"gone"};
  st_.export_format = 0;
  // The start succeeds even with an unknown id: a selection is not checked against the Store
  // beforehand, so the error arrives with the worker's result.
  start_and_take();
  EXPECT_EQ(take_toasts(), Strings{"error: There are no cards to export."});
  st_.export_format = 3;
  start_and_take();
  EXPECT_EQ(take_toasts(), Strings{"error: Couldn't export those cards."});
  EXPECT_FALSE(file_exists(exported("Selected cards.md")));

  // A folder where the file should go.
  std::filesystem::create_directories(exported("Selected cards.md"));
  // A live card again, which leaves the folder in the way as the only cause of failure.
  st_.export_ids = {"cn1-0"};
  start_and_take();
  EXPECT_EQ(take_toasts(), Strings{"error: Couldn't write " + exported("Selected cards.md")});
  // The selection outlives the failure, so the export can be tried again.
  EXPECT_EQ(st_.export_ids, Strings{"cn1-0"});
}

TEST_F(ExportPage, AnAnkiPackageReadsBackIntoAFreshStore) {
  // Some history to carry over.
  json& card = *store_get(app_.store, "cards", "cn1-0");
  card["state"] = 2;  // in review
  card["reps"] = 3;
  // Serves as the marker: the check at the end looks for a card with interval 12 in the fresh
  // Store.
  card["interval"] = 12;
  card["due"] = app_.today + 12;
  store_touch(app_.store, "cards", "cn1-0");
  open("bio", 0);
  show();
  EXPECT_TRUE(shown("Include each card's progress and review history"));
  press();
  take();
  const std::string path = exported("Biology.apkg");
  EXPECT_EQ(take_toasts(), (Strings{"Saved " + path, "Exported 3 cards to " + path}));

  Store fresh;
  AnkiImportOptions options;
  // Asks the import to bring the scheduling along, which the check for the interval needs.
  options.scheduling = true;
  const DeckImportResult r = anki_import_package(fresh, read_file_raw(path), options, app_.today);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.cards_added, 3);
  EXPECT_EQ(r.notes_added, 3);
  Strings fronts;
  for (const json* n : store_list(fresh, "cardnotes")) fronts.push_back(note_fields(*n)["Front"]);
  // Sorted because the order in which the Store lists the notes is not under test.
  std::sort(fronts.begin(), fronts.end());
  EXPECT_EQ(fronts, (Strings{"Powerhouse of the cell", "Study of life", "What holds the genes?"}));
  bool carried = false;
  for (const json* c : store_list(fresh, "cards")) carried |= json_get_double(*c, "interval", 0) == 12;
  EXPECT_TRUE(carried);
}

TEST_F(ExportPage, TheKeptIdsFollowTheStore) {
  open("cells", 1);
  show();
  EXPECT_EQ(st_.export_deck_ids, ids_of_deck("cells"));
  // Frames without a change of cards or decks keep the list as it is.
  st_.export_deck_ids.push_back("marker");
  json reading = {{"id", "r1"}, {"title", "x"}};
  // This changes the Store in "notes", which holds neither cards nor decks. A list built anew
  // would have lost the marker.
  store_put(app_.store, "notes", reading);
  show();
  EXPECT_EQ(st_.export_deck_ids.back(), "marker");
  st_.export_deck_ids.pop_back();
  // Cards added, moved away and deleted are followed one by one.
  note("n5", "cells", "Cell wall", "Plants");
  show();
  EXPECT_EQ(st_.export_deck_ids, ids_of_deck("cells"));
  // n1 and n2 from the setup plus the new n5.
  EXPECT_EQ(st_.export_deck_ids.size(), 3u);
  (*store_get(app_.store, "cards", "cn1-0"))["deck_id"] = "bio";
  // cn1-0 now sits in the parent deck, and a deck's export takes in its sub-decks but not its
  // parent, so the card must leave the list.
  store_touch(app_.store, "cards", "cn1-0");
  store_remove(app_.store, "cards", "cn2-0");
  show();
  EXPECT_EQ(st_.export_deck_ids, Strings{"cn5-0"});
  // A deck renamed under it brings its cards: listed afresh.
  st_.export_deck_ids.push_back("marker");
  (*store_get(app_.store, "decks", "dots"))["name"] = "Biology::Cells::Dots";
  store_touch(app_.store, "decks", "dots");
  show();
  // The new name makes "dots" a sub-deck of "cells", which brings in cn4-0. The missing marker
  // shows that the list was rebuilt and not just added to.
  EXPECT_EQ(st_.export_deck_ids, (Strings{"cn4-0", "cn5-0"}));
  // Every deck, another deck, and a store put in place of the other.
  st_.export_deck_id.clear();
  show();
  note("n6", "bio", "Osmosis", "Water through a membrane");
  show();
  EXPECT_EQ(st_.export_deck_ids, ids_of_deck(""));
  // Set directly and not through open(), so the page has to notice the other deck by itself.
  st_.export_deck_id = "bio";
  show();
  EXPECT_EQ(st_.export_deck_ids, ids_of_deck("bio"));
  Store other;
  // Replaces the whole Store under the page. The ids kept from the old one must go, as the new one
  // has no deck "bio".
  app_.store = std::move(other);
  show();
  EXPECT_TRUE(st_.export_deck_ids.empty());
  EXPECT_TRUE(shown("No cards to export."));
}

TEST_F(ExportPage, EveryTextInArabic) {
  tr_set_language("ar");
  // Turned on before the first drawing, so that texts without an Arabic entry are collected from
  // there on.
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    for (int32_t format = 0; format < 4; ++format) {
      open("cells", format);
      show(narrow);
      show(narrow);
    }
    st_.export_ids = {"cn1-0", "cn2-0"};
    show(narrow);
    // Leaves the page with a deck that is gone, which brings up the text for no cards. On the
    // narrow pass it is already removed.
    store_remove(app_.store, "decks", "dots");
    open("dots", 0);
    show(narrow);
  }
  // The excused texts include deck names, which are the user's data and have no translation.
  EXPECT_EQ(arabic_misses_except("Debug|Biology::Cells|Cells"), Strings{});
  tr_watch_misses(false);
  // The form depends on the number: one and two are written out without a numeral, 7 takes the
  // plural noun, and 20000 takes the singular noun again.
  EXPECT_EQ(tr_count(1, "%d selected card", "%d selected cards"), "بطاقة واحدة محددة");
  EXPECT_EQ(tr_count(7, "%d selected card", "%d selected cards"), "7 بطاقات محددة");
  // The toasts as the press makes them.
  EXPECT_EQ(tr_count(1, "Exported %d card to /d/exports/a.md", "Exported %d cards to /d/exports/a.md"),
            "صُدِّرت بطاقة واحدة إلى /d/exports/a.md");
  EXPECT_EQ(tr_count(2, "Exported %d card to /d/exports/a.md", "Exported %d cards to /d/exports/a.md"),
            "صُدِّرت بطاقتان إلى /d/exports/a.md");
  EXPECT_EQ(tr_count(20000, "Exported %d card to /d/e/V.json", "Exported %d cards to /d/e/V.json"),
            "صُدِّرت 20000 بطاقة إلى /d/e/V.json");
  // These come up as toasts after a failure, which the drawing above does not reach, so they are
  // looked up directly.
  for (const char* text : {"Couldn't export those cards.", "There are no cards to export.",
                           "Couldn't write the Anki collection.", "Couldn't create the Anki collection."})
    EXPECT_NE(tr_translate_text(text), kTrNoTranslation) << text;
}

}  // namespace
