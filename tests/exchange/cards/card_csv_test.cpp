/*
 * Checks how delimited text becomes notes in a store and how notes go out as such text again:
 * first the single steps of reading a file, then whole imports, then the exact text of exports,
 * and last both ways joined. An import test hands in text and options, then looks at the one-line
 * summary, the messages kept for skipped rows and the notes themselves, found through the small
 * helpers at the top. The preview takes the same text and options as the import, and the two have
 * to agree on which row is the header. Tests share no store, but steps inside one test often do,
 * so their order matters there.
 */
#include "exchange/cards/card_csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "core/json_util.h"
#include "exchange/cards/export_notes.h"
#include "support/test_support.h"

namespace {

// A fixed day number, passed as today to each import and each added note instead of the real date.
constexpr int32_t kDay = 20000;
using Strings = std::vector<std::string>;

// Sets the target deck and leaves the rest at its defaults, so tests that change nothing more also
// pin those defaults: the header is detected, and a note already present is skipped.
CsvImportOptions options_for(const std::string& deck_id) {
  CsvImportOptions o;
  o.deck_id = deck_id;
  return o;
}

// The live note whose first field of its type holds the text.
const json* note_with(Store& s, const std::string& field, const std::string& text) {
  // A note record keeps each field under "f:" plus the field's name. The match is exact, blanks
  // and case included, and the first hit wins, so a text held by two notes finds one of them.
  for (const json* n : store_list(s, "cardnotes"))
    if (json_get_string(*n, "f:" + field) == text) return n;
  return nullptr;
}

// Reads the deck from the note's first card, since the deck is stored on cards and not looked up
// on the note. A missing card or deck gives a readable text in brackets, which then shows up in
// the failed comparison instead of ending in a null access.
std::string deck_of_note(Store& s, const json& note) {
  const std::vector<json*> cards = note_cards(s, json_get_string(note, "id"));
  if (cards.empty()) return "(no card)";
  const json* deck = store_get(s, "decks", json_get_string(*cards.front(), "deck_id"));
  return deck ? json_get_string(*deck, "name") : "(no deck)";
}

// Adds the note directly to the store, without any file, so that export tests don't depend on the
// import.
std::string add_note(Store& s, const std::string& deck, const std::string& type, const FieldMap& fields,
                     const Strings& tags = {}) {
  return json_get_string(note_add(s, deck, type, fields, tags, kDay, json::object()), "id");
}

}  // namespace

TEST(CardCsvImport, HeaderLines) {
  struct Case {
    const char* name;
    std::string text;
    // Zero means that no usable separator was named in the header lines.
    char separator = 0;
    // Counted from 0, with -1 for none, while the file counts from 1: "#tags column:3" is expected
    // as 2.
    int32_t tags_column = -1, deck_column = -1, notetype_column = -1;
    // The body is what is left for the row reader. It starts at the first line that isn't a known
    // header line, and that line stays in it.
    std::string deck, body;
  };
  // Two kinds of bad column number differ: "0" and "x" clear the column, while a number too large
  // to read, or a lone "-", leaves the earlier value standing. In "+4th" the sign and the trailing
  // letters are passed over, which gives 4 and so index 3.
  const Case cases[] = {
      {"Tab in any case", "#separator:Tab\nx", '\t', -1, -1, -1, "", "x"},
      {"single semicolon, blanks around", "#separator: ; \nx", ';', -1, -1, -1, "", "x"},
      {"backslash t", "#separator:\\t\n", '\t', -1, -1, -1, "", ""},
      {"space word", "#separator:SPACE\n", ' ', -1, -1, -1, "", ""},
      {"dash sets none", "#separator:dash\nx", 0, -1, -1, -1, "", "x"},
      {"a later unknown separator undoes an earlier one", "#separator:pipe\n#separator:dash\n", 0, -1, -1, -1, "", ""},
      {"tags column 0 is none", "#tags column:0\nx", 0, -1, -1, -1, "", "x"},
      {"tags column x is none and still a header line", "#tags column:x\n#deck:Bio\nx", 0, -1, -1, -1, "Bio",
       "x"},
      {"column numbers count from 1", "#tags column:3\n#deck column: +4th\n#notetype column:1\n", 0, 2, 3, 0, "", ""},
      {"an unreadable number keeps the column", "#tags column:3\n#tags column:99999999999\n#tags column:-\n", 0,
       2, -1, -1, "", ""},
      {"hash and words without a colon is the first row", "# some words\n#deck:Bio\n", 0, -1, -1, -1, "",
       "# some words\n#deck:Bio\n"},
      {"an unknown key ends the header lines", "#foo:bar\n#deck:Bio\na,b", 0, -1, -1, -1, "",
       "#foo:bar\n#deck:Bio\na,b"},
      {"keys ignore case and blanks, values lose the carriage return", "#Deck : Bio::Cells \r\nrow", 0, -1, -1,
       -1, "Bio::Cells", "row"},
      {"byte-order mark", "\xEF\xBB\xBF#deck:Bio\nrow", 0, -1, -1, -1, "Bio", "row"},
      {"a header line at the very end", "#deck:Bio", 0, -1, -1, -1, "Bio", ""},
  };
  for (const Case& c : cases) {
    const CsvDirectives d = cardimport_csv_directives(c.text);
    EXPECT_EQ(d.separator, c.separator) << c.name;
    EXPECT_EQ(d.tags_column, c.tags_column) << c.name;
    EXPECT_EQ(d.deck_column, c.deck_column) << c.name;
    EXPECT_EQ(d.notetype_column, c.notetype_column) << c.name;
    EXPECT_EQ(d.deck, c.deck) << c.name;
    EXPECT_EQ(d.body, c.body) << c.name;
  }

  // Repeated keys don't all behave alike: the second "#tags" line replaces the first, so a, b and
  // c are gone, while for "#columns" the first line stays. The separator line comes last on
  // purpose, after the columns it has to split.
  const CsvDirectives d =
      cardimport_csv_directives("#html: TRUE \n#notetype: Cloze \n#tags:a, b;c\n#tags:x y\n#columns: Front ,Back\r\n"
                                "#columns:other\n#separator:semicolon\n");
  EXPECT_TRUE(d.html);
  EXPECT_TRUE(d.html_given);
  EXPECT_EQ(d.notetype, "Cloze");
  EXPECT_EQ(d.tags, (Strings{"x", "y"}));
  // The first "columns" line, split at the file's separator once every
  // header line is read.
  EXPECT_EQ(d.columns, (Strings{"Front ,Back"}));
  // With no separator line the column names are split at a tab if they hold one, and the comma
  // then stays part of "Back,x". The next check has no tab, so there the comma splits and the
  // blanks around the names go.
  EXPECT_EQ(cardimport_csv_directives("#columns:Front\tBack,x\n").columns, (Strings{"Front", "Back,x"}));
  EXPECT_EQ(cardimport_csv_directives("#columns: Front ,Back\n").columns, (Strings{"Front", "Back"}));
  EXPECT_FALSE(cardimport_csv_directives("#html:yes\n").html);
}

// A row passes as a header by the share of its cells that are known names, and known names include
// other words for a field, such as Question for Front, as well as Tags and Deck. One known cell of
// three is too few; three of four are enough.
TEST(CardCsvImport, HeaderScoresAndRoles) {
  Store s;
  const NoteType basic = notetype_by_id(s, "nt-basic");
  const struct {
    Strings cells;
    bool header;
  } scores[] = {
      {{"Front", "Back"}, true},          // two of two known
      {{"Word", "Meaning"}, false},       // none known
      {{"Front", "Notes", "Page"}, false},  // one of three
      {{" QUESTION ", "answer"}, true},
      {{"Term", "Tags", "Deck", "x"}, true},
  };
  for (const auto& c : scores)
    EXPECT_EQ(cardimport_csv_header_score(basic, c.cells), c.header) << testing::PrintToString(c.cells);

  // One role comes back per column, and an empty role means the column is left out. With a header,
  // columns it doesn't name or that aren't known get the empty role. Without one, columns take the
  // fields in order and the surplus goes to the last field, so four columns give Front, Back,
  // Back, Back.
  const struct {
    Strings header;
    size_t columns;
    Strings roles;
  } guesses[] = {
      {{"Question", "Answer"}, 2, {"Front", "Back"}},
      {{"Back", "Front"}, 2, {"Back", "Front"}},
      {{"Term", "Definition", "Source"}, 3, {"Front", "Back", ""}},
      {{"front", "Tag", "DECK", "back", "extra"}, 5, {"Front", "tags", "deck", "Back", ""}},
      {{"Front"}, 3, {"Front", "", ""}},
      {{}, 4, {"Front", "Back", "Back", "Back"}},
  };
  for (const auto& g : guesses)
    EXPECT_EQ(cardimport_csv_guess_roles(basic, g.header, g.columns), g.roles) << testing::PrintToString(g.header);
}

TEST(CardCsvImport, CellsIntoFields) {
  // A cell is joined to what the field already holds: plain text is trimmed and joined with a line
  // feed, HTML keeps its blanks and is joined with "<br>". A cell of nothing but blanks adds
  // neither text nor a joint. Text with a tag in it counts as HTML even when the flag is off.
  const struct {
    bool html;
    std::string before, text, after;
  } cases[] = {
      {false, "", "  Paris ", "Paris"},
      {false, "a", " b ", "a\nb"},
      {true, "a", " b ", "a<br> b "},
      {false, "", " x<br>y ", " x<br>y "},  // HTML keeps its blanks
      {false, "a", "   ", "a"},
      {true, "", " \t", ""},
  };
  for (const auto& c : cases) {
    FieldMap fields;
    // An empty starting text leaves the field absent, as it is before a row's first cell arrives.
    if (!c.before.empty()) fields["Back"] = c.before;
    cardimport_csv_add_cell(c.html, fields, "Back", c.text);
    EXPECT_EQ(fields["Back"], c.after) << c.text;
  }
  // An empty role is a column that is left out, so its cell must not create a field with an empty
  // name.
  FieldMap fields;
  cardimport_csv_add_cell(false, fields, "", "text");
  EXPECT_TRUE(fields.empty());
}

TEST(CardCsvImport, ExtraColumnsFeedTheLastField) {
  for (const bool html : {false, true}) {
    Store s;
    const std::string deck = deck_find_or_create(s, "Geo");
    // Four cells meet a type with two fields, so a1, a2 and a3 all land in Back. The blanks around
    // a1 tell the two modes apart: they go in plain text and stay in HTML.
    const std::string text = std::string(html ? "#html:true\n" : "") + "Q, a1 ,a2,a3\n";
    const DeckImportResult r = cardimport_csv_import(s, text, options_for(deck), kDay);
    EXPECT_EQ(cardimport_summary(r), "1 note added (1 card).");
    const json* note = note_with(s, "Front", "Q");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(json_get_string(*note, "f:Back"), html ? " a1 <br>a2<br>a3" : "a1\na2\na3");
  }
}

TEST(CardCsvImport, NothingToImport) {
  // Detecting the header and setting it by option must both find nothing here: a lone "Front,Back"
  // row is a header and not data, and rows of blank cells don't count as rows.
  for (const int32_t header : {-1, 1}) {
    for (const std::string text : {"", "#deck:Bio\n#html:true\n", "Front,Back\n", "\n , \n\r\n"}) {
      Store s;
      CsvImportOptions o = options_for("");
      o.header = header;
      EXPECT_EQ(cardimport_csv_preview(s, text, o).row_count, 0u) << text;
      const DeckImportResult r = cardimport_csv_import(s, text, o, kDay);
      EXPECT_EQ(cardimport_summary(r), "No rows found in the file.") << text;
      // Decks are made while rows are read, so a file without rows must leave none behind.
      EXPECT_EQ(store_count(s, "decks"), 0) << text;
    }
  }

  Store s;
  std::string rows;
  // Every row has an empty first field, so all 25 are refused. The messages stop at 20 while the
  // skipped count goes on to 25, and the last message kept is row 20, which shows that the
  // earliest ones are kept.
  for (int i = 0; i < 25; ++i) rows += ",back " + std::to_string(i) + "\n";
  DeckImportResult r = cardimport_csv_import(s, rows, options_for(""), kDay);
  EXPECT_EQ(r.messages.size(), 20u);
  EXPECT_EQ(r.entries_skipped, 25);
  EXPECT_EQ(r.messages.back(), "Row 20: the first field is empty or the row makes no card");
  // An import that makes no note reports an error, built from a fixed sentence and the first row's
  // message.
  EXPECT_EQ(r.error, "No cards could be made from this file. Row 1: the first field is empty or the row makes no card");
  EXPECT_EQ(store_count(s, "cardnotes"), 0);

  // The header row counts as row 1.
  r = cardimport_csv_import(s, "Front,Back\n,b\n", options_for(""), kDay);
  EXPECT_EQ(r.error, "No cards could be made from this file. Row 2: the first field is empty or the row makes no card");

  // With the type fixed to cloze, a row without a cloze mark can't make a card, and the message
  // says so instead of speaking of an empty first field.
  CsvImportOptions cloze = options_for("");
  cloze.note_type = "nt-cloze";
  r = cardimport_csv_import(s, "plain words,x\n", cloze, kDay);
  EXPECT_EQ(r.error, "No cards could be made from this file. Row 1: no {{c1::...}} cloze in it");
}

// A Front/Back header over cloze rows is a header for the preview and the
// import alike: the rows become cloze notes and no row is reported.
TEST(CardCsvImport, PreviewAndImportAgreeOnTheHeader) {
  // Front and Back are fields of Basic and not of Cloze, so the header can't be recognized from
  // the cloze type that the rows below it call for. If one side judged it by that type, the header
  // would turn into a data row that makes no card.
  const std::string text = "Front,Back\n{{c1::Paris}} is in France, geo\n{{c1::Rome}} is in {{c2::Italy}},\n";
  Store s;
  const std::string deck = deck_find_or_create(s, "Geo");
  const CsvTable t = cardimport_csv_preview(s, text, options_for(deck));
  EXPECT_EQ(t.header, (Strings{"Front", "Back"}));
  EXPECT_EQ(t.note_type, "nt-cloze");
  // The roles follow the type found from the rows and not the header's names: the first column
  // feeds Text although it is headed Front.
  EXPECT_EQ(t.roles, (Strings{"Text", "Back Extra"}));
  EXPECT_EQ(t.row_count, 2u);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0], "{{c1::Paris}} is in France");

  const DeckImportResult r = cardimport_csv_import(s, text, options_for(deck), kDay);
  // Paris has one cloze number and Rome has two, which makes three cards from two notes.
  EXPECT_EQ(cardimport_summary(r), "2 notes added (3 cards).");
  EXPECT_TRUE(r.messages.empty());
  const json* paris = note_with(s, "Text", "{{c1::Paris}} is in France");
  ASSERT_NE(paris, nullptr);
  EXPECT_EQ(json_get_string(*paris, "type"), "nt-cloze");
  EXPECT_EQ(json_get_string(*paris, "f:Back Extra"), "geo");
  EXPECT_EQ(note_with(s, "Text", "Front"), nullptr);

  // Without the header row the first row is a cloze row too.
  const CsvTable plain = cardimport_csv_preview(s, "{{c1::x}} y,z\n", options_for(deck));
  EXPECT_EQ(plain.note_type, "nt-cloze");
  EXPECT_TRUE(plain.header.empty());
  EXPECT_EQ(plain.roles, (Strings{"Text", "Back Extra"}));
}

TEST(CardCsvImport, PreviewKeepsTenRows) {
  Store s;
  // The deck column is named twice, by the header line and by the cell "Deck", and both point at
  // the third column.
  std::string text = "#separator:semicolon\n#deck column:3\nQuestion;Answer;Deck;Tags\n";
  for (int i = 0; i < 15; ++i) text += "q" + std::to_string(i) + ";a;Bio;t\n";
  const CsvTable t = cardimport_csv_preview(s, text, options_for(""));
  // The count covers all data rows, without the header, while the rows themselves are cut off at
  // ten.
  EXPECT_EQ(t.row_count, 15u);
  EXPECT_EQ(t.rows.size(), 10u);
  EXPECT_EQ(t.rows[0], (Strings{"q0", "a", "Bio", "t"}));
  EXPECT_EQ(t.roles, (Strings{"Front", "Back", "deck", "tags"}));
}

TEST(CardCsvImport, DecksTagsAndNoteTypesFromColumns) {
  Store s;
  const std::string bio = deck_find_or_create(s, "Bio");
  // A row can name its own deck, tags and note type. The first row has two blanks between its
  // tags, which must not produce an empty tag, and names the type by its display name and not its
  // id.
  const std::string text =
      "#tags:from-file\n#deck column:3\n#tags column:4\n#notetype column:5\n"
      "Hola, hello ,Languages::Spanish,es  greet,Basic (and reversed card)\n"
      "Cell,unit,,bio,flashcard\n"
      ",empty front,Languages::French,,\n";
  CsvImportOptions o = options_for(bio);
  o.tags = {"page"};
  const DeckImportResult r = cardimport_csv_import(s, text, o, kDay);
  // The reversed type gives Hola two cards and Cell has one, so three. The three decks are
  // Languages, made as the parent, with Spanish and French below it; Bio was there before.
  EXPECT_EQ(cardimport_summary(r), "2 notes added (3 cards), 1 entry skipped, 3 decks made.");
  EXPECT_EQ(r.messages, (Strings{"Row 3: the first field is empty or the row makes no card"}));

  const json* hola = note_with(s, "Front", "Hola");
  ASSERT_NE(hola, nullptr);
  EXPECT_EQ(json_get_string(*hola, "type"), "nt-basic-reversed");
  EXPECT_EQ(json_get_string(*hola, "f:Back"), "hello");
  EXPECT_EQ(deck_of_note(s, *hola), "Languages::Spanish");
  // Tags from the row, from the file's "#tags" line and from the options are merged and come out
  // sorted.
  EXPECT_EQ(note_tags(*hola), (Strings{"es", "from-file", "greet", "page"}));
  // A blank deck cell keeps the target; a name that is no type keeps Basic.
  const json* cell = note_with(s, "Front", "Cell");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(json_get_string(*cell, "type"), "nt-basic");
  EXPECT_EQ(deck_of_note(s, *cell), "Bio");
  // A skipped row's deck stays made.
  EXPECT_NE(store_count(s, "decks", [](const json& d) { return json_get_string(d, "name") == "Languages::French"; }),
            0);
}

// The steps share one store, and each relies on the notes left by those before it. The default
// skips, then the same kind of row updates, then it is added as a second note.
TEST(CardCsvImport, RowsAlreadyThere) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  EXPECT_EQ(cardimport_summary(cardimport_csv_import(s, "Heart,pump\n", options_for(deck), kDay)),
            "1 note added (1 card).");
  CsvImportOptions o = options_for(deck);
  // Notes are matched by their first field without regard to case or outer blanks, so " heart "
  // and "heart" both meet the stored "Heart". A different Back doesn't make a row new.
  EXPECT_EQ(cardimport_summary(cardimport_csv_import(s, " heart ,pump\nheart,again\n", o, kDay)),
            "2 duplicates skipped.");
  o.if_present = kIfPresentUpdate;
  EXPECT_EQ(cardimport_summary(cardimport_csv_import(s, "Heart,four chambers\n", o, kDay)), "1 updated.");
  // Looked up before the adding step below, while a single note has this Front.
  EXPECT_EQ(json_get_string(*note_with(s, "Front", "Heart"), "f:Back"), "four chambers");
  o.if_present = kIfPresentAdd;
  EXPECT_EQ(cardimport_summary(cardimport_csv_import(s, "Heart,x\n", o, kDay)), "1 note added (1 card).");
  // The first import's note and the one added on request; skipping and updating made none.
  EXPECT_EQ(store_count(s, "cardnotes"), 2);
}

// Spreadsheet files as LibreOffice Calc saves them (fixtures/make-fixtures.sh):
// a byte-order mark before the first header cell, quoted line feeds.
TEST(CardCsvImport, CalcFiles) {
  for (const char* name : {"calc-utf8.csv", "calc-utf16.csv"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/" + name);
    // A missing fixture should fail here and not as a puzzling mismatch in the preview.
    ASSERT_FALSE(bytes.empty());
    Store s;
    const std::string deck = deck_find_or_create(s, "Bio");
    const CsvTable t = cardimport_csv_preview(s, bytes, options_for(deck));
    EXPECT_EQ(t.header, (Strings{"Front", "Back", "Tags"}));
    EXPECT_EQ(t.roles, (Strings{"Front", "Back", "tags"}));
    // The line feed inside a quoted cell belongs to the cell and must not split the record into a
    // further row.
    EXPECT_EQ(t.row_count, 2u);
    const DeckImportResult r = cardimport_csv_import(s, bytes, options_for(deck), kDay);
    EXPECT_EQ(cardimport_summary(r), "2 notes added (2 cards).");
    const json* m = note_with(s, "Front", "Mitochondria");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(json_get_string(*m, "f:Back"), "Makes ATP\nby respiration");
    EXPECT_EQ(note_tags(*m), (Strings{"bio", "cells"}));
    // The expected texts are UTF-8 bytes for both files, so the UTF-16 one has to be converted on
    // the way in. The comma in this cell is data as well, kept by the quotes around it.
    const json* cafe = note_with(s, "Front", "Caf\xc3\xa9, in Arabic");
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(json_get_string(*cafe, "f:Back"), "\xd9\x85\xd9\x82\xd9\x87\xd9\x89");
  }
}

TEST(CardCsvExport, OneBasicNoteAsTsv) {
  Store s;
  const std::string bio = deck_find_or_create(s, "Bio");
  add_note(s, bio, "nt-basic", {{"Front", "Q"}, {"Back", "A"}}, {"t2", "t1"});
  // The fields come first, then the deck, then the tags, so two fields put the deck in column 3.
  // With a single note type its name goes into a header line and takes no column.
  EXPECT_EQ(cardexport_csv(s, cardexport_card_ids(s, ""), '\t', false),
            "#separator:tab\n#html:false\n#notetype:Basic\n#deck column:3\n#tags column:4\nQ\tA\tBio\tt1 t2\n");
  // Without cards there is no note type to name and there are no field columns, so the deck moves
  // up to column 1.
  EXPECT_EQ(cardexport_csv(s, {}, '\t', false), "#separator:tab\n#html:false\n#deck column:1\n#tags column:2\n");
  EXPECT_EQ(cardexport_csv(s, {}, ';', true),
            "#separator:semicolon\n#html:true\n#deck column:1\n#tags column:2\n");
}

TEST(CardCsvExport, MixedTypesAndQuoting) {
  Store s;
  const std::string bio = deck_find_or_create(s, "Bio");
  add_note(s, bio, "nt-basic", {{"Front", "#1 rule"}, {"Back", "say \"hi\", then\nleave"}});
  add_note(s, bio, "nt-cloze", {{"Text", "{{c1::x}} y"}}, {"t"});
  // Several types need a type column in front, which shifts the rest: one type column and two
  // field columns put the deck in column 4. The cloze note has no Back Extra, yet its cell is
  // written empty to keep the deck in place. "#1 rule" is quoted although no special character
  // demands it, so that its hash can't be taken for a header line.
  EXPECT_EQ(cardexport_csv(s, cardexport_card_ids(s, ""), ',', false),
            "#separator:comma\n#html:false\n#notetype column:1\n#deck column:4\n#tags column:5\n"
            "Basic,\"#1 rule\",\"say \"\"hi\"\", then\nleave\",Bio,\n"
            "Cloze,{{c1::x}} y,,Bio,t\n");

  Store h;
  const std::string chem = deck_find_or_create(h, "Chem; Lab");
  add_note(h, chem, "nt-basic", {{"Front", "<b>Bold</b> words"}, {"Back", "a < b, \"c\""}});
  // With HTML kept, the field that has tags goes out as it is, while the plain one is escaped so
  // that its "<" reads back as text.
  EXPECT_EQ(cardexport_csv(h, cardexport_card_ids(h, ""), '\t', true),
            "#separator:tab\n#html:true\n#notetype:Basic\n#deck column:3\n#tags column:4\n"
            "<b>Bold</b> words\ta &lt; b, &quot;c&quot;\tChem; Lab\t\n");
  // Without HTML the tags are dropped and the plain field goes out unescaped. The deck name now
  // needs quotes because it contains the separator, which it didn't with tabs.
  EXPECT_EQ(cardexport_csv(h, cardexport_card_ids(h, ""), ';', false),
            "#separator:semicolon\n#html:false\n#notetype:Basic\n#deck column:3\n#tags column:4\n"
            "Bold words;\"a < b, \"\"c\"\"\";\"Chem; Lab\";\n");
}

// Notes of four types over three decks: exported, then imported into a
// store that knows the same note types, they come back with their types,
// fields, decks and tags, with no roles chosen.
TEST(CardCsvRoundTrip, MixedTypesComeBack) {
  Store a;
  // Starts from a copy of Basic and replaces its id, name, fields and templates. Its three fields
  // make it the widest type, so rows of the other types have to be padded.
  NoteType vocab = notetype_by_id(a, "nt-basic");
  vocab.id = "nt-vocab";
  vocab.name = "Vocab";
  vocab.fields = {"Word", "Meaning", "Example"};
  vocab.templates = {{"Card 1", "{{Word}}", "{{Meaning}}<br>{{Example}}"}};
  notetype_save(a, vocab);
  const std::string bio = deck_find_or_create(a, "Bio");
  const std::string cells = deck_find_or_create(a, "Bio::Cells");
  const std::string lang = deck_find_or_create(a, "Languages::Spanish");
  add_note(a, bio, "nt-basic", {{"Front", "Heart"}, {"Back", "pump, four \"chambers\""}}, {"cardio"});
  add_note(a, cells, "nt-cloze", {{"Text", "{{c1::Ribosomes}} make {{c2::proteins}}"}, {"Back Extra", "#1"}});
  add_note(a, lang, "nt-vocab", {{"Word", "hola"}, {"Meaning", "hello"}, {"Example", "hola, amigo\nqué tal"}},
           {"es", "greet"});
  add_note(a, lang, "nt-basic-reversed", {{"Front", "perro"}, {"Back", "dog"}}, {"es"});
  add_note(a, bio, "nt-basic", {{"Front", "Lung"}, {"Back", "air"}});

  // The file carries type names but not their definitions, so the receiving store must know Vocab
  // beforehand.
  Store b;
  notetype_save(b, vocab);
  using Entry = std::tuple<std::string, FieldMap, Strings, std::string>;
  // Ids are left out because the import makes its own notes, and a set makes the order irrelevant.
  // Equal notes would fall together in it, which is why the number added is checked separately.
  const auto entries = [](Store& s) {
    std::set<Entry> out;
    for (const json* n : store_list(s, "cardnotes"))
      out.insert({json_get_string(*n, "type"), note_fields(*n), note_tags(*n), deck_of_note(s, *n)});
    return out;
  };
  for (const bool html : {false, true}) {
    SCOPED_TRACE(html);
    const std::string text = cardexport_csv(a, cardexport_card_ids(a, ""), ',', html);
    // Each pass imports into a new copy; in a shared store the second pass would meet the notes of
    // the first and skip them as duplicates.
    Store c = b;
    const DeckImportResult r = cardimport_csv_import(c, text, options_for(""), kDay);
    EXPECT_EQ(r.notes_added, 5) << cardimport_summary(r);
    EXPECT_TRUE(r.messages.empty());
    if (!html) EXPECT_EQ(entries(c), entries(a));
    // Kept formatting brings line breaks back as "<br>".
    if (html) EXPECT_EQ(json_get_string(*note_with(c, "Word", "hola"), "f:Example"), "hola, amigo<br>qué tal");
  }
}

// Our TSV reads back cell for cell with Python's csv module.
TEST(CardCsvRoundTrip, PythonReadsOurTsv) {
  // Runs a small import first, so a machine without Python skips the test instead of failing it.
  if (std::system("python3 -c 'import csv, json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio \"quoted\"");
  add_note(s, deck, "nt-basic", {{"Front", "#hash first"}, {"Back", "tab\there, \"quotes\"\nand a line"}}, {"a", "b"});
  add_note(s, deck, "nt-basic", {{"Front", " blank around "}, {"Back", "\xd9\x85\xd9\x82\xd9\x87\xd9\x89"}});
  const std::string tsv = cardexport_csv(s, cardexport_card_ids(s, ""), '\t', false);
  TempDir dir;
  write_file_raw(dir.file("cards.tsv"), tsv);
  // Single quotes keep the shell away from the script's double quotes, and the doubled backslash
  // lets Python see \t. The empty newline setting stops Python from translating line ends, so line
  // feeds inside quoted cells reach the csv module unchanged.
  const std::string command = "python3 -c 'import csv, json, sys\n"
                              "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
                              "    print(json.dumps(list(csv.reader(f, delimiter=\"\\t\"))))' " +
                              dir.file("cards.tsv") + " > " + dir.file("rows.json");
  ASSERT_EQ(std::system(command.c_str()), 0);
  const json rows = json_parse_safe(read_file_raw(dir.file("rows.json")));
  ASSERT_TRUE(rows.is_array());
  // The csv module knows nothing of header lines, so they come back as rows of one cell. The last
  // row shows that the outer blanks of a field survive the export and that a note without tags
  // still has its empty fourth cell.
  const std::vector<Strings> want = {
      {"#separator:tab"},
      {"#html:false"},
      {"#notetype:Basic"},
      {"#deck column:3"},
      {"#tags column:4"},
      {"#hash first", "tab\there, \"quotes\"\nand a line", "Bio \"quoted\"", "a b"},
      {" blank around ", "\xd9\x85\xd9\x82\xd9\x87\xd9\x89", "Bio \"quoted\"", ""}};
  EXPECT_EQ(rows.get<std::vector<Strings>>(), want);
}
