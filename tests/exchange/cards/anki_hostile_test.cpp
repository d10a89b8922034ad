// Anki packages made to hurt the reader: a zip bomb, lying headers, views and
// virtual tables in place of tables, endless statements, broken protocol
// buffers and legacy JSON of the wrong shape. None may crash, hang or take
// memory past the caps.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "exchange/cards/anki.h"
#include "exchange/cards/anki_fixture.h"
#include "exchange/cards/anki_parts.h"

namespace {

// Feeds the package reader input that is malformed or built to run without end, and checks that it
// comes back with a plain result within bounds of time and memory. The package tests build a
// database from SQL, zip it, import it into a fresh Store and compare the result's counters and
// error text. Two helpers make what the fixture can't: one swaps a table of the schema for other
// SQL, the other writes zip headers by hand around a deflate stream. Other checks skip the package
// and call the query, protocol-buffer and JSON parts directly.
constexpr int32_t kToday = 20500;

// with_table_replaced cuts this text at semicolons, so each statement must end in one and no
// literal may contain one.
const std::string kOneNote =
    "INSERT INTO notes VALUES (1, 'g1', 1001, 0, '', 'q' || char(31) || 'a', '');"
    "INSERT INTO cards VALUES (11, 1, 1, 0, 2, 2, 10, 3, 2500, 1, 0, 0, 0, 0, '');"
    "INSERT INTO revlog VALUES (1600000000000, 11, 3, 3, 1, 2500, 1000, 1);";

// A collection like the legacy one with the named table replaced by `sql`.
std::string with_table_replaced(const std::string& table, const std::string& sql, bool newer = false) {
  std::string schema = std::string(kAnkiLegacySchema) + (newer ? kAnkiNewerSchema : "");
  // The trailing " (" makes the search match a whole table name, not the start of a longer one.
  const std::string head = "CREATE TABLE " + table + " (";
  const size_t at = schema.find(head);
  // Erases up to and including the first ");" after the head, hence the + 2. The inner bracket of
  // a PRIMARY KEY clause is followed by ")" and so doesn't end the cut early. The table must be in
  // the schema, because erase throws when at is npos.
  schema.erase(at, schema.find(");", at) + 2 - at);
  std::string rows = kOneNote;
  // A view takes no INSERT, and one failing statement makes anki_db_bytes return an empty string,
  // so col gets its row just when it is still a table.
  if (table != "col") {
    rows += std::string("INSERT INTO col VALUES (1, ") + std::to_string(19000LL * 86400) + ", 0, '" +
            kAnkiLegacyModels + "', '" + kAnkiLegacyDecks + "');";
  }
  if (newer) {
    rows += "INSERT INTO notetypes VALUES (1001, 'Basic', X'');"
            "INSERT INTO fields VALUES (1001, 0, 'Front'), (1001, 1, 'Back');";
    if (table != "templates") rows += "INSERT INTO templates VALUES (1001, 0, 'Card 1', X'0A097B7B46726F6E747D7D');";
  }
  if (table == "notes" || table == "cards" || table == "revlog") {
    // Keep only the rows the replacement can't take.
    std::string kept;
    for (size_t from = 0; from < rows.size();) {
      // A last statement without its semicolon would give npos + 1, which is 0, and the loop would
      // start again from the front.
      const size_t end = rows.find(';', from) + 1;
      const std::string statement = rows.substr(from, end - from);
      if (statement.find("INTO " + table + " ") == std::string::npos) kept += statement;
      from = end;
    }
    rows = kept;
  }
  return anki_db_bytes(schema + sql + rows);
}

// The recursion has no stop condition, so a SELECT over r that needs its last row never finishes.
// The text is a prefix and needs a SELECT after it.
const char* const kEndless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) ";

// This is the highest resident size so far, in KiB on Linux, and it never falls. A difference of
// two readings therefore shows growth beyond the earlier peak, not current use.
long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Zip fields are little-endian, so the low byte goes first: put32 of 0x04034b50 writes 50 4B 03
// 04, the "PK" mark of a local header.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A one-entry zip of deflated data, its headers written by hand.
std::string zip_of_deflated(const std::string& name, const std::string& deflated, uint32_t crc,
                            uint32_t declared_size) {
  // Local and central headers share the run from the needed version to the extra length. The
  // central one adds the creating version in front, and the comment length, disk, attributes and
  // local offset behind.
  auto header = [&](bool central) {
    std::string h;
    put32(h, central ? 0x02014b50 : 0x04034b50);
    if (central) put16(h, 20);
    put16(h, 20);
    put16(h, 0);
    put16(h, 8);
    put16(h, 0);
    put16(h, 0x21);
    put32(h, crc);
    put32(h, static_cast<uint32_t>(deflated.size()));
    put32(h, declared_size);
    put16(h, static_cast<uint32_t>(name.size()));
    put16(h, 0);
    if (central) {
      put16(h, 0);
      put16(h, 0);
      put16(h, 0);
      put32(h, 0);
      put32(h, 0);  // local header at 0
    }
    return h + name;
  };
  std::string zip = header(false) + deflated;
  const auto central_at = static_cast<uint32_t>(zip.size());
  const std::string central = header(true);
  zip += central;
  // The end record counts one entry and points back at the central directory, whose offset was
  // taken before it was appended.
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, static_cast<uint32_t>(central.size()));
  put32(zip, central_at);
  put16(zip, 0);
  return zip;
}

// Raw deflate of one MiB of zero bytes ending in a full flush: the same
// bytes again continue the stream with another MiB.
std::string deflated_zero_mib() {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and trailer, which is the form a
  // zip entry holds.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, zeros.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // A full flush ends on a byte boundary and drops the history, so a copy of these bytes refers to
  // nothing before it. No final block is written, so the caller has to add one.
  deflate(&z, Z_FULL_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

TEST(AnkiHostile, ZipBombFailsAtTheCapWithoutHoldingIt) {
  const std::string piece = deflated_zero_mib();
  // An empty block with the final bit set; without it the joined pieces would be an unfinished
  // stream.
  const std::string last_block("\x03\x00", 2);
  std::string check;
  // Tries the joining on three pieces first, so a failure further down can't be blamed on a badly
  // built stream.
  ASSERT_TRUE(zlib_inflate(piece + piece + piece + last_block, check, 8 << 20));
  ASSERT_EQ(check, std::string(3 << 20, '\0'));

  // 1025 << 20 is 1,074,790,400, one MiB more than 1 GiB and still within 32 bits.
  const uint32_t mib = 1025;  // past 1 GiB
  std::string stream;
  stream.reserve(piece.size() * mib + 2);
  for (uint32_t i = 0; i < mib; ++i) stream += piece;
  stream += last_block;
  const std::string zeros(1 << 20, '\0');
  const uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  uLong crc = piece_crc;
  // Combines checksums by length instead of hashing over 1 GiB of zeros. The loop starts at 1
  // because crc already covers the first piece. With checksum and size both right, the size is
  // what is left to refuse.
  for (uint32_t i = 1; i < mib; ++i) crc = crc32_combine(crc, piece_crc, 1 << 20);

  for (const uint32_t declared : {mib << 20}) {
    const std::string bomb = zip_of_deflated("collection.anki2", stream, static_cast<uint32_t>(crc), declared);
    ASSERT_EQ(zip_list_names(bomb), std::vector<std::string>{"collection.anki2"});
    const long before = peak_rss_kb();
    Store s;
    const DeckImportResult r = anki_import_package(s, bomb, {}, kToday);
    // An entry too large to unpack is reported like a missing one.
    EXPECT_EQ(r.error, "The package has no Anki collection in it.") << declared;
    // The limit is 256 MiB. The stream and the zip exist before the first reading, so they don't
    // count as growth.
    EXPECT_LT(peak_rss_kb() - before, 256 * 1024) << declared;
  }
}

TEST(AnkiHostile, HeadersThatLieAboutTheSize) {
  const std::string collection = anki_legacy_collection(kOneNote);
  const std::string honest = anki_package(collection);
  // The sizes of the local header (at 18 and 22) and of the central one.
  const size_t central = honest.rfind(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  // One size is far too small, the other just under 4 GiB. 0xFFFFFFFF is avoided because zip
  // reserves it to mean that the size is in a zip64 field.
  for (const uint32_t size : {uint32_t{10}, uint32_t{0xFFFFFFF0}}) {
    std::string lying = honest;
    // These two places hold the uncompressed size, so both headers tell the same lie while the
    // compressed sizes stay true.
    for (const size_t at : {size_t{22}, central + 24}) {
      std::string v;
      put32(v, size);
      lying.replace(at, 4, v);
    }
    Store s;
    const DeckImportResult r = anki_import_package(s, lying, {}, kToday);
    // Read in full or not at all, never by the header's word.
    if (r.error.empty()) {
      EXPECT_EQ(r.notes_added, 1) << size;
    } else {
      EXPECT_EQ(r.error, "The package has no Anki collection in it.") << size;
    }
  }
}

TEST(AnkiHostile, ViewsAndVirtualTablesGiveNoRows) {
  const std::string endless_revlog = std::string("CREATE VIEW revlog AS ") + kEndless +
                                     "SELECT x AS id, 11 AS cid, 3 AS ease, 1 AS ivl, 0 AS lastIvl, 0 AS factor,"
                                     " 0 AS time, 1 AS type FROM r;";
  const std::string endless_col = std::string("CREATE VIEW col AS ") + kEndless +
                                  "SELECT x AS crt, '' AS models, '' AS decks FROM r;";
  const std::string endless_templates = std::string("CREATE VIEW templates AS ") + kEndless +
                                        "SELECT 1001 AS ntid, x AS ord, 'T' AS name, X'' AS config FROM r;";
  // Losing revlog costs just the history. Without col or templates the note has no usable type and
  // is skipped, while notes that isn't a real table fails the whole import.
  struct Case {
    const char* name;
    std::string collection;
    std::string error;
    int added, skipped;
    int64_t revlog;
  } cases[] = {
      {"revlog view", with_table_replaced("revlog", endless_revlog), "", 1, 0, 0},
      {"col view", with_table_replaced("col", endless_col), "", 0, 1, 0},
      {"templates view", with_table_replaced("templates", endless_templates, true), "", 0, 1, 0},
      {"notes view",
       with_table_replaced("notes", std::string("CREATE VIEW notes AS ") + kEndless +
                                        "SELECT x AS id, 'g' AS guid, 1001 AS mid, '' AS tags, 'q' AS flds FROM r;"),
       "The package's collection couldn't be read.", 0, 0, 0},
      {"notes virtual",
       with_table_replaced("notes", "CREATE VIRTUAL TABLE notes USING fts4(id, guid, mid, tags, flds);"),
       "The package's collection couldn't be read.", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // An empty string means the fixture's own SQL failed, for instance on an SQLite built without
    // fts4.
    ASSERT_FALSE(c.collection.empty()) << c.name;
    Store s;
    AnkiImportOptions o;
    // The budget equals the time limit checked below, so a view that was run until its budget
    // ended would fail the test. The views must not be run at all.
    o.statement_budget_ms = 2000;
    const auto start = std::chrono::steady_clock::now();
    const DeckImportResult r = anki_import_package(s, anki_package(c.collection), o, kToday);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.notes_added, c.added) << c.name;
    EXPECT_EQ(r.entries_skipped, c.skipped) << c.name;
    EXPECT_EQ(store_count(s, "revlog"), c.revlog) << c.name;
  }
}

TEST(AnkiHostile, EndlessStatementEndsAtTheBudget) {
  const AnkiDb db = anki_open_collection(anki_legacy_collection(kOneNote), 300);
  ASSERT_TRUE(db);
  const auto start = std::chrono::steady_clock::now();
  int rows = 0;
  // count(*) gives its row after the last input row, so a statement stopped by the budget never
  // reaches the callback.
  anki_query(db.get(), (std::string(kEndless) + "SELECT count(*) FROM r").c_str(), [&](sqlite3_stmt*) { ++rows; });
  EXPECT_EQ(rows, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The next statement gets a budget of its own.
  anki_query(db.get(), "SELECT count(*) FROM notes", [&](sqlite3_stmt* row) { rows += anki_column_int(row, 0); });
  EXPECT_EQ(rows, 1);
}

// Puts the ends of the 64-bit range into due days, intervals, ordinals, log ids and the creation
// time, where adding or multiplying without a check would overflow.
TEST(AnkiHostile, NumbersAtTheEdges) {
  const std::string rows =
      "INSERT INTO notes VALUES (1, char(0) || char(255), 1001, 0, '', 'q' || char(31) || 'a', '');"
      "INSERT INTO notes VALUES (2, 'g2', 1002, 0, '', '{{c1::x}}', '');"
      "INSERT INTO cards VALUES (11, 1, 9223372036854775807, 0, 2, -1, 9223372036854775807,"
      " -9223372036854775808, 9223372036854775807, 9223372036854775807, -9223372036854775808, 0, 0, 0,"
      " '{\"s\":1e308,\"d\":-1e308,\"lrt\":1e300}');"
      "INSERT INTO cards VALUES (12, 2, -9223372036854775808, 9223372036854775807, 1, 2,"
      " 9223372036854775807, 1, 1, 1, 1, 0, -9223372036854775808, 5, '[[[[');"
      "INSERT INTO cards VALUES (13, 2, 1, 0, 3, 1, -9223372036854775808, 0, 0, 0, 0, 0, 0, 0, '');"
      "INSERT INTO revlog VALUES (-9223372036854775808, 11, 9223372036854775807, -9223372036854775808,"
      " 9223372036854775807, 0, -9223372036854775808, 9223372036854775807);"
      "INSERT INTO revlog VALUES (9223372036854775807, 13, -5, 1, 1, 0, 9223372036854775807, -1);";
  Store s;
  const DeckImportResult r =
      anki_import_package(s, anki_package(anki_legacy_collection(rows, -9223372036854775807LL)), {}, kToday);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.notes_added, 2);
  // char(255) is stored as the two UTF-8 bytes C3 BF, so the guid is 00 C3 BF. The id shows that
  // the leading zero byte didn't cut the text short.
  EXPECT_TRUE(store_get(s, "cardnotes", "ak00c3bf"));
  EXPECT_EQ(store_count(s, "revlog"), 2);
}

TEST(AnkiHostile, ProtocolBuffersStopAtTheirFault) {
  // A key byte is the field number << 3 with the wire type in the low bits: 0x08 is field 1 as a
  // varint, 0x12 field 2 as bytes. What was read before a fault is kept, so "length past its end"
  // still gives kind 1 but no text.
  struct Case {
    const char* name;
    std::string bytes;
    bool has_kind;
    uint64_t kind;
    std::string text;  // field 2
  } cases[] = {
      {"kind", std::string("\x08\x01", 2), true, 1, ""},
      {"last wins", std::string("\x08\x01\x08\x02", 4), true, 2, ""},
      {"fixed64 first", std::string("\x09") + std::string(8, '\xff') + std::string("\x08\x01", 2), true, 1, ""},
      {"fixed32 first", std::string("\x0d") + std::string(4, '\x7f') + std::string("\x08\x01", 2), true, 1, ""},
      {"group stops", std::string("\x0b\x08\x01", 3), false, 0, ""},
      {"length past its end", std::string("\x08\x01\x12\x05" "ab", 6), true, 1, ""},
      {"huge length", std::string("\x12\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11), false, 0, ""},
      {"varint past 10 bytes", std::string("\x08") + std::string(11, '\xff'), false, 0, ""},
      {"cut varint", std::string("\x08\x80", 2), false, 0, ""},
      {"cut fixed64", std::string("\x08\x01\x09\x01\x02", 5), true, 1, ""},
      {"text", std::string("\x12\x03" "abc\x08\x07", 7), true, 7, "abc"},
      {"empty", std::string(), false, 0, ""},
  };
  for (const Case& c : cases) {
    const ProtoFields p = proto_fields_parse(c.bytes);
    const auto kind = p.varints.find(1);
    EXPECT_EQ(kind != p.varints.end(), c.has_kind) << c.name;
    if (c.has_kind && kind != p.varints.end()) {
      EXPECT_EQ(kind->second, c.kind) << c.name;
    }
    const auto text = p.bytes.find(2);
    // A missing field 2 and an empty one compare alike here.
    EXPECT_EQ(text == p.bytes.end() ? std::string() : text->second, c.text) << c.name;
  }
}

TEST(AnkiHostile, LegacyJsonOfTheWrongShape) {
  EXPECT_TRUE(anki_legacy_models(json::array({1, 2})).empty());
  EXPECT_TRUE(anki_legacy_models(json_parse_safe("not json")).empty());
  EXPECT_TRUE(anki_legacy_deck_names(json("decks")).empty());

  // Key "5" gives a model with nothing in it, " 7tail" is read as 7, and "x" and the key too large
  // for 64 bits are dropped, which leaves two models.
  const json models = json_parse_safe(
      R"({"5": 3, "x": {}, "99999999999999999999": {}, " 7tail": {"name": 4, "type": "1",)"
      R"( "flds": {"a": 1}, "tmpls": [3, {"qfmt": ["q"], "ord": 1e30}]}})");
  const AnkiModels read = anki_legacy_models(models);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read.at(5).fields.empty());
  EXPECT_TRUE(read.at(5).templates.empty());
  EXPECT_EQ(read.at(7).name, "Anki note type");
  EXPECT_FALSE(read.at(7).cloze);
  EXPECT_TRUE(read.at(7).fields.empty());
  ASSERT_EQ(read.at(7).templates.size(), 2u);
  EXPECT_EQ(read.at(7).templates[0].name, "Card");

  // An entry with a numeric key is kept even when its value is useless, and gets the fallback
  // name; the key "y" is dropped.
  const AnkiDeckNames decks = anki_legacy_deck_names(json_parse_safe(R"({"3": [], "4": {"name": 1}, "y": {}})"));
  EXPECT_EQ(decks, (AnkiDeckNames{{3, "Imported"}, {4, "Imported"}}));

  // Whole packages with such "models" skip their notes and go on.
  for (const char* bad : {"[1,2]", "{\"1001\": \"Basic\"}", "{\"1001\": {\"flds\": 1, \"tmpls\": 2}}"}) {
    // The text is put between single quotes in the SQL, so none of these samples may contain one.
    const std::string db = anki_db_bytes(std::string(kAnkiLegacySchema) + "INSERT INTO col VALUES (1, 0, 0, '" +
                                         bad + "', '[]');" + kOneNote);
    Store s;
    const DeckImportResult r = anki_import_package(s, anki_package(db), {}, kToday);
    EXPECT_EQ(r.error, "") << bad;
    EXPECT_EQ(r.entries_skipped, 1) << bad;
    EXPECT_EQ(r.notes_added, 0) << bad;
  }
}
