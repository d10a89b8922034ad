// Real packages: written by two npm writers and by a python script with
// sqlite3 (fixtures/anki/make.sh), each imported into an empty Store.
#include "exchange/cards/anki.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/records.h"
#include "support/scoped_tz.h"
#include "support/sched_clock.h"
#include "support/test_support.h"

namespace {

// A 64-bit constant, so multiplying a 32-bit day number by it is done in 64 bits; day 19000 is
// 1641600000000 ms, far past the range of int32_t.
constexpr int64_t kDayMs = 86400000;
constexpr int32_t kCrtDay = 19000;  // the python collections' creation day

std::string read_package(const std::string& name) {
  return read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/anki/" + name);
}

// A note id made from a guid that isn't 32 hex digits.
std::string ak(std::string_view guid) {
  static const char* digits = "0123456789abcdef";
  std::string id = "ak";
  // Each byte becomes two digits, high half first, so "me" (0x6d 0x65) gives "ak6d65". The loop
  // variable has to be unsigned: with a signed char a byte above 127 would shift to a negative
  // index into digits.
  for (unsigned char c : guid) {
    id += digits[c >> 4];
    id += digits[c & 15];
  }
  return id;
}

// The ordinal goes last, so the cards of one note differ only after the final dash: note "ak6d65"
// with ordinal 0 has the card "cak6d65-0".
std::string card_id(const std::string& note, int ord) { return "c" + note + "-" + std::to_string(ord); }

// Midnight UTC of a day, in ms (the tests run under UTC).
int64_t midnight(int32_t day) { return day * kDayMs; }
// The hour is widened to 64 bits before it is added. at(19050, 10) is 1645920000000 + 36000000 =
// 1645956000000, the form in which review times appear in the log ids below.
int64_t at(int32_t day, int hour) { return midnight(day) + hour * int64_t{3600000}; }

// The field map and the tag list are compared whole, so a field that is left out here, such as
// Example on the "Lysis" note, must also be absent from what note_fields returns, and the tags
// must come in this order.
struct NoteWant {
  std::string id;
  std::string type;
  FieldMap fields;
  std::vector<std::string> tags;
};

// Members of `want` that are null must be missing from the card.
struct CardWant {
  std::string id;
  std::string deck;
  json want;
};

// Follows the same null rule as CardWant. `want` must always name "card", because the test looks
// that card up to check the deck stored on the entry.
struct LogWant {
  std::string id;
  json want;
};

// `templates` and `fronts` run in parallel: entry i of both describes the same card template, and
// the test compares them in template order.
struct TypeWant {
  std::string id;
  std::string name;
  bool cloze;
  std::vector<std::string> fields;
  std::vector<std::string> templates;  // names
  std::vector<std::string> fronts;
  int32_t sort_field;
};

// The cases fill this by position, so adding or reordering members means changing each initialiser
// in file_cases. `notes`, `cards` and `own_types` must be complete because their sizes are checked
// against the store. `revlog` may be a sample, since the total is checked through `revlog_count`.
struct FileCase {
  std::string file;
  bool under_target;  // imported under the deck "Imports"
  DeckImportResult counts;
  std::set<std::string> decks;  // every live deck afterwards
  std::vector<TypeWant> own_types;
  std::vector<NoteWant> notes;
  std::vector<CardWant> cards;
  int64_t revlog_count;
  std::vector<LogWant> revlog;
};

// Sets only the numbers that differ between packages. The test compares the updated and duplicate
// counts of a first import with zero directly.
DeckImportResult counts(int added, int skipped, int cards, int decks, int types) {
  DeckImportResult r;
  r.notes_added = added;
  r.entries_skipped = skipped;
  r.cards_added = cards;
  r.decks_made = decks;
  r.card_types_added = types;
  return r;
}

// New cards, as note_add makes them and the import leaves them.
json fresh(int32_t today) {
  return {{"state", 0}, {"due", today}, {"interval", 0}, {"first_day", -1}, {"reps", 0}, {"lapses", 0}};
}
json fresh_buried(int32_t today) {
  // The "buried" member does two jobs: its value is compared with the card's, and its presence
  // tells the test that sched_card_is_buried must be true for today.
  json card = fresh(today);
  card["buried"] = today;
  return card;
}

// Takes the day as an argument because new, learning and buried cards are expected to carry the
// day of the import. The caller must pass the same day to anki_import_package.
std::vector<FileCase> file_cases(int32_t today) {
  // A null in `want` makes expect_members require that the member is missing, which is not the
  // same as leaving it out of `want`, where it isn't checked at all.
  const json gone = nullptr;
  std::vector<FileCase> cases;

  // anki-apkg-export: its note type is named after the deck; tags padded with blanks.
  {
    // Three decks are live afterwards but only two count as made, because the test creates
    // "Imports" itself before the import starts.
    FileCase c{"apkg-export-basic.apkg", true, counts(3, 0, 3, 2, 1), {}, {}, {}, {}, 0, {}};
    c.decks = {"Imports", "Imports::Chemistry", "Imports::Chemistry::Elements"};
    c.own_types = {{"nt-anki-1768469400000", "Chemistry::Elements", false, {"Front", "Back"}, {"Card 1"},
                    {"{{Front}}"}, 0}};
    // These guids have 40 hex digits, not 32, so they are encoded byte by byte like any other
    // text: the leading "e6" turns into "ak6536".
    const std::string gold = ak("e67cff6f2948925982b56f92e73966700f63120b");
    const std::string helium = ak("29a0767085baf02c618f1ee9e448454b94dca1d5");
    const std::string picture = ak("18934fc8d9ff7ea3fe78b0392ebf6f9bfd980a32");
    const std::string type = "nt-anki-1768469400000";
    c.notes = {{gold, type, {{"Front", "Symbol of gold"}, {"Back", "Au"}}, {"metals", "periodic_table"}},
               {helium, type, {{"Front", "Noble gas with two protons"}, {"Back", "Helium"}}, {"gases"}},
               {picture, type,
                {{"Front", "Seen under the microscope <img src=\"cell.png\" />"}, {"Back", "A cell"}}, {}}};
    for (const std::string& n : {gold, helium, picture})
      c.cards.push_back({card_id(n, 0), "Imports::Chemistry::Elements", fresh(today)});
    cases.push_back(c);
  }

  // genanki-js: Basic matches the built-in; a deck and its sub-deck; short guids.
  {
    // Four notes give five cards, since the Vocab note has two templates. Without a target deck
    // the package's deck names stay at the top level, and both decks count as made.
    FileCase c{"genanki-basic.apkg", false, counts(4, 0, 5, 2, 1), {}, {}, {}, {}, 0, {}};
    c.decks = {"Biology", "Biology::Cells"};
    // Only Vocab is listed: the Basic notes are expected under the built-in "nt-basic", so one
    // card type is added.
    c.own_types = {{"nt-anki-1700000000002", "Vocab", false, {"Word", "Meaning", "Example"},
                    {"Recognise", "Recall"}, {"{{Word}}", "{{Meaning}}"}, 1}};
    c.notes = {{ak("me"), "nt-basic", {{"Front", "Heart"}, {"Back", "four chambers"}}, {"cardio", "organs"}},
               {ak("qL"), "nt-basic", {{"Front", "Cell"}, {"Back", "<img src=\"cell.png\">"}}, {"cells"}},
               {ak(";^"), "nt-basic", {{"Front", "Mitochondria"}, {"Back", "makes ATP"}}, {"cells", "organelles"}},
               {ak("1`"), "nt-anki-1700000000002", {{"Word", "Lysis"}, {"Meaning", "bursting of a cell"}}, {"latin"}}};
    c.cards = {{card_id(ak("me"), 0), "Biology", fresh(today)},
               {card_id(ak("qL"), 0), "Biology", fresh(today)},
               {card_id(ak(";^"), 0), "Biology::Cells", fresh(today)},
               {card_id(ak("1`"), 0), "Biology::Cells", fresh(today)},
               {card_id(ak("1`"), 1), "Biology::Cells", fresh(today)}};
    cases.push_back(c);
  }

  // genanki-js Cloze: package ords 0 and 1 are the cards of clozes 1 and 2.
  {
    FileCase c{"genanki-cloze.apkg", true, counts(2, 0, 3, 1, 0), {}, {}, {}, {}, 0, {}};
    c.decks = {"Imports", "Imports::Cloze practice"};
    c.notes = {{ak("7e"), "nt-cloze",
                {{"Text", "{{c1::Ribosomes}} make {{c2::proteins}}"}, {"Back Extra", "in the cytoplasm"}}, {"cells"}},
               {ak("5`"), "nt-cloze", {{"Text", "{{c1::Paris}} is in France"}}, {}}};
    // The card ids end in the cloze number, so package ords 0 and 1 of the first note are expected
    // as "-1" and "-2", and there is no card "-0".
    c.cards = {{card_id(ak("7e"), 1), "Imports::Cloze practice", fresh(today)},
               {card_id(ak("7e"), 2), "Imports::Cloze practice", fresh(today)},
               {card_id(ak("5`"), 1), "Imports::Cloze practice", fresh(today)}};
    cases.push_back(c);
  }

  // The python legacy collection: every schedule kind and a review log.
  {
    // The 6 is the whole review log; five of its entries are spelled out below. The nine notes
    // have eleven cards because the cloze note and the "chat" note have two each.
    FileCase c{"legacy.apkg", false, counts(9, 2, 11, 3, 1), {}, {}, {}, {}, 6, {}};
    c.decks = {"Languages", "Languages::French", "Imported"};
    c.own_types = {{"nt-anki-1600000000003", "Word", false, {"Word", "Meaning", "Example"},
                    {"Recognise", "Recall"}, {"{{Word}}", "{{Meaning}}"}, 2}};
    // The guids of avoir and aller have exactly 32 hex digits, so they are the note ids as they
    // stand. The others go through ak.
    const std::string avoir = "0123456789abcdef0123456789abcdef", etre = ak("Ab3#xY7!qZ"),
                      aller = "d0c1e2f3a4b5c6d7e8f9a0b1c2d3e4f5", faire = ak("Qw3-Er4=Ty"), dire = ak("Zx9)Cv8(Bn"),
                      voir = ak("Lk7*Jh6&Gf"), paris = ak("Po0^Iu9%Yt"), chat = ak("Mn5$Bv4#Cx"),
                      media = ak("Gg5%Hh6^Ii");
    c.notes = {{avoir, "nt-basic", {{"Front", "avoir"}, {"Back", "to have"}}, {"french", "verbs"}},
               {etre, "nt-basic", {{"Front", "\xc3\xaatre"}, {"Back", "to be"}}, {"french"}},
               {aller, "nt-basic", {{"Front", "aller"}, {"Back", "to go"}}, {"french"}},
               {faire, "nt-basic", {{"Front", "faire"}, {"Back", "to do"}}, {"french"}},
               {dire, "nt-basic", {{"Front", "dire"}, {"Back", "to say"}}, {}},
               {voir, "nt-basic", {{"Front", "voir"}, {"Back", "to see"}}, {}},
               {paris, "nt-cloze", {{"Text", "{{c1::Paris}} is the capital of {{c2::France}}"}}, {"geo"}},
               {chat, "nt-anki-1600000000003", {{"Word", "chat"}, {"Meaning", "cat"}, {"Example", "Le chat dort."}},
                {"animals"}},
               {media, "nt-basic",
                {{"Front", "Which organelle? <img src=\"cell.png\">"}, {"Back", "the nucleus [sound:bird.mp3]"}},
                {"media"}}};
    const std::string french = "Languages::French";
    // Review dues are the creation day plus an offset: avoir is due on 19000 + 100 = 19100. For
    // most review cards last_review is due minus interval, as with faire, 90 - 20 = 70; avoir is
    // the exception, with 19088 where the sum would give 19090. A learning due in ms also gives
    // the day: 1700000000000 / 86400000 rounds down to 19675. The learning and relearning cards,
    // etre and aller, have today as last_review.
    c.cards = {
        {card_id(avoir, 0), french,
         {{"state", 2}, {"due", kCrtDay + 100}, {"due_at", 0}, {"interval", 10}, {"ease", 2.5}, {"reps", 5},
          {"lapses", 1}, {"last_review", 19088}, {"first_day", 19050}, {"stab", 12.5}, {"diff", 4.25}}},
        {card_id(etre, 0), french,
         {{"state", 1}, {"due_at", int64_t{1700000000000}}, {"due", 19675}, {"step", 0}, {"interval", 0},
          {"reps", 1}, {"lapses", 0}, {"last_review", today}, {"first_day", today}, {"stab", gone},
          {"diff", gone}}},
        {card_id(aller, 0), french,
         {{"state", 3}, {"due", kCrtDay + 150}, {"due_at", midnight(kCrtDay + 150)}, {"step", 0},
          {"interval", 1}, {"ease", 1.3}, {"reps", 8}, {"lapses", 3}, {"last_review", today},
          {"first_day", 19140}, {"stab", gone}, {"diff", gone}}},
        {card_id(faire, 0), french,
         {{"state", 2}, {"due", kCrtDay + 90}, {"interval", 20}, {"ease", 2.3}, {"reps", 6},
          {"last_review", kCrtDay + 70}, {"first_day", kCrtDay + 70}, {"suspended", true}}},
        {card_id(dire, 0), french,
         {{"state", 2}, {"due", kCrtDay + 95}, {"interval", 4}, {"last_review", kCrtDay + 91}, {"buried", today}}},
        {card_id(voir, 0), french, fresh_buried(today)},
        {card_id(paris, 1), "Languages",
         {{"state", 2}, {"due", kCrtDay + 200}, {"interval", 30}, {"ease", 5.0}, {"reps", 4},
          {"last_review", kCrtDay + 170}, {"first_day", 19100}}},
        {card_id(paris, 2), "Languages", fresh(today)},
        // From a filtered deck: its home deck and its own due value.
        {card_id(chat, 0), french,
         {{"state", 2}, {"due", kCrtDay + 120}, {"interval", 12}, {"ease", 2.6}, {"last_review", kCrtDay + 108}}},
        {card_id(chat, 1), "Imported", fresh(today)},
        {card_id(media, 0), "Languages", fresh(today)},
    };
    // An id is "ar", the review time in ms, a dash and a number shared by entries of the same
    // card: both avoir entries end in 1641800000001. The "day" is the UTC day of that time, so
    // at(19050, 10) belongs to day 19050.
    c.revlog = {
        {"ar" + std::to_string(at(19050, 10)) + "-1641800000001",
         {{"card", card_id(avoir, 0)}, {"note", avoir}, {"at", at(19050, 10)}, {"day", 19050}, {"grade", 3},
          {"state", 1}, {"ivl", 0}, {"lastivl", 0}, {"dur", 8000}, {"kind", 0}, {"conf", 0}}},
        // Two hours of answering is kept as one.
        {"ar" + std::to_string(at(19088, 12)) + "-1641800000001",
         {{"card", card_id(avoir, 0)}, {"day", 19088}, {"grade", 4}, {"state", 2}, {"ivl", 10}, {"lastivl", 5},
          {"dur", 3600000}, {"kind", 1}}},
        {"ar" + std::to_string(at(19140, 8)) + "-1641800000003",
         {{"card", card_id(aller, 0)}, {"grade", 1}, {"state", 3}, {"ivl", 0}, {"lastivl", 3}, {"kind", 2}}},
        {"ar" + std::to_string(at(19100, 9)) + "-1641800000007",
         {{"card", card_id(paris, 1)}, {"note", paris}, {"grade", 2}, {"state", 2}, {"kind", 3}}},
        // A manual change: kind 4, grade 0.
        {"ar" + std::to_string(at(19110, 9)) + "-1641800000007",
         {{"card", card_id(paris, 1)}, {"grade", 0}, {"kind", 4}, {"ivl", 30}, {"lastivl", 30}, {"dur", 0}}},
    };
    // push_back stores a copy, so changing `c` afterwards leaves this first case alone.
    cases.push_back(c);
    // The same collection as "collection.anki21" in write-ahead-log mode,
    // beside a placeholder "collection.anki2" of one other note.
    c.file = "legacy-wal.colpkg";
    // All expectations are shared with legacy.apkg, so the placeholder's note must not show up:
    // the note count is checked exactly and would be one too high.
    cases.push_back(c);
  }

  // The python newer collection: note types and decks in tables of their own.
  {
    // Seven cards come from four notes: one for spain and two each for danube, rome and fleuve.
    // "Imports" is live but again not counted as made.
    FileCase c{"newer.apkg", true, counts(4, 0, 7, 2, 1), {}, {}, {}, {}, 3, {}};
    c.decks = {"Imports", "Imports::Geography", "Imports::Geography::Europe"};
    c.own_types = {{"nt-anki-1660000000004", "Word", false, {"Word", "Meaning", "Example"},
                    {"Recognise", "Recall"}, {"{{Word}}", "{{Meaning}}"}, 2}};
    const std::string spain = "a1b2c3d4e5f60718293a4b5c6d7e8f90", danube = ak("Rt6&Yu7*Io"),
                      rome = ak("Pl9(Ok8)Ij"), fleuve = ak("Uh7&Yg6^Tf");
    c.notes = {{spain, "nt-basic", {{"Front", "Capital of Spain <img src=\"cell.png\">"}, {"Back", "Madrid"}},
                {"maps"}},
               {danube, "nt-basic-reversed", {{"Front", "Danube"}, {"Back", "a river"}}, {"maps"}},
               {rome, "nt-cloze", {{"Text", "{{c1::Rome}} lies on the {{c2::Tiber}}"}, {"Back Extra", "Italy"}}, {}},
               {fleuve, "nt-anki-1660000000004", {{"Word", "fleuve"}, {"Meaning", "river"}}, {"words"}}};
    const std::string europe = "Imports::Geography::Europe", geo = "Imports::Geography";
    // The same day sums as in the legacy case, with larger offsets: spain is due on 19000 + 1500 =
    // 20500 and was last reviewed 60 days earlier, on 20440. The learning card of danube is due at
    // 1720000000000 ms, which falls on day 19907. For rome, first_day 20430 is the day of the log
    // entry below, while last_review is 1480 - 9 = 1471 days after creation.
    c.cards = {
        {card_id(spain, 0), europe,
         {{"state", 2}, {"due", kCrtDay + 1500}, {"interval", 60}, {"ease", 2.7}, {"reps", 7}, {"lapses", 0},
          {"last_review", kCrtDay + 1440}, {"first_day", 20400}, {"stab", 61.5}, {"diff", 3.5}}},
        {card_id(danube, 0), europe,
         {{"state", 2}, {"due", kCrtDay + 1490}, {"interval", 25}, {"last_review", kCrtDay + 1465},
          {"first_day", kCrtDay + 1465}, {"stab", gone}}},
        {card_id(danube, 1), europe,
         {{"state", 1}, {"due_at", int64_t{1720000000000}}, {"due", 19907}, {"step", 0}, {"last_review", today}}},
        {card_id(rome, 1), geo, fresh(today)},
        {card_id(rome, 2), geo,
         {{"state", 2}, {"due", kCrtDay + 1480}, {"interval", 9}, {"ease", 2.1}, {"last_review", kCrtDay + 1471},
          {"first_day", 20430}, {"suspended", true}}},
        {card_id(fleuve, 0), geo, fresh(today)},
        {card_id(fleuve, 1), geo, fresh(today)},
    };
    // One of the three log entries is checked member by member; the other two only count towards
    // the total.
    c.revlog = {{"ar" + std::to_string(at(20430, 10)) + "-1670100000005",
                 {{"card", card_id(rome, 2)}, {"note", rome}, {"day", 20430}, {"grade", 1}, {"ivl", 9},
                  {"lastivl", 20}, {"dur", 12000}, {"kind", 1}}}};
    cases.push_back(c);
  }
  return cases;
}

const std::vector<std::string>& file_names() {
  // Built on the first call and then kept, so the returned reference stays valid. Day 0 will do
  // because no file name depends on the day. The order is that of file_cases, which lets one index
  // serve for both lists.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const FileCase& c : file_cases(0)) v.push_back(c.file);
    return v;
  }();
  return names;
}

void expect_members(const json& record, const json& want) {
  // Walks `want` alone, so members of the record that aren't listed are ignored. Failures here
  // don't stop the loop, and one run reports every wrong member.
  for (auto it = want.begin(); it != want.end(); ++it) {
    SCOPED_TRACE(it.key());
    if (it->is_null()) {
      EXPECT_FALSE(record.contains(it.key()));
    } else if (!record.contains(it.key())) {
      // Checked before the member is read, because indexing a const json object with a key it
      // lacks is undefined.
      ADD_FAILURE() << "missing";
    } else if (it->is_number_float()) {
      // Fractions such as ease and stability are compared with a tolerance. The choice depends on
      // the type of the wanted value, so whole numbers must match exactly.
      EXPECT_NEAR(record[it.key()].get<double>(), it->get<double>(), 1e-9);
    } else {
      EXPECT_EQ(record[it.key()], *it);
    }
  }
}

std::string deck_name_of(Store& s, const json& card) {
  const json* deck = store_get(s, "decks", json_get_string(card, "deck_id"));
  // A card whose deck doesn't exist gives an empty name, which matches none of the wanted decks
  // and so fails the comparison.
  return deck ? json_get_string(*deck, "name") : "";
}

// Each card's deck and schedule, keyed by card id.
std::map<std::string, json> card_states(Store& s) {
  std::map<std::string, json> out;
  for (const json* c : store_list(s, "cards")) {
    json state = schedule_of(*c);
    state["deck_id"] = json_get_string(*c, "deck_id");
    // A card without the member is recorded as -1, so a burial that appears or vanishes between
    // two snapshots shows as a difference.
    state["buried"] = json_get_int(*c, "buried", -1);
    // Keying by id makes two snapshots comparable whatever order the store lists its cards in.
    out[json_get_string(*c, "id")] = state;
  }
  return out;
}

// The parameter is an index, not a FileCase, because the expectations need today's date, which is
// read only when the test runs.
class AnkiFiles : public testing::TestWithParam<size_t> {};

TEST_P(AnkiFiles, ImportsToTheWriterContents) {
  // Set before the clock is read, since the wanted days and times are UTC ones.
  ScopedTz utc("UTC");
  // Read once and used for the expectations and both imports, so they agree even if midnight
  // passes while the test runs.
  const int32_t today = sched_clock_now().today;
  const FileCase c = file_cases(today)[GetParam()];
  const std::string package = read_package(c.file);
  ASSERT_FALSE(package.empty());

  Store s;
  AnkiImportOptions options;
  // The target deck must exist before the import, as the options name it by id. Making it here
  // also keeps it out of decks_made.
  if (c.under_target) options.deck_id = deck_find_or_create(s, "Imports");
  const DeckImportResult r = anki_import_package(s, package, options, today);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.notes_added, c.counts.notes_added);
  EXPECT_EQ(r.notes_updated, 0);
  EXPECT_EQ(r.duplicates_skipped, 0);
  EXPECT_EQ(r.entries_skipped, c.counts.entries_skipped);
  EXPECT_EQ(r.cards_added, c.counts.cards_added);
  EXPECT_EQ(r.decks_made, c.counts.decks_made);
  EXPECT_EQ(r.card_types_added, c.counts.card_types_added);

  std::set<std::string> decks;
  for (const json* d : store_list(s, "decks")) decks.insert(json_get_string(*d, "name"));
  EXPECT_EQ(decks, c.decks);

  // With the total fixed at built-ins plus own types, a package type that wrongly got a copy
  // beside its built-in match would fail here.
  EXPECT_EQ(store_count(s, "notetypes"), static_cast<int64_t>(notetype_builtins().size() + c.own_types.size()));
  for (const TypeWant& t : c.own_types) {
    SCOPED_TRACE(t.id);
    // Fatal, unlike the comparisons after it: without the stored type there is nothing to compare.
    ASSERT_NE(store_get(s, "notetypes", t.id), nullptr);
    const NoteType type = notetype_by_id(s, t.id);
    EXPECT_EQ(type.name, t.name);
    EXPECT_EQ(type.cloze, t.cloze);
    EXPECT_EQ(type.fields, t.fields);
    EXPECT_EQ(type.sort_field, t.sort_field);
    std::vector<std::string> names, fronts;
    for (const CardTemplate& tmpl : type.templates) {
      names.push_back(tmpl.name);
      fronts.push_back(tmpl.front);
    }
    EXPECT_EQ(names, t.templates);
    EXPECT_EQ(fronts, t.fronts);
  }

  EXPECT_EQ(store_count(s, "cardnotes"), static_cast<int64_t>(c.notes.size()));
  for (const NoteWant& n : c.notes) {
    SCOPED_TRACE(n.id);
    const json* note = store_get(s, "cardnotes", n.id);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(json_get_string(*note, "type"), n.type);
    EXPECT_EQ(note_fields(*note), n.fields);
    EXPECT_EQ(note_tags(*note), n.tags);
  }

  // The equal count and the lookup of each distinct id together show that the store holds these
  // cards and no others.
  EXPECT_EQ(store_count(s, "cards"), static_cast<int64_t>(c.cards.size()));
  for (const CardWant& w : c.cards) {
    SCOPED_TRACE(w.id);
    const json* card = store_get(s, "cards", w.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(deck_name_of(s, *card), w.deck);
    expect_members(*card, w.want);
    // Looks at whether the member is listed, not at its value. Every card that doesn't name
    // "suspended" or "buried" is therefore checked to be neither.
    EXPECT_EQ(sched_card_is_suspended(*card), w.want.contains("suspended"));
    EXPECT_EQ(sched_card_is_buried(*card, today), w.want.contains("buried"));
  }

  EXPECT_EQ(store_count(s, "revlog"), c.revlog_count);
  for (const LogWant& w : c.revlog) {
    SCOPED_TRACE(w.id);
    const json* entry = store_get(s, "revlog", w.id);
    ASSERT_NE(entry, nullptr);
    expect_members(*entry, w.want);
    const json* card = store_get(s, "cards", json_get_string(w.want, "card"));
    ASSERT_NE(card, nullptr);
    // The entry has to carry the deck id its card ended up with, which for a target import is a
    // deck below "Imports".
    EXPECT_EQ(json_get_string(*entry, "deck"), json_get_string(*card, "deck_id"));
  }

  // Picture and sound references stay in the texts; nothing else is stored.
  for (const std::string& name : store_collection_names()) {
    // These five collections have been checked above; all others must be empty, so a stored media
    // file would be noticed here.
    if (name == "decks" || name == "cards" || name == "cardnotes" || name == "notetypes" || name == "revlog") continue;
    EXPECT_EQ(store_count(s, name), 0) << name;
  }

  // Again: every note a duplicate, no new history, the schedules as they
  // were, and a card the student moved goes back to the package's deck.
  const std::string moved = c.cards.front().id;
  // The loop over the wanted cards has already asserted that this card exists. Its deck id is
  // copied out now, before the card is moved.
  const std::string home = json_get_string(*store_get(s, "cards", moved), "deck_id");
  // Taken before the move, so the later comparison with it also proves that the move was undone
  // and that no other card changed its deck or schedule.
  const std::map<std::string, json> before = card_states(s);
  deck_move_cards(s, {moved}, deck_find_or_create(s, "Elsewhere"));
  const int64_t notetypes = store_count(s, "notetypes");
  const DeckImportResult again = anki_import_package(s, package, options, today);
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.notes_added, 0);
  EXPECT_EQ(again.notes_updated, 0);
  // Notes are recognised by id on the second run, so the number of duplicates must equal the
  // number added by the first. Skipped entries are reported again in the same number.
  EXPECT_EQ(again.duplicates_skipped, c.counts.notes_added);
  EXPECT_EQ(again.entries_skipped, c.counts.entries_skipped);
  EXPECT_EQ(again.cards_added, 0);
  EXPECT_EQ(again.decks_made, 0);
  EXPECT_EQ(again.card_types_added, 0);
  EXPECT_EQ(json_get_string(*store_get(s, "cards", moved), "deck_id"), home);
  EXPECT_EQ(card_states(s), before);
  EXPECT_EQ(store_count(s, "cardnotes"), static_cast<int64_t>(c.notes.size()));
  EXPECT_EQ(store_count(s, "revlog"), c.revlog_count);
  EXPECT_EQ(store_count(s, "notetypes"), notetypes);
}

// The range covers every index of file_names, so a case added to file_cases becomes a test without
// any change here.
INSTANTIATE_TEST_SUITE_P(Packages, AnkiFiles, testing::Range<size_t>(0, file_names().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique: "legacy-wal.colpkg" becomes
                           // "legacy_wal_colpkg". Two files that differ only in punctuation would
                           // clash.
                           std::string name;
                           for (char ch : file_names()[info.param])
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Without the schedules every card is new and no history is copied.
TEST(AnkiFilesSchedule, OffLeavesCardsNew) {
  ScopedTz utc("UTC");
  const int32_t today = sched_clock_now().today;
  Store s;
  AnkiImportOptions options;
  // The one option that differs from the legacy case above, so the note and card numbers stay at 9
  // and 11 while the log stays empty.
  options.scheduling = false;
  const DeckImportResult r = anki_import_package(s, read_package("legacy.apkg"), options, today);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.notes_added, 9);
  EXPECT_EQ(r.cards_added, 11);
  EXPECT_EQ(store_count(s, "revlog"), 0);
  for (const json* card : store_list(s, "cards")) {
    SCOPED_TRACE(json_get_string(*card, "id"));
    // The same expectation holds for all eleven cards, including those that are in review,
    // suspended or buried when the schedules are imported.
    expect_members(*card, fresh(today));
    EXPECT_FALSE(sched_card_is_suspended(*card));
    EXPECT_FALSE(sched_card_is_buried(*card, today));
  }
  // The filtered deck's card still goes to its home deck.
  const json* chat = store_get(s, "cards", card_id(ak("Mn5$Bv4#Cx"), 0));
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(deck_name_of(s, *chat), "Languages::French");
}

}  // namespace
