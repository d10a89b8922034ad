/*
 * Exports cards from a Store as an Anki package and checks the result by querying the SQLite
 * database inside it. Fixture writes decks, notes and cards under ids the test picks, and its
 * package() turns a list of card ids into bytes. Collection unpacks those bytes into an in-memory
 * database and returns rows as text joined by "|", so most checks compare strings. Records have to
 * be complete before package() runs, because a Collection holds a copy and doesn't see later
 * changes to the Store. The current day is passed in as kToday, but some values still come from
 * the real clock and are compared with a range or with a clock reading.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "core/archive.h"
#include "core/timeid.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/anki_parts.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

// Days are counted from the Unix epoch: the tests below expect day 18999 to export as 18999 *
// 86400 = 1641513600 seconds.
constexpr int32_t kToday = 20000;

// The collection database of a package, read back from its bytes.
struct Collection {
  // Stays null when the package has no readable database. Closing a null handle does nothing, so
  // the destructor needs no check.
  sqlite3* db = nullptr;

  explicit Collection(const std::string& package) {
    std::string bytes;
    if (!zip_read_entry(package, "collection.anki2", bytes) || bytes.empty()) return;
    sqlite3_open(":memory:", &db);
    // SQLite takes ownership of this buffer through the FREEONCLOSE flag and releases it with
    // sqlite3_free, so it has to come from SQLite's allocator and not from new or malloc. That
    // also holds when sqlite3_deserialize fails, which is why the error branch closes the handle
    // without freeing the copy.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    if (sqlite3_deserialize(db, "main", copy, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~Collection() { sqlite3_close(db); }
  // A copy would hold the same handle, and the second destructor would close it again.
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // Each row as its columns' texts joined by "|".
  std::vector<std::string> rows(const std::string& sql) const {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // Bad SQL fails the test with SQLite's own message and returns no rows, so the comparison in
    // the caller fails as well.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c > 0) row += '|';
        // The text has to be fetched before its byte count is asked for, because SQLite may
        // convert the value here and the count must be that of the converted text.
        const unsigned char* text = sqlite3_column_text(st, c);
        // Appending by length keeps zero bytes that lie inside a value. A NULL column is written
        // as the four letters "NULL", so it can be told from an empty string.
        row.append(text ? reinterpret_cast<const char*>(text) : "NULL",
                   text ? static_cast<size_t>(sqlite3_column_bytes(st, c)) : 4);
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) const {
    const std::vector<std::string> r = rows(sql);
    // A query without a result gives a text that no expected value matches, instead of reading
    // past an empty vector.
    return r.empty() ? std::string("(no row)") : r.front();
  }
  // The col table has one row, and several of its columns hold whole JSON objects as text, such as
  // models, decks and dconf.
  json col(const char* column) const { return json_parse_safe(one(std::string("SELECT ") + column + " FROM col")); }
};

// Keys come in the object's own order. Tests with hashed ids can't know that order beforehand, so
// they sort their expected lists as text.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Ids appear as decimal text both as JSON object keys and in the joined rows.
std::string hashed(const std::string& id) { return std::to_string(anki_export_id_hash(id)); }

// A store of records written directly, so every key is the test's own.
struct Fixture {
  Store s;

  // The deck that card() falls back to when a test names none.
  Fixture() { put(s, "decks", "d-main", {{"name", "Main"}}); }

  // A field is stored under its name with "f:" in front, so {"Front": "x"} becomes "f:Front".
  // Through extra a test can set other record keys, such as tags or created_at; the type is
  // written last and wins over one given there.
  void note(const std::string& id, const std::string& type, json fields, json extra = json::object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) extra["f:" + it.key()] = it.value();
    extra["type"] = type;
    put(s, "cardnotes", id, extra);
  }
  // Neither the note nor the deck has to exist, which lets tests build cards that point to missing
  // records.
  void card(const std::string& id, const std::string& note, json extra = json::object()) {
    extra["note_id"] = note;
    if (!extra.contains("deck_id")) extra["deck_id"] = "d-main";
    put(s, "cards", id, extra);
  }
  // Basic notes n1.. with one card c1.. each.
  std::vector<std::string> basics(int n) {
    std::vector<std::string> ids;
    for (int i = 1; i <= n; ++i) {
      const std::string k = std::to_string(i);
      note("n" + k, "nt-basic", {{"Front", "front " + k}, {"Back", "back " + k}});
      card("c" + k, "n" + k);
      ids.push_back("c" + k);
    }
    return ids;
  }
  // The error starts empty because a successful export leaves it as it was. Both checks are
  // EXPECTs, so the bytes are returned even after a failure.
  std::string package(const std::vector<std::string>& cards, bool history) {
    std::string error;
    std::string bytes = anki_export_package(s, cards, history, kToday, error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
};

TEST(AnkiExportPieces, IdHashTemplateAndGuid) {
  // Fixed values, because a different hash would give the same deck or custom note type a new id
  // in later exports. The id of the empty string turns up again in NoteTypes, for a note with an
  // empty type.
  EXPECT_EQ(anki_export_id_hash(""), 1703934665603);
  EXPECT_EQ(anki_export_id_hash("a"), 1810257967366);
  EXPECT_EQ(anki_export_id_hash("deck"), 1787180975350);

  // Newlines become <br> and a line of dashes becomes a rule, with the longer answer form right
  // after {{FrontSide}}. A plain rule uses up the newlines on both sides, so in "a\n---\n---\nb"
  // the second dashes have no newline left in front and stay text. After {{FrontSide}} the newline
  // behind the dashes is left over, so there a second rule can follow. Dashes at the very start or
  // end lack one newline and stay text too.
  const std::pair<const char*, const char*> templates[] = {
      {"{{FrontSide}}\n---\n{{Back}}", "{{FrontSide}}<br><br><hr id=answer><br><br>{{Back}}"},
      {"{{Front}}\n{{type:Back}}", "{{Front}}<br>{{type:Back}}"},
      {"{{Front}}\n---\n{{Back}}\n---\nmore", "{{Front}}<hr>{{Back}}<hr>more"},
      {"{{FrontSide}}\n---\n---\n", "{{FrontSide}}<br><br><hr id=answer><br><hr>"},
      {"a\n---\n---\nb", "a<hr>---<br>b"},
      {"---\nx\n---", "---<br>x<br>---"},
      {"", ""},
  };
  for (const auto& [in, out] : templates) EXPECT_EQ(anki_export_template(in), out) << in;

  // After "ak", pairs of lowercase hex digits are turned back into bytes: 68 69 gives "hi". An odd
  // count, a capital digit or another letter leaves the id unchanged. The last case passes a
  // length of 2 because its first byte is zero and would otherwise end the string.
  const std::pair<const char*, std::string> guids[] = {
      {"ak6869", "hi"}, {"ak", ""},     {"ak686", "ak686"}, {"ak6A69", "ak6A69"},
      {"akzz", "akzz"}, {"n-1", "n-1"}, {"a", "a"},         {"ak00ff", std::string("\0\xff", 2)},
  };
  for (const auto& [in, out] : guids) EXPECT_EQ(anki_export_guid(in), out) << in;

  json deck = anki_export_deck_json(42, "A::B", "about");
  // This value comes from the clock, so it gets a lower bound and is then removed to let the rest
  // be compared exactly.
  EXPECT_GT(json_get_int64(deck, "mod", 0), 1600000000);
  deck.erase("mod");
  EXPECT_EQ(json_dump(deck, -1),
            R"({"browserCollapsed":false,"collapsed":false,"conf":1,"desc":"about","dyn":0,"extendNew":0,)"
            R"("extendRev":50,"id":42,"lrnToday":[0,0],"name":"A::B","newToday":[0,0],"revToday":[0,0],)"
            R"("timeToday":[0,0],"usn":-1})");
}

TEST(AnkiExport, OneBasicCard) {
  Fixture f;
  f.basics(1);
  // A successful export doesn't clear the error, so a caller has to start with an empty string if
  // it wants to test for one afterwards.
  std::string error = "left alone";
  const std::string package = anki_export_package(f.s, {"c1"}, false, kToday, error);
  EXPECT_EQ(error, "left alone");
  // The order of the entries is checked too. The media entry is present even without media and
  // holds an empty JSON object.
  EXPECT_EQ(zip_list_names(package), (std::vector<std::string>{"collection.anki2", "media"}));
  std::string media;
  ASSERT_TRUE(zip_read_entry(package, "media", media));
  EXPECT_EQ(media, "{}");

  Collection c(package);
  // The queries below need an open database, so a package that can't be read has to end the test
  // here.
  ASSERT_NE(c.db, nullptr);
  // Ordering by rowid gives the order in which the tables and indexes were created, so this pins
  // both the names and the sequence.
  EXPECT_EQ(
      c.rows("SELECT type, name FROM sqlite_master ORDER BY rowid"),
      (std::vector<std::string>{"table|col", "table|notes", "table|cards", "table|revlog", "table|graves",
                                "index|ix_notes_usn", "index|ix_cards_usn", "index|ix_revlog_usn", "index|ix_cards_nid",
                                "index|ix_cards_sched", "index|ix_revlog_cid", "index|ix_notes_csum"}));
  EXPECT_EQ(c.one("SELECT id, ver, dty, usn, ls, tags FROM col"), "1|11|0|0|0|{}");
  EXPECT_EQ(c.one("SELECT count(*) FROM col"), "1");
  EXPECT_EQ(c.one("SELECT conf FROM col"),
            R"({"activeDecks":[1],"addToCur":true,"collapseTime":1200,"curDeck":1,"curModel":null,)"
            R"("dueCounts":true,"estTimes":true,"newSpread":0,"nextPos":2,"sortBackwards":false,)"
            R"("sortType":"noteFld","timeLim":0})");
  // In milliseconds, so the export may lie up to a minute from the clock reading made here.
  const int64_t mod = std::stoll(c.one("SELECT mod FROM col"));
  EXPECT_LE(std::llabs(mod - time_now_ms()), 60000);

  const json models = c.col("models");
  // The built-in note types have fixed ids, while custom ones are hashed from theirs. Note types
  // that no exported card uses are left out.
  ASSERT_EQ(keys_of(models), std::vector<std::string>{"1700000000101"});
  const json& basic = models["1700000000101"];
  EXPECT_EQ(basic["id"], "1700000000101");
  EXPECT_EQ(basic["name"], "Basic");
  EXPECT_EQ(basic["type"], 0);
  // One entry per template: its number, the rule, and the numbers of the fields its front uses.
  // Here template 0 needs field 0, Front.
  EXPECT_EQ(json_dump(basic["req"], -1), R"([[0,"any",[0]]])");
  EXPECT_EQ(basic.size(), 16u);
  EXPECT_EQ(json_dump(basic["tmpls"], -1),
            R"([{"afmt":"{{FrontSide}}<br><br><hr id=answer><br><br>{{Back}}","bafmt":"","bfont":"","bqfmt":"",)"
            R"("bsize":0,"did":null,"name":"Card 1","ord":0,"qfmt":"{{Front}}"}])");
  EXPECT_EQ(json_dump(basic["flds"][1], -1),
            R"({"font":"Arial","media":[],"name":"Back","ord":1,"rtl":false,"size":20,"sticky":false})");
  EXPECT_EQ(basic["css"],
            ".card {\n  font-family: arial;\n  font-size: 20px;\n  text-align: center;\n  color: black;\n"
            "  background-color: white;\n}\n");
  EXPECT_EQ(basic["latexPost"], "\\end{document}");

  const json decks = c.col("decks");
  // Deck 1, "Default", is written in addition to the deck the card is in.
  EXPECT_EQ(keys_of(decks), (std::vector<std::string>{"1", hashed("d-main")}));
  EXPECT_EQ(decks["1"]["name"], "Default");
  EXPECT_EQ(decks[hashed("d-main")]["name"], "Main");
  const json dconf = c.col("dconf");
  EXPECT_EQ(keys_of(dconf), std::vector<std::string>{"1"});
  EXPECT_EQ(json_dump(dconf["1"]["new"], -1),
            R"({"bury":true,"delays":[1,10],"initialFactor":2500,"ints":[1,4,0],"order":1,"perDay":20,)"
            R"("separate":true})");
  EXPECT_EQ(dconf["1"]["rev"]["hardFactor"], 1.2);
  // The first column is a comparison, so "1" means that the card points to the one exported note.
  EXPECT_EQ(c.one("SELECT nid = (SELECT id FROM notes), did, ord FROM cards"), "1|" + hashed("d-main") + "|0");
}

TEST(AnkiExport, NothingToExport) {
  Fixture f;
  f.basics(3);
  // Three ways for a card to drop out: c2 is itself removed, c3 has lost its note, and c4 names a
  // note that was never there. The last list also asks for a card id that doesn't exist. The
  // intact c1 is in none of the lists, so nothing is left to write.
  store_remove(f.s, "cards", "c2");
  store_remove(f.s, "cardnotes", "n3");
  f.card("c4", "no-such-note");
  for (const std::vector<std::string>& ids : {std::vector<std::string>{}, {"c2"}, {"c3"}, {"c4", "missing"}}) {
    std::string error;
    EXPECT_EQ(anki_export_package(f.s, ids, true, kToday, error), "");
    EXPECT_EQ(error, "There are no cards to export.");
  }
}

// The database runs out of memory: before it is opened, and while the rows
// go in (the first progress report comes with the first row), so that the
// col row fails too.
TEST(AnkiExport, DatabaseFailures) {
  Fixture f;
  f.basics(2);
  std::string error;
  // The limit holds for SQLite in the whole process, so it has to be lifted with 0 right after the
  // call, or the databases of later tests would fail as well. One byte is too little even to open
  // a database.
  sqlite3_hard_heap_limit64(1);
  std::string bytes = anki_export_package(f.s, {"c1"}, true, kToday, error);
  sqlite3_hard_heap_limit64(0);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(error, "Couldn't create the Anki collection.");

  error.clear();
  bool limited = false;
  bytes = anki_export_package(f.s, {"c1", "c2"}, true, kToday, error, [&](float) {
    // Leaves 256 bytes above what is in use, so the open database stays alive but can't grow. It
    // is set once, because setting it again on later reports would raise the limit along with the
    // memory in use.
    if (!limited) sqlite3_hard_heap_limit64(sqlite3_memory_used() + 256);
    limited = true;
  });
  sqlite3_hard_heap_limit64(0);
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(error.starts_with("Couldn't write the Anki collection: ")) << error;

  // Nothing is left behind: the next export works.
  error.clear();
  // A leaked limit or a half-finished database from the failures above would show up here.
  EXPECT_FALSE(anki_export_package(f.s, {"c1"}, true, kToday, error).empty());
  EXPECT_EQ(error, "");
}

TEST(AnkiExport, NoteTypes) {
  Fixture f;
  NoteType vocab = notetype_by_id(f.s, "nt-basic");
  vocab.id = "nt-vocab";
  vocab.name = "Vocab";
  // Three fields and two templates, one of which uses no field on its front, to exercise the "req"
  // list checked below.
  vocab.fields = {"Word", "Meaning", "Notes"};
  vocab.templates = {{"Recall", "{{#Word}}{{type:Meaning}}{{/Word}}", "{{Notes}}"}, {"Plain", "no fields", "x"}};
  notetype_save(f.s, vocab);
  f.note("n1", "nt-cloze", {{"Text", "{{c1::a}} {{c2::b}}"}});
  f.card("c1", "n1", {{"ord", 1}});
  f.card("c2", "n1", {{"ord", 2}});
  f.note("n2", "nt-vocab", {{"Word", "w"}});
  f.card("c3", "n2");
  // An empty type and the unknown type "nt-gone" both fall back to the Basic layout but keep ids
  // hashed from their own text. The export therefore holds two models called "Basic".
  f.note("n3", "", {{"Front", "f"}});
  f.card("c4", "n3");
  f.note("n4", "nt-gone", {{"Front", "f"}});
  f.card("c5", "n4");
  Collection c(f.package({"c1", "c2", "c3", "c4", "c5"}, false));

  const json models = c.col("models");
  std::vector<std::string> mids = {"1700000000105", hashed("nt-vocab"), "1703934665603", hashed("nt-gone")};
  // Sorted as text, the order in which the JSON object gives its keys.
  std::sort(mids.begin(), mids.end());
  EXPECT_EQ(keys_of(models), mids);
  const json& cloze = models["1700000000105"];
  EXPECT_EQ(cloze["type"], 1);
  EXPECT_EQ(cloze["req"], json::array());
  const std::string css = cloze["css"];
  // The cloze style is added after the common card style, so the check looks at the end.
  EXPECT_TRUE(css.ends_with("}\n.cloze {\n  font-weight: bold;\n  color: blue;\n}\n")) << css;
  // The front of the first template uses Word as a condition and Meaning as a typed answer, so
  // fields 0 and 1 both count. The second front has no field and gets "none" with an empty list.
  EXPECT_EQ(json_dump(models[hashed("nt-vocab")]["req"], -1), R"([[0,"any",[0,1]],[1,"none",[]]])");
  EXPECT_EQ(models[hashed("nt-vocab")]["id"], hashed("nt-vocab"));
  EXPECT_EQ(models["1703934665603"]["name"], "Basic");
  EXPECT_EQ(models[hashed("nt-gone")]["name"], "Basic");

  EXPECT_EQ(c.rows("SELECT mid FROM notes ORDER BY rowid"),
            (std::vector<std::string>{"1700000000105", hashed("nt-vocab"), "1703934665603", hashed("nt-gone")}));
  // Cloze cards count their ordinals from 0.
  EXPECT_EQ(c.rows("SELECT ord FROM cards ORDER BY due"), (std::vector<std::string>{"0", "1", "0", "0", "0"}));
}

TEST(AnkiExport, Decks) {
  Fixture f;
  put(f.s, "decks", "d-physics", {{"name", "Physics"}, {"description", "all of it"}});
  put(f.s, "decks", "d-waves", {{"name", "Physics::Waves"}});
  put(f.s, "decks", "d-cells", {{"name", "Bio::Cells"}});  // no deck named Bio
  put(f.s, "decks", "d-default", {{"name", "Default"}});
  // Differs from "Physics" in case alone. The parent of "Physics::Waves" has to be d-physics, and
  // this deck must not appear in the export.
  put(f.s, "decks", "d-physics-too", {{"name", "physics"}});
  f.basics(5);
  const char* const decks[] = {"d-waves", "gone-1", "gone-2", "d-cells", "d-default"};
  // Changes the stored cards in place, giving c1 to c5 one deck each; two of these decks don't
  // exist.
  for (int i = 0; i < 5; ++i) (*store_get(f.s, "cards", "c" + std::to_string(i + 1)))["deck_id"] = decks[i];
  Collection c(f.package({"c1", "c2", "c3", "c4", "c5"}, false));

  const json out = c.col("decks");
  std::vector<std::string> names;
  for (const std::string& key : keys_of(out)) {
    // Id, name and description joined by spaces, which is why expected entries without a
    // description end in a space.
    names.push_back(key + " " + json_get_string(out[key], "name") + " " + json_get_string(out[key], "desc"));
  }
  // d-waves brings its parent Physics along, although no card lies in it directly. For
  // "Bio::Cells" no parent is made up. Two unknown decks stay apart under their own ids, though
  // both are named "Imported", and the user's own "Default" is kept beside the built-in deck 1.
  std::vector<std::string> expected = {"1 Default ",
                                       hashed("d-waves") + " Physics::Waves ",
                                       hashed("d-physics") + " Physics all of it",
                                       hashed("gone-1") + " Imported ",
                                       hashed("gone-2") + " Imported ",
                                       hashed("d-cells") + " Bio::Cells ",
                                       hashed("d-default") + " Default "};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(c.rows("SELECT did FROM cards ORDER BY due"),
            (std::vector<std::string>{hashed("d-waves"), hashed("gone-1"), hashed("gone-2"), hashed("d-cells"),
                                      hashed("d-default")}));
  EXPECT_EQ(out[hashed("d-waves")]["dyn"], 0);
}

// Also: the Store is only read.
TEST(AnkiExport, SameIdsWhenExportedAgain) {
  Fixture f;
  f.basics(2);
  f.note("n9", "nt-cloze", {{"Text", "{{c1::x}}"}});
  // The deck is missing on purpose, so the id of an "Imported" deck is compared between the two
  // exports as well.
  f.card("c9", "n9", {{"ord", 1}, {"deck_id", "gone"}});
  put(f.s, "revlog", "r1", {{"card", "c9"}, {"at", 5}});
  const std::vector<std::string> ids = {"c1", "c9", "c2"};
  const std::string before = json_dump(store_to_json(f.s), -1);
  const int64_t generation = f.s.generation;
  // The same Store and list are exported twice in a row; ids drawn from the clock or from a
  // counter that lives on would differ between the two.
  const Collection a(f.package(ids, true));
  const Collection b(f.package(ids, true));
  EXPECT_EQ(json_dump(store_to_json(f.s), -1), before);
  EXPECT_EQ(f.s.generation, generation);
  const char* const queries[] = {"SELECT id, mid, guid FROM notes ORDER BY rowid",
                                 "SELECT id, nid, did FROM cards ORDER BY rowid"};
  for (const char* q : queries) EXPECT_EQ(a.rows(q), b.rows(q)) << q;
  EXPECT_EQ(a.rows("SELECT id, cid FROM revlog"), b.rows("SELECT id, cid FROM revlog"));
  EXPECT_EQ(keys_of(a.col("models")), keys_of(b.col("models")));
  EXPECT_EQ(keys_of(a.col("decks")), keys_of(b.col("decks")));
}

TEST(AnkiExport, NoteRows) {
  Fixture f;
  // A field without markup is escaped, so "a < b" becomes "a &lt; b". One that already holds tags
  // goes out as it is, with a bare "&" too. The sort field is the first field as plain text,
  // without tags and with entities decoded. Tags are written with a space on both sides, and the
  // modification time is cut from milliseconds to seconds.
  f.note("n1", "nt-basic", {{"Front", "a < b"}, {"Back", "<b>bold</b> & \"q\"\nline"}}, {{"tags", {"a", "b"}}});
  f.note("ak6869", "nt-basic", {{"Front", "<i>x</i> &amp; y"}, {"Back", "one\x1ftwo"}});
  // Without a Front the first field is empty, but the separator is still written, so Back stays
  // the second field. The guid has an odd number of hex digits and is therefore kept as it is.
  f.note("ak686", "nt-basic", {{"Back", "only back"}});
  f.card("c1", "n1");
  f.card("c2", "ak6869");
  f.card("c3", "ak686");
  const std::string package = f.package({"c1", "c2", "c3"}, false);
  const Collection c(package);
  const int64_t updated = json_get_int64(*store_get(f.s, "cardnotes", "ak6869"), "updated_at", 0);
  EXPECT_EQ(
      c.rows("SELECT guid, tags, flds, sfld, typeof(sfld), mod, usn, csum, flags, data FROM notes "
             "ORDER BY rowid"),
      (std::vector<std::string>{
          "n1| a b |a &lt; b\x1f<b>bold</b> & \"q\"\nline|a < b|text|" +
              std::to_string(json_get_int64(*store_get(f.s, "cardnotes", "n1"), "updated_at", 0) / 1000) + "|-1|0|0|",
          // A 0x1F inside a field is dropped, so the note keeps two fields.
          "hi||<i>x</i> &amp; y\x1fonetwo|x & y|text|" + std::to_string(updated / 1000) + "|-1|0|0|",
          "ak686||\x1fonly back||text|" +
              std::to_string(json_get_int64(*store_get(f.s, "cardnotes", "ak686"), "updated_at", 0) / 1000) +
              "|-1|0|0|"}));
}

TEST(AnkiExport, RowIds) {
  Fixture f;
  constexpr int64_t kT = 1700000000000;
  f.note("n1", "nt-basic", {{"Front", "1"}}, {{"created_at", kT}});
  f.note("n2", "nt-basic", {{"Front", "2"}}, {{"created_at", kT}});
  // A negative creation time can't serve as an id, so this note gets one from the current clock.
  f.note("n3", "nt-basic", {{"Front", "3"}}, {{"created_at", -5}});
  f.card("c1", "n1", {{"created_at", kT}});
  f.card("c2", "n2", {{"created_at", kT + 1}});
  f.card("c3", "n1", {{"created_at", kT + 9}});
  // A card without "created_at" starts from its note's id.
  f.card("c4", "n2");
  store_get(f.s, "cards", "c4")->erase("created_at");
  f.card("c5", "n3", {{"created_at", kT + 20}});
  const int64_t before = time_now_ms();
  Collection c(f.package({"c1", "c2", "c3", "c4", "c5"}, false));
  const std::vector<std::string> notes = c.rows("SELECT id FROM notes ORDER BY rowid");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], std::to_string(kT));
  EXPECT_EQ(notes[1], std::to_string(kT + 1));
  EXPECT_GE(std::stoll(notes[2]), before);
  // Notes and cards share one set of taken ids, and notes are numbered first. They use kT and kT +
  // 1, so c1 moves from kT to kT + 2, and c2 from kT + 1 to kT + 3. c3 finds kT + 9 free. c4
  // starts from its note's kT + 1 and ends at kT + 4. The due column holds the position in the
  // export, so the condition leaves out c5.
  EXPECT_EQ(
      c.rows("SELECT id, nid FROM cards WHERE due < 5 ORDER BY due"),
      (std::vector<std::string>{
          std::to_string(kT + 2) + "|" + std::to_string(kT), std::to_string(kT + 3) + "|" + std::to_string(kT + 1),
          std::to_string(kT + 9) + "|" + std::to_string(kT), std::to_string(kT + 4) + "|" + std::to_string(kT + 1)}));
}

TEST(AnkiExport, ManyEqualCreationTimesStayFast) {
  Fixture f;
  constexpr int64_t kT = 1700000000000;
  std::vector<std::string> ids;
  for (int i = 0; i < 20000; ++i) {
    const std::string k = std::to_string(i);
    f.note("n" + k, "nt-basic", {{"Front", k}}, {{"created_at", kT}});
    f.card("c" + k, "n" + k, {{"created_at", kT}});
    ids.push_back("c" + k);
  }
  // The clock starts after the records are made. Looking for a free id from kT again for each note
  // would take about 20000 * 20000 / 2, or 200 million, steps for the notes alone, so the export
  // has to find the next free id faster than that.
  const auto start = std::chrono::steady_clock::now();
  const std::string package = f.package(ids, false);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0 * kTimeScale);
  Collection c(package);
  EXPECT_EQ(
      c.one("SELECT min(id) - " + std::to_string(kT) + ", max(id) - " + std::to_string(kT) + ", count(*) FROM notes"),
      "0|19999|20000");
  // The cards carry on where the notes end: 20000 notes take offsets 0 to 19999, and the first
  // card gets 20000.
  EXPECT_EQ(
      c.one("SELECT min(id) - " + std::to_string(kT) + ", max(id) - " + std::to_string(kT) + ", count(*) FROM cards"),
      "20000|39999|20000");
}

TEST(AnkiExport, WithoutHistoryEveryCardIsNew) {
  Fixture f;
  const std::vector<std::string> ids = f.basics(3);
  for (const std::string& id : ids) {
    // Gives the cards a full study state, suspension included, so that anything carried over by
    // mistake would show in the rows below.
    json& card = *store_get(f.s, "cards", id);
    card.update({{"state", 2},
                 {"due", 19500},
                 {"first_day", 19000},
                 {"interval", 30},
                 {"ease", 2.5},
                 {"reps", 4},
                 {"stab", 3.0},
                 {"diff", 5.0},
                 {"last_review", 19990},
                 {"suspended", true}});
  }
  put(f.s, "revlog", "r1", {{"card", "c1"}, {"at", 1}, {"grade", 3}});
  Collection c(f.package({"c3", "c1", "c2"}, false));
  // For a new card, due is its place in the list handed to the export: c3 comes first and gets 1,
  // whatever its id or note.
  EXPECT_EQ(c.rows("SELECT notes.guid, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, cards.flags, "
                   "cards.data FROM cards JOIN notes ON notes.id = nid ORDER BY due"),
            (std::vector<std::string>{"n3|0|0|1|0|0|0|0|0|0|0|0|", "n1|0|0|2|0|0|0|0|0|0|0|0|",
                                      "n2|0|0|3|0|0|0|0|0|0|0|0|"}));
  // The entry for c1 stays out, although c1 itself is exported.
  EXPECT_EQ(c.one("SELECT count(*) FROM revlog"), "0");
  // The smallest day the studied cards were first seen, less one.
  EXPECT_EQ(c.one("SELECT crt FROM col"), "1641513600");
  // Day 1 or earlier: the collection starts on day 0.
  store_get(f.s, "cards", "c2")->update({{"due", 1}});
  // c2 is now due on day 1, earlier than its first_day of 19000, and the earlier day counts: 1 - 1
  // = 0.
  EXPECT_EQ(Collection(f.package({"c1", "c2"}, false)).one("SELECT crt FROM col"), "0");
}

TEST(AnkiExport, CardStatesWithHistory) {
  Fixture f;
  f.basics(9);
  const json review = {{"state", 2},   {"due", 20005}, {"first_day", 19000}, {"interval", 12},
                       {"ease", 2.65}, {"reps", 7},    {"lapses", 1}};
  const json learning = {{"state", 1},    {"first_day", 19990}, {"due_at", int64_t{1700000005999}},
                         {"interval", 0}, {"ease", 2.5},        {"reps", 1}};
  // Merges keys over what the card already has, so several calls for one card add up and the last
  // value wins.
  auto set = [&](int i, const json& keys) {
    json& card = *store_get(f.s, "cards", "c" + std::to_string(i));
    card.update(keys);
  };
  set(1, review);
  set(2, review);
  set(2, {{"suspended", true}, {"buried", kToday}});
  set(3, {{"buried", kToday}});  // new
  set(4, learning);
  set(5, learning);
  store_get(f.s, "cards", "c5")->erase("due_at");
  set(6, learning);
  set(6, {{"state", 3}, {"due_at", 1000}});
  set(7, review);
  set(7, {{"buried", kToday - 1}});
  set(8, {{"state", 0}, {"buried", kToday + 3}});
  set(9, {{"state", 2}, {"due", 19000}, {"first_day", 19000}});  // no ease: 2.5
  // Read on both sides of the export, because a learning card that is due "now" gets some second
  // in between.
  const int64_t before = time_now_ms() / 1000;
  Collection c(f.package({"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}, true));
  const int64_t after = time_now_ms() / 1000;
  EXPECT_EQ(c.one("SELECT crt FROM col"), "1641513600");  // day 18999

  const std::vector<std::string> rows =
      c.rows("SELECT type, queue, due, ivl, factor, reps, lapses, left FROM cards ORDER BY rowid");
  ASSERT_EQ(rows.size(), 9u);
  // Numbers are rows, so 0 is card c1. Review days count from the collection's start: 20005 -
  // 18999 = 1006. Ease is multiplied by 1000, so 2.65 gives 2650. Suspension (-1) wins over
  // burying (-3) in c2. Burying counts for today and later days, so c7, buried until yesterday, is
  // back in its normal queue. The due time of c4 is cut from milliseconds to whole seconds. New
  // cards keep their list position, as c3 and c8 show.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "2|2|1006|12|2650|7|1|0"}, {1, "2|-1|1006|12|2650|7|1|0"},
      {2, "0|-3|3|0|0|0|0|0"},       {3, "1|1|1700000005|0|2500|1|0|1001"},
      {6, "2|2|1006|12|2650|7|1|0"}, {7, "0|-3|8|0|0|0|0|0"},
      {8, "2|2|1|0|2500|0|0|0"},
  };
  for (const auto& [row, text] : expected) EXPECT_EQ(rows[row], text) << "card " << row + 1;
  // Learning and relearning cards without a usable "due_at" are due now.
  for (const int row : {4, 5}) {
    int type = 0, queue = 0, left = 0;
    long long due = 0;
    // The starred conversions skip interval, factor, reps and lapses, so four values are stored.
    ASSERT_EQ(std::sscanf(rows[row].c_str(), "%d|%d|%lld|%*d|%*d|%*d|%*d|%d", &type, &queue, &due, &left), 4);
    // Row 4 is c5, which has no due time; row 5 is c6, in relearning, whose due time lies far in
    // the past.
    EXPECT_EQ(type, row == 4 ? 1 : 3);
    EXPECT_EQ(queue, 1);
    EXPECT_GE(due, before);
    EXPECT_LE(due, after);
    EXPECT_EQ(left, 1001);
  }
  // The position after the nine exported cards, for the next new card.
  EXPECT_EQ(c.one("SELECT json_extract(conf, '$.nextPos') FROM col"), "10");
}

TEST(AnkiExport, CardData) {
  Fixture f;
  // The retention isn't on the card: it comes from the preset of the card's deck and appears as
  // "dr" below.
  put(f.s, "presets", "p-slow", {{"name", "Slow"}, {"desired_retention", 0.85}});
  (*store_get(f.s, "decks", "d-main"))["preset_id"] = "p-slow";
  f.basics(5);
  const json review = {{"state", 2}, {"due", 20001}, {"first_day", 19000}};
  auto set = [&](int i, const json& keys) {
    json& card = *store_get(f.s, "cards", "c" + std::to_string(i));
    // The review state goes on first, so the keys of a single case can override it.
    card.update(review);
    card.update(keys);
  };
  set(1, {{"stab", 12.25}, {"diff", 5.5}, {"last_review", kToday - 3}});
  set(2, {{"stab", 12.25}, {"diff", "not a number"}});
  set(3, {{"last_review", 0}});
  set(4, json::object());
  (*store_get(f.s, "cards", "c5")).update({{"stab", 1.0}, {"diff", 2.0}, {"last_review", kToday}});  // new
  // The real day, not kToday, because turning a day number into a time needs the start of a known
  // day on this machine.
  const SchedClock clock = sched_clock_now();
  Collection c(f.package({"c1", "c2", "c3", "c4", "c5"}, true));
  // Moves from the start of today by whole days of 86400000 ms to the day of the last review, then
  // cuts to seconds.
  const int64_t lrt = (clock.today_start_ms + (kToday - 3 - clock.today) * int64_t{86400000}) / 1000;
  const int64_t lrt0 = (clock.today_start_ms - clock.today * int64_t{86400000}) / 1000;
  // The parts are written as they are available. With a stability but an unreadable difficulty,
  // "d" falls back to 0.0. Day 0 is a valid last review, so c3 gets "lrt" even without memory
  // values. c4 has neither and stays empty, and so does c5, which has values but is still new.
  EXPECT_EQ(c.rows("SELECT data FROM cards ORDER BY rowid"),
            (std::vector<std::string>{R"({"d":5.5,"dr":0.85,"lrt":)" + std::to_string(lrt) + R"(,"s":12.25})",
                                      R"({"d":0.0,"dr":0.85,"s":12.25})", R"({"lrt":)" + std::to_string(lrt0) + "}", "",
                                      ""}));
}

TEST(AnkiExport, ReviewLog) {
  Fixture f;
  f.basics(3);
  store_get(f.s, "cards", "c1")->update({{"state", 2}, {"due", kToday}, {"first_day", 19000}, {"ease", 2.65}});
  constexpr int64_t kA = 1720000000000;
  struct Entry {
    const char* id;
    const char* card;
    int64_t at;
    json keys;
  };
  // Grades and kinds outside the usual range are pulled back: grade 7 is written as 4, grade 0 as
  // 1, and kind 9 as 4. An entry of kind 4 gets ease 0 whatever its grade, as r1 shows.
  const Entry entries[] = {
      {"r1", "c1", kA + 50, {{"kind", 4}, {"grade", 3}, {"ivl", 5}}},
      {"r2", "c1", kA, {{"kind", 1}, {"grade", 7}, {"ivl", 3}, {"lastivl", 1}, {"dur", 4200}}},
      {"r3", "c2", kA, {{"grade", 0}, {"kind", 9}}},
      {"r4", "c3", kA, {{"grade", 2}}},  // not exported
      {"r5", "c2", kA + 1, {{"grade", 1}, {"kind", 0}}},
      {"r6", "c1", kA - 7, {{"grade", 2}, {"kind", 2}}},
  };
  for (const Entry& e : entries) {
    json record = e.keys;
    record["card"] = e.card;
    record["at"] = e.at;
    put(f.s, "revlog", e.id, record);
  }
  // A removed entry must stay out, although its card is exported.
  put(f.s, "revlog", "r7", {{"card", "c1"}, {"at", kA + 60}, {"grade", 3}});
  store_remove(f.s, "revlog", "r7");
  Collection c(f.package({"c1", "c2"}, true));
  // Card ids are handed out during the export, so they are looked up through the note's guid,
  // which is the test's own id.
  const std::string c1 = c.one("SELECT id FROM cards WHERE nid = (SELECT id FROM notes WHERE guid = 'n1')");
  const std::string c2 = c.one("SELECT id FROM cards WHERE nid = (SELECT id FROM notes WHERE guid = 'n2')");
  const std::vector<std::string> rows = c.rows("SELECT id - " + std::to_string(kA) +
                                               ", cid, usn, ease, ivl, lastIvl, factor, time, type "
                                               "FROM revlog ORDER BY id");
  // Equal times go in in any order; r2 and r3 share the first two ids.
  ASSERT_EQ(rows.size(), 5u);
  // The factor comes from the card's present ease, not from the log entry: 2650 for c1, and 2500
  // for c2, which has none.
  EXPECT_EQ(rows[0], "-7|" + c1 + "|-1|2|0|0|2650|0|2");
  const std::string r2 = "|" + c1 + "|-1|4|3|1|2650|4200|1";
  const std::string r3 = "|" + c2 + "|-1|1|0|0|2500|0|4";
  // r2 and r3 both ask for kA. Whichever goes in first keeps it and the other moves to kA + 1, so
  // both outcomes are accepted.
  EXPECT_TRUE((rows[1] == "0" + r2 && rows[2] == "1" + r3) || (rows[1] == "0" + r3 && rows[2] == "1" + r2))
      << rows[1] << "\n"
      << rows[2];
  EXPECT_EQ(rows[3], "2|" + c2 + "|-1|1|0|0|2500|0|0");  // kA + 1 was taken
  EXPECT_EQ(rows[4], "50|" + c1 + "|-1|0|5|0|2650|0|4");
}

TEST(AnkiExport, ReportsProgress) {
  Fixture f;
  const std::vector<std::string> ids = f.basics(700);
  // Together with 700 notes and 700 cards these entries make up the 1700 rows, so all three tables
  // feed the progress.
  for (int i = 0; i < 300; ++i) put(f.s, "revlog", "r" + std::to_string(i), {{"card", "c1"}, {"at", i}});
  std::vector<float> seen;
  std::string error;
  const std::string package =
      anki_export_package(f.s, ids, true, kToday, error, [&](float share) { seen.push_back(share); });
  ASSERT_FALSE(package.empty());
  ASSERT_GE(seen.size(), 5u);  // 1700 rows, every 256, then the end
  EXPECT_EQ(seen.front(), 0.0f);
  EXPECT_EQ(seen.back(), 1.0f);
  // The shares must not go back when the export moves on from one table to the next.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// The written file opens in the sqlite3 shell and in python3's sqlite3
// module, which check it their own way.
TEST(AnkiExport, OpensInOtherSqliteReaders) {
  Fixture f;
  f.basics(2);
  std::string bytes;
  ASSERT_TRUE(zip_read_entry(f.package({"c1", "c2"}, true), "collection.anki2", bytes));
  TempDir dir;
  const std::string path = dir.file("collection.anki2");
  // Written to disk because the other readers open a database by its path.
  write_file_raw(path, bytes);
  // Returns what the command printed, or an empty text when it couldn't be started. The checks
  // send stderr along, so a reader's error message shows up in the failed comparison.
  auto run = [](const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
  };
  const bool shell = access("/usr/bin/sqlite3", X_OK) == 0;
  const bool python = run("command -v python3 >/dev/null 2>&1 && echo yes") == "yes\n";
  if (shell) {
    EXPECT_EQ(run("/usr/bin/sqlite3 -readonly '" + path +
                  "' 'PRAGMA integrity_check;' 'SELECT ver FROM col;' "
                  "\"SELECT instr(models, '\\\"1700000000101\\\":') > 0 FROM col;\" 2>&1"),
              "ok\n11\n1\n");
  }
  if (python) {
    EXPECT_EQ(run("python3 -c 'import json, sqlite3, sys\n"
                  "c = sqlite3.connect(sys.argv[1])\n"
                  "print(c.execute(\"PRAGMA integrity_check\").fetchone()[0])\n"
                  "print(c.execute(\"SELECT ver FROM col\").fetchone()[0])\n"
                  "print(\"1700000000101\" in json.loads(c.execute(\"SELECT models FROM col\").fetchone()[0]))' '" +
                  path + "' 2>&1"),
              "ok\n11\nTrue\n");
  }
  // Comes last, so that a reader that is installed has been checked before the test is marked as
  // skipped for the other.
  if (!shell || !python) GTEST_SKIP() << "sqlite3 or python3 is missing";
}

}  // namespace
