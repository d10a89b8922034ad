// The .apkg writer: chosen cards, their notes, note types and decks as a
// collection database of schema 11 in a zip, built in memory.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/presets.h"
#include "cards/sched/records.h"
#include "core/archive.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/anki_parts.h"

namespace {

// The INSERT statements below name no columns, so their values depend on the column order here.
// `sfld` is declared integer although text is bound to it: SQLite then stores "12" as a number and
// "cat" as text, so numeric sort fields order by value.
constexpr const char* kSchema =
    "CREATE TABLE col (id integer primary key, crt integer not null, mod integer not null, scm integer not null, "
    "ver integer not null, dty integer not null, usn integer not null, ls integer not null, conf text not null, "
    "models text not null, decks text not null, dconf text not null, tags text not null);"
    "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null, mod integer not null, "
    "usn integer not null, tags text not null, flds text not null, sfld integer not null, csum integer not null, "
    "flags integer not null, data text not null);"
    "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null, ord integer not null, "
    "mod integer not null, usn integer not null, type integer not null, queue integer not null, due integer not null, "
    "ivl integer not null, factor integer not null, reps integer not null, lapses integer not null, "
    "left integer not null, odue integer not null, odid integer not null, flags integer not null, "
    "data text not null);"
    "CREATE TABLE revlog (id integer primary key, cid integer not null, usn integer not null, ease integer not null, "
    "ivl integer not null, lastIvl integer not null, factor integer not null, time integer not null, "
    "type integer not null);"
    "CREATE TABLE graves (usn integer not null, oid integer not null, type integer not null);"
    "CREATE INDEX ix_notes_usn ON notes (usn);"
    "CREATE INDEX ix_cards_usn ON cards (usn);"
    "CREATE INDEX ix_revlog_usn ON revlog (usn);"
    "CREATE INDEX ix_cards_nid ON cards (nid);"
    "CREATE INDEX ix_cards_sched ON cards (did, queue, due);"
    "CREATE INDEX ix_revlog_cid ON revlog (cid);"
    "CREATE INDEX ix_notes_csum ON notes (csum);";

constexpr const char* kCss =
    ".card {\n  font-family: arial;\n  font-size: 20px;\n  text-align: center;\n  color: black;\n"
    "  background-color: white;\n}\n";
// Appended to kCss for cloze types only.
constexpr const char* kClozeCss = ".cloze {\n  font-weight: bold;\n  color: blue;\n}\n";
constexpr const char* kLatexPre =
    "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage[utf8]{inputenc}\n"
    "\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n\\begin{document}\n";
constexpr const char* kLatexPost = "\\end{document}";

// The one options group every deck uses.
constexpr const char* kDeckOptions = R"({"1": {
  "autoplay": true, "id": 1, "maxTaken": 60, "mod": 0, "name": "Default", "replayq": true, "timer": 0,
  "usn": 0, "dyn": false,
  "lapse": {"delays": [10], "leechAction": 1, "leechFails": 8, "minInt": 1, "mult": 0},
  "new": {"bury": true, "delays": [1, 10], "initialFactor": 2500, "ints": [1, 4, 0], "order": 1, "perDay": 20,
          "separate": true},
  "rev": {"bury": true, "ease4": 1.3, "fuzz": 0.05, "ivlFct": 1, "maxIvl": 36500, "minSpace": 1, "perDay": 200,
          "hardFactor": 1.2}}})";

// A built-in type gets this id plus its place in notetype_builtins(), so the third one gets
// 1700000000103. Reordering that list would change the ids that later packages carry.
constexpr int64_t kFirstBuiltinMid = 1700000000101;

struct DbClose {
  // sqlite3_close refuses to close while a statement is still open, so each RowWriter has to be
  // finalized before its Db goes away.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

// One prepared statement, reset and bound again for every row; a statement
// that didn't prepare writes nothing.
struct RowWriter {
  sqlite3_stmt* st = nullptr;
  RowWriter(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) st = nullptr;
  }
  ~RowWriter() { sqlite3_finalize(st); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Has to come before the binds of each further row, since SQLite rejects a bind on a statement
  // that was stepped and not reset. A reset keeps the old bindings, so a row must bind every
  // column again.
  void start() {
    if (st) sqlite3_reset(st);
  }
  void bind(int column, int64_t value) {
    if (st) sqlite3_bind_int64(st, column, value);
  }
  // SQLITE_TRANSIENT makes SQLite copy the text at once, which lets callers pass temporaries such
  // as the result of tags_text.
  void bind(int column, std::string_view text) {
    // An empty view may have no data pointer, which would bind NULL.
    if (st)
      sqlite3_bind_text64(st, column, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  int step() { return st ? sqlite3_step(st) : SQLITE_MISUSE; }
};

// Row ids handed out once each: a taken candidate moves on to the next free
// id above it. Each taken id points at an id worth trying next, and every id
// between the two is taken, so a long run of equal candidates stays cheap.
struct IdSet {
  // Holds taken ids only: an id without an entry is free.
  std::unordered_map<int64_t, int64_t> next;

  // Adds in unsigned arithmetic, because a signed overflow at the largest id would be undefined
  // behaviour.
  static int64_t after(int64_t id) { return static_cast<int64_t>(static_cast<uint64_t>(id) + 1); }

  // Follows the hops to the first free id, then points every id on the way straight at it. Taking
  // 5 three times gives 5, 6 and 7; after that 5 and 6 both point at 7, and a fourth take goes
  // from 5 to 7 to 8 and returns 8.
  int64_t take(int64_t candidate) {
    int64_t id = candidate;
    for (auto it = next.find(id); it != next.end(); it = next.find(id)) id = it->second;
    for (int64_t at = candidate; at != id;) {
      int64_t& hop = next[at];
      at = hop;
      hop = id;
    }
    next[id] = after(id);
    return id;
  }
};

// Turns an ease of 2.5 into 2500. A value that isn't finite after scaling becomes 0, and the clamp
// keeps llround within the range of its result.
int64_t times_1000(double value) {
  const double scaled = value * 1000.0;
  if (!std::isfinite(scaled)) return 0;
  return std::llround(std::clamp(scaled, -1e15, 1e15));
}

std::string decimal(int64_t id) { return std::to_string(id); }

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Valid only for characters that is_lower_hex accepts: 'b' gives 11.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The note type as an entry of the collection's `models` object. Fields and templates get their
// position as `ord`, and fields_text writes a note's texts in that same field order.
json model_json(const NoteType& type, int64_t mid, int64_t mod_s) {
  json tmpls = json::array();
  json req = json::array();
  for (size_t i = 0; i < type.templates.size(); ++i) {
    const CardTemplate& t = type.templates[i];
    tmpls.push_back({{"name", t.name},
                     {"ord", static_cast<int64_t>(i)},
                     {"qfmt", anki_export_template(t.front)},
                     {"afmt", anki_export_template(t.back)},
                     {"bqfmt", ""},
                     {"bafmt", ""},
                     {"did", nullptr},
                     {"bfont", ""},
                     {"bsize", 0}});
    // `req` says which fields make a card of a template; cloze types leave it empty, as their
    // cards come from the gaps in the text.
    if (type.cloze) continue;
    json used = json::array();
    for (size_t f = 0; f < type.fields.size(); ++f) {
      // Matching the name with only its closing braces also finds forms with a prefix, such as
      // {{#Front}} or {{type:Front}}.
      if (t.front.find(type.fields[f] + "}}") != std::string::npos) used.push_back(static_cast<int64_t>(f));
    }
    const bool any = !used.empty();
    // A front of "{{Front}}" in a type with the fields Front and Back gives [0, "any", [0]]: a
    // card exists when field 0 has text.
    req.push_back({static_cast<int64_t>(i), any ? "any" : "none", std::move(used)});
  }
  json flds = json::array();
  for (size_t f = 0; f < type.fields.size(); ++f) {
    flds.push_back({{"name", type.fields[f]},
                    {"ord", static_cast<int64_t>(f)},
                    {"sticky", false},
                    {"rtl", false},
                    {"font", "Arial"},
                    {"size", 20},
                    {"media", json::array()}});
  }
  // A `usn` of -1, here and in the decks and rows, is Anki's mark for a change not yet synced.
  // `did` 1 is the Default deck, which anki_export_package adds to every package.
  return {{"id", decimal(mid)},
          {"name", type.name},
          {"type", type.cloze ? 1 : 0},
          {"mod", mod_s},
          {"usn", -1},
          {"sortf", type.sort_field},
          {"did", 1},
          {"tmpls", std::move(tmpls)},
          {"flds", std::move(flds)},
          {"css", type.cloze ? std::string(kCss) + kClozeCss : std::string(kCss)},
          {"latexPre", kLatexPre},
          {"latexPost", kLatexPost},
          {"latexsvg", false},
          {"req", std::move(req)},
          {"tags", json::array()},
          {"vers", json::array()}};
}

// Both ways depend only on the type's id and the built-in list, so repeated exports give a type
// the same id.
int64_t builtin_or_hashed_mid(const std::string& type_id) {
  const std::vector<NoteType>& builtins = notetype_builtins();
  for (size_t n = 0; n < builtins.size(); ++n) {
    if (builtins[n].id == type_id) return kFirstBuiltinMid + static_cast<int64_t>(n);
  }
  return anki_export_id_hash(type_id);
}

// Deck record id -> Anki deck id for one export, adding each deck (and the
// live decks named by its parent paths) to the decks object when first met.
struct DeckMap {
  Store& s;
  // Belongs to the caller, which writes it to the collection once all the cards have asked for
  // their decks.
  json& decks;
  std::unordered_map<std::string, int64_t> ids;

  int64_t id_of(const std::string& deck_id) {
    if (auto it = ids.find(deck_id); it != ids.end()) return it->second;
    const json* deck = store_get(s, "decks", deck_id);
    // A deck that is gone from the Store is written under the name "Imported", so its cards still
    // point at a deck in the package.
    const std::string name = deck ? json_get_string(*deck, "name") : std::string("Imported");
    const int64_t anki_id = anki_export_id_hash(deck_id);
    // Recorded before the parents are visited, so that a deck met again during the recursion
    // returns at once.
    ids.emplace(deck_id, anki_id);
    const std::string description = deck ? json_get_string(*deck, "description") : std::string();
    decks[decimal(anki_id)] = anki_export_deck_json(anki_id, name, description);
    const std::string parent = text_path_parent(name);
    if (!parent.empty()) {
      // Parents are found by name, and the nested call climbs on to their own parents. A parent
      // path that no live deck bears adds nothing.
      for (const json* d : store_list(s, "decks")) {
        if (json_get_string(*d, "name") == parent) id_of(json_get_string(*d, "id"));
      }
    }
    return anki_id;
  }
};

// The type is kept beside its id so that the note rows use the very field order that went into the
// model.
struct KeptType {
  NoteType type;
  int64_t mid = 0;
};

// Field texts joined by 0x1F. A 0x1F inside a text is dropped, as it would
// split the field in two when the package is read.
std::string fields_text(const NoteType& type, const FieldMap& fields) {
  std::string out;
  for (size_t f = 0; f < type.fields.size(); ++f) {
    // The separator is written even when the note lacks the field, so later texts keep their
    // place: A and C without B give "a", 0x1F, 0x1F, "c".
    if (f > 0) out += '\x1f';
    auto it = fields.find(type.fields[f]);
    if (it == fields.end()) continue;
    const std::string& text = it->second;
    // Anki fields hold HTML, so plain text is escaped; text that already looks like HTML goes out
    // with its markup.
    const std::string written = html_looks_like(text) ? text : html_escape(text);
    for (const char c : written) {
      if (c != '\x1f') out += c;
    }
  }
  return out;
}

// Tags are padded on both sides, as Anki stores them: "a" and "b" give " a b ", and no tags give
// an empty string.
std::string tags_text(const std::vector<std::string>& tags) {
  std::string out;
  for (const std::string& tag : tags) {
    out += ' ';
    out += tag;
  }
  if (!tags.empty()) out += ' ';
  return out;
}

std::string sort_field_text(const NoteType& type, const FieldMap& fields) {
  if (type.fields.empty()) return std::string();
  // A negative sort field turns into a huge unsigned number and ends up at the last field, as does
  // one past the end. The empty list is dealt with first because size() - 1 would wrap around.
  const size_t index = std::min(static_cast<size_t>(static_cast<uint32_t>(type.sort_field)), type.fields.size() - 1);
  auto it = fields.find(type.fields[index]);
  if (it == fields.end()) return std::string();
  return html_looks_like(it->second) ? html_to_text(it->second) : it->second;
}

// The card's memory for the package: FSRS stability, difficulty and desired
// retention, and the start of the day of its last review.
std::string card_data(const json& card, double retention, const SchedClock& clock) {
  json data = json::object();
  // Stability and difficulty are written only as a pair; a card with just one of them gets
  // neither, nor a retention.
  if (json_find_member(card, "stab") && json_find_member(card, "diff")) {
    data["s"] = json_get_double(card, "stab", 0);
    data["d"] = json_get_double(card, "diff", 0);
    data["dr"] = retention;
  }
  const int64_t last_review = json_get_int(card, "last_review", -1);
  if (last_review >= 0) {
    // Counts whole days from the start of today, in seconds: a last review two days ago gives
    // today's start minus 172800.
    data["lrt"] = (clock.today_start_ms + (last_review - clock.today) * int64_t{86400000}) / 1000;
  }
  // With nothing to tell, the column gets an empty string instead of "{}".
  return data.empty() ? std::string() : json_dump(data, -1);
}

// The smallest day a studied card was due or first seen on, and today.
int64_t crt_day_of(const std::vector<json*>& cards, int32_t today) {
  int64_t m = today;
  for (const json* card : cards) {
    if (sched_card_state(*card) == kCardNew) continue;
    m = std::min<int64_t>(m, json_get_int(*card, "due", today));
    m = std::min<int64_t>(m, json_get_int(*card, "first_day", today));
  }
  // The day before the earliest one, but not below 0. With today 100, a due day of 90 and a first
  // day of 80 the result is 79, so that card's due is written as 90 - 79 = 11.
  return (m < 2 ? 1 : m) - 1;
}

struct Progress {
  const ImportProgress& report;
  size_t done = 0;
  size_t total = 0;
  // Reports the count before this row, so the last call still stays below the total;
  // anki_export_package sends the final 1.0.
  void step() { cardimport_report(report, done++, total); }
};

// What a review log row takes from its card: the new row id and the card's present ease times
// 1000.
struct CardRef {
  int64_t anki_id = 0;
  int64_t factor = 2500;
};

// The notes, cards and (with history) review log rows.
int64_t write_rows(sqlite3* db, Store& s, const std::vector<json*>& notes, const std::vector<json*>& cards,
                   const std::unordered_map<std::string, KeptType>& types, DeckMap& decks, int64_t crt_day,
                   int32_t today, bool history, int64_t now_ms, const ImportProgress& report) {
  const SchedClock clock = sched_clock_now();
  // Notes and cards draw from one set. When both were created at 1700000000000, the note takes
  // that id and the card the next free one. Notes are written first because cards need their ids,
  // and the log comes last because it needs the cards' ids.
  IdSet row_ids;
  std::unordered_map<std::string, int64_t> note_ids;
  std::unordered_map<std::string, CardRef> card_ids;

  std::vector<std::pair<int64_t, const json*>> log;  // "at", entry
  if (history) {
    // Limits the log to the exported cards, so each entry finds its card in card_ids later.
    std::unordered_set<std::string> exported;
    for (const json* card : cards) exported.insert(json_get_string(*card, "id"));
    for (const json* e :
         store_list(s, "revlog", [&](const json& e) { return exported.contains(json_get_string(e, "card")); })) {
      log.emplace_back(json_get_int64(*e, "at", 0), e);
    }
  }
  // The log is gathered before this point so that the total is known from the first row; without
  // history it is empty.
  Progress progress{report, 0, notes.size() + cards.size() + log.size()};

  {
    RowWriter w(db, "INSERT INTO notes VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (const json* note : notes) {
      progress.step();
      const std::string id = json_get_string(*note, "id");
      // at() throws for an unknown type, so `types` must cover every note passed in;
      // anki_export_package builds it from the same list.
      const KeptType& kept = types.at(json_get_string(*note, "type"));
      const FieldMap fields = note_fields(*note);
      int64_t created = json_get_int64(*note, "created_at", now_ms);
      // A creation time below 1 can't serve as a row id, so the present time stands in.
      if (created < 1) created = now_ms;
      const int64_t anki_id = row_ids.take(created);
      note_ids[id] = anki_id;
      w.start();
      w.bind(1, anki_id);
      w.bind(2, anki_export_guid(id));
      w.bind(3, kept.mid);
      // Records keep milliseconds, while Anki's `mod` is in seconds.
      w.bind(4, json_get_int64(*note, "updated_at", now_ms) / 1000);
      w.bind(5, int64_t{-1});
      w.bind(6, tags_text(note_tags(*note)));
      w.bind(7, fields_text(kept.type, fields));
      w.bind(8, sort_field_text(kept.type, fields));
      w.bind(9, int64_t{0});
      w.bind(10, int64_t{0});
      w.bind(11, std::string_view());
      w.step();
    }
  }

  int64_t position = 0;
  {
    std::unordered_map<std::string, double> retention;
    RowWriter w(db, "INSERT INTO cards VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const json* card : cards) {
      progress.step();
      const std::string note_id = json_get_string(*card, "note_id");
      const json* note = store_get(s, "cardnotes", note_id);
      const bool cloze = note && types.at(json_get_string(*note, "type")).type.cloze;
      const int64_t nid = note_ids[note_id];
      // A card without a creation time starts from its note's id and takes the next free one.
      int64_t created = json_get_int64(*card, "created_at", nid);
      if (created < 1) created = now_ms;
      const int64_t anki_id = row_ids.take(created);
      const int64_t ease = times_1000(json_get_double(*card, "ease", 2.5));
      card_ids[json_get_string(*card, "id")] = {anki_id, ease};
      const std::string deck_id = json_get_string(*card, "deck_id");
      const int64_t did = decks.id_of(deck_id);
      // Counted from 1 in the order of the list. It is the `due` of a new card, so new cards keep
      // that order in Anki.
      const int64_t p = ++position;

      int64_t type = 0, queue = 0, due = p, ivl = 0, factor = 0, reps = 0, lapses = 0, left = 0;
      std::string data;
      // Without history each card is treated as new, whatever its state, and keeps the zero
      // schedule and the position set above.
      const int state = history ? sched_card_state(*card) : kCardNew;
      if (state != kCardNew) {
        // The state goes out unchanged as Anki's card type, so the numbers of the kCard constants
        // matter here.
        type = state;
        ivl = json_get_int(*card, "interval", 0);
        factor = ease;
        reps = json_get_int(*card, "reps", 0);
        lapses = json_get_int(*card, "lapses", 0);
        if (state == kCardReview) {
          queue = 2;
          // A review card's due is a day number relative to the collection's creation day, so it
          // only fits a `crt` made from the same crt_day.
          due = json_get_int(*card, "due", today) - crt_day;
        } else {
          queue = 1;
          // Cards in learning are due at a moment, written in seconds. A missing or near-zero time
          // becomes now.
          int64_t due_at = json_get_int64(*card, "due_at", 0);
          if (due_at < 1001) due_at = clock.now_ms;
          due = due_at / 1000;
          left = 1001;
        }
        // The preset is looked up once per deck and its retention reused for the deck's other
        // cards.
        auto r = retention.find(deck_id);
        if (r == retention.end()) {
          r = retention.emplace(deck_id, sched_preset_of_deck(s, deck_id).desired_retention).first;
        }
        data = card_data(*card, r->second, clock);
      }
      // Only the queue changes for a held-back card; type, due and interval stay, so its schedule
      // is still there when it is released. Suspended is tested first and wins over buried. This
      // applies to new cards too, but without history none is held back.
      if (history) {
        if (sched_card_is_suspended(*card)) {
          queue = -1;
        } else if (sched_card_is_buried(*card, today)) {
          queue = -3;
        }
      }
      // In the order of the first 17 columns of `cards`; `data`, the only text, is bound after
      // them as column 18. The `ord` of a cloze card is lowered by one because Anki counts from 0:
      // gap 1 is written as 0.
      const int64_t values[] = {anki_id,
                                nid,
                                did,
                                json_get_int(*card, "ord", 0) - (cloze ? 1 : 0),
                                json_get_int64(*card, "updated_at", now_ms) / 1000,
                                -1,
                                type,
                                queue,
                                due,
                                ivl,
                                factor,
                                reps,
                                lapses,
                                left,
                                0,
                                0,
                                0};
      w.start();
      for (int c = 0; c < 17; ++c) w.bind(c + 1, values[c]);
      w.bind(18, data);
      w.step();
    }
  }

  if (history) {
    // Sorted by time, so that entries moved to a later free id still follow the order of the
    // reviews. The sort is stable: two entries at 5000 keep their Store order and get 5000 and
    // 5001.
    std::stable_sort(log.begin(), log.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A separate set, since the log is a table of its own and its ids may equal those of notes or
    // cards.
    IdSet review_ids;
    RowWriter w(db, "INSERT INTO revlog VALUES (?,?,?,?,?,?,?,?,?)");
    for (const auto& [at, e] : log) {
      progress.step();
      const CardRef& card = card_ids[json_get_string(*e, "card")];
      const int kind = json_get_int(*e, "kind", 1);
      // A manual change has no answer button and gets ease 0; for other kinds the grade is held to
      // 1 to 4, so a missing grade becomes 1.
      const int64_t values[] = {review_ids.take(at),
                                card.anki_id,
                                -1,
                                kind == kRevlogManual ? 0 : std::clamp(json_get_int(*e, "grade", 0), 1, 4),
                                json_get_int(*e, "ivl", 0),
                                json_get_int(*e, "lastivl", 0),
                                card.factor,
                                json_get_int64(*e, "dur", 0),
                                std::clamp(kind, 0, 4)};
      w.start();
      for (int c = 0; c < 9; ++c) w.bind(c + 1, values[c]);
      w.step();
    }
  }
  // The number of cards gone through, from which the caller works out the next free position for
  // new cards.
  return position;
}

// Reads the connection's latest error, so it has to be called before any other SQLite call on it.
std::string db_message(sqlite3* db) { return std::string("Couldn't write the Anki collection: ") + sqlite3_errmsg(db); }

}  // namespace

// Gives the same id for the same text on each export, between 1000000000000 and 1899999999999, a
// size like Anki's millisecond ids. Changing a constant would give decks and custom types new ids,
// so packages would no longer match those written earlier.
int64_t anki_export_id_hash(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : text) {
    // The cast makes the result the same whether char is signed or not.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return 1000000000000 + static_cast<int64_t>(h % 900000000000ULL);
}

std::string anki_export_template(std::string_view text) {
  // Each replacement holds no start of its own pattern, so one pass from the
  // left does what replacing until none is left would.
  auto replace_all = [](std::string_view in, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(in.size());
    size_t at = 0;
    for (size_t hit = in.find(from); hit != std::string_view::npos; hit = in.find(from, at)) {
      out.append(in.substr(at, hit - at));
      out.append(to);
      at = hit + from.size();
    }
    out.append(in.substr(at));
    return out;
  };
  // The order matters. The answer rule contains "\n---\n" and must be replaced before the plain
  // rules, and line breaks go last because both patterns need them. "{{FrontSide}}\n---\n{{Back}}"
  // ends as "{{FrontSide}}<br><br><hr id=answer><br><br>{{Back}}".
  const std::string answer = replace_all(text, "{{FrontSide}}\n---\n", "{{FrontSide}}\n\n<hr id=answer>\n\n");
  const std::string rules = replace_all(answer, "\n---\n", "<hr>");
  return replace_all(rules, "\n", "<br>");
}

json anki_export_deck_json(int64_t id, std::string_view name, std::string_view description) {
  // A day and an amount: the deck starts with nothing counted for today.
  const json today = json::array({0, 0});
  return {{"id", id},
          {"name", std::string(name)},
          {"desc", std::string(description)},
          {"mod", time_now_ms() / 1000},
          {"usn", -1},
          {"collapsed", false},
          {"browserCollapsed", false},
          {"conf", 1},
          {"dyn", 0},
          {"extendNew", 0},
          {"extendRev", 50},
          {"lrnToday", today},
          {"newToday", today},
          {"revToday", today},
          {"timeToday", today}};
}

// An id made of "ak" and lower-case hex pairs is turned back into the bytes it spells: "ak6162"
// gives "ab". Any other id is used as the GUID itself, including one with an odd number of digits
// or a capital letter.
std::string anki_export_guid(std::string_view note_id) {
  if (note_id.size() < 2 || note_id.substr(0, 2) != "ak") return std::string(note_id);
  const std::string_view hex = note_id.substr(2);
  if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), is_lower_hex)) return std::string(note_id);
  std::string guid;
  guid.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    guid += static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
  }
  return guid;
}

// Gathers the records, writes the models and rows into an in-memory database, then the single
// `col` row, and zips the result. The `col` row has to come last because its deck list grows while
// the cards are written.
std::string anki_export_package(Store& s, const std::vector<std::string>& card_ids, bool history, int32_t today,
                                std::string& error, const ImportProgress& progress) {
  std::vector<json*> cards;
  std::vector<json*> notes;
  std::unordered_set<std::string> notes_met;
  for (const std::string& id : card_ids) {
    json* card = store_get(s, "cards", id);
    // Ids without a live card, and cards without a live note, are left out without an error; only
    // when nothing remains does the export fail.
    if (!card) continue;
    const std::string note_id = json_get_string(*card, "note_id");
    json* note = store_get(s, "cardnotes", note_id);
    if (!note) continue;
    cards.push_back(card);
    // A note is written once however many of its cards are listed, while `cards` keeps each
    // listing.
    if (notes_met.insert(note_id).second) notes.push_back(note);
  }
  if (notes.empty()) {
    error = "There are no cards to export.";
    return std::string();
  }

  sqlite3* raw = nullptr;
  const int opened = sqlite3_open(":memory:", &raw);
  // Takes ownership before the result is checked, since a failed open can still leave a connection
  // to close.
  Db db(raw);
  if (opened != SQLITE_OK || sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = "Couldn't create the Anki collection.";
    return std::string();
  }
  // One transaction around all the inserts saves a commit for each row.
  sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
  const int64_t now_ms = time_now_ms();

  std::unordered_map<std::string, KeptType> types;
  json models = json::object();
  for (const json* note : notes) {
    const std::string type_id = json_get_string(*note, "type");
    if (types.contains(type_id)) continue;
    KeptType kept{notetype_by_id(s, type_id), builtin_or_hashed_mid(type_id)};
    models[decimal(kept.mid)] = model_json(kept.type, kept.mid, now_ms / 1000);
    types.emplace(type_id, std::move(kept));
  }

  json decks = json::object();
  // The models, the configuration and the current deck all refer to deck 1, so it is there even
  // when no card uses it.
  decks["1"] = anki_export_deck_json(1, "Default", "");
  DeckMap deck_map{s, decks, {}};

  // Used twice, for the due days of review cards and for `crt` below; the two must agree or each
  // review would shift by the difference.
  const int64_t crt_day = crt_day_of(cards, today);
  const int64_t rows = write_rows(raw, s, notes, cards, types, deck_map, crt_day, today, history, now_ms, progress);

  const json conf = {{"activeDecks", json::array({1})},
                     {"curDeck", 1},
                     {"newSpread", 0},
                     {"collapseTime", 1200},
                     {"timeLim", 0},
                     {"estTimes", true},
                     {"dueCounts", true},
                     {"curModel", nullptr},
                     {"nextPos", rows + 1},
                     {"sortType", "noteFld"},
                     {"sortBackwards", false},
                     {"addToCur", true}};
  const json dconf = json_parse_safe(kDeckOptions);

  // The fixed values are row id 1, schema version 11, zeros for `dty`, `usn` and `ls`, and an
  // empty tag list. The bound ones follow the column order of `col`.
  RowWriter col(raw, "INSERT INTO col VALUES (1,?,?,?,11,0,0,0,?,?,?,?,'{}')");
  if (!col.st) {
    error = db_message(raw);
    return std::string();
  }
  // Day number to seconds, with 86400 seconds in a day.
  col.bind(1, crt_day * 86400);
  col.bind(2, time_now_ms());
  col.bind(3, time_now_ms());
  col.bind(4, json_dump(conf, -1));
  col.bind(5, json_dump(models, -1));
  col.bind(6, json_dump(decks, -1));
  col.bind(7, json_dump(dconf, -1));
  // The message is taken before COMMIT, which would replace it.
  const bool written = col.step() == SQLITE_DONE;
  const std::string failure = written ? std::string() : db_message(raw);
  // Finalized by hand because the database is closed further down while `col` is still in scope.
  // Clearing the pointer keeps the destructor from finalizing it a second time.
  sqlite3_finalize(col.st);
  col.st = nullptr;
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  if (!written) {
    error = failure;
    return std::string();
  }

  sqlite3_int64 size = 0;
  // Without flags SQLite returns a copy of the database that the caller owns and must release with
  // sqlite3_free. It is taken after COMMIT, so it holds the finished transaction.
  unsigned char* bytes = sqlite3_serialize(raw, "main", &size, 0);
  if (!bytes || size <= 0) {
    sqlite3_free(bytes);
    error = "Couldn't write the Anki collection.";
    return std::string();
  }
  std::vector<ZipEntry> entries;
  entries.emplace_back("collection.anki2",
                       std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)));
  sqlite3_free(bytes);
  // Closed before zipping, so the database's memory is free while the package is built.
  db.reset();
  // The package's map of media files, empty because none are packed.
  entries.emplace_back("media", "{}");
  std::string package = zip_write(entries, true);
  if (progress) progress(1.0f);
  return package;
}
