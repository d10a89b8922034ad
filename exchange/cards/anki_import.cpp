// Reading an Anki package into the Store: the collection found in the zip,
// its note types mapped onto ours, its decks placed under the target deck,
// its notes and cards added or matched, and each card's schedule and review
// history carried over.
//
//   [package]    the collection entry, decompression and opening
//   [models]     note types: the newer tables or the legacy "models" JSON
//   [decks]      deck names and the resolver
//   [notes]      the note rows, duplicates and updates
//   [cards]      deck placement and scheduling state
//   [revlog]     the review history
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "cards/sched/records.h"
#include "core/archive.h"
#include "core/text.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/anki_parts.h"

namespace {

// The most a collection may take once unpacked, as for any file read whole.
constexpr size_t kCollectionLimit = 1073741824;
// Tried in this order by anki_import_package. An entry that is listed but can't be read falls
// through to the next name.
constexpr const char* kCollectionNames[] = {"collection.anki21b", "collection.anki21", "collection.anki2"};

constexpr const char* kNotAPackage = "This isn't an Anki package (.apkg / .colpkg).";
constexpr const char* kNoCollection = "The package has no Anki collection in it.";
constexpr const char* kNotDecompressed = "The package's collection couldn't be decompressed.";
constexpr const char* kNotRead = "The package's collection couldn't be read.";
constexpr const char* kNoNotes = "The package has no notes in it.";

// Package numbers are held this far from the 64-bit edges, so that days and
// milliseconds made from them can't overflow.
constexpr int64_t kNumberBound = int64_t{1} << 40;

// At the bound, about 1.1e12, a number of seconds times 1000 is about 1.1e15, well inside 64 bits.
int64_t bounded(int64_t v) { return std::clamp(v, -kNumberBound, kNumberBound); }
// Saturates instead of wrapping, so an oversized number stays at the end of the range it came
// from.
int32_t to_int32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// [package] -----------------------------------------------------------------

// The entry of exactly that name, read only once it is known to fit: a first
// pass counts its bytes without keeping them.
bool read_collection_entry(ZipReader& zip, std::string_view name, std::string& out) {
  size_t size = 0;
  const ZipStream counted = zip_reader_stream(
      zip, name, kCollectionLimit, [&](std::string_view piece) { return (size += piece.size(), true); }, true);
  if (counted != ZipStream::done) return false;
  std::string data;
  // The first pass gave the exact size, so appending needs no regrowth, and the same size is the
  // limit of the second pass.
  data.reserve(size);
  const ZipStream read = zip_reader_stream(
      zip, name, size, [&](std::string_view piece) { return (data.append(piece), true); }, true);
  if (read != ZipStream::done) return false;
  // Set only after both passes succeed, so a failed candidate leaves the caller's string as it was
  // for the next one.
  out = std::move(data);
  return true;
}

// Day number of a time in ms on the import's clock.
int32_t day_of_ms(const SchedClock& clock, int64_t ms) {
  // Only the seconds are bounded. The remainder keeps the sign of ms, so for times within the
  // bound the two parts add up to ms exactly.
  const int64_t delta = bounded(ms / 1000) * 1000 + ms % 1000 - clock.today_start_ms;
  int64_t days = delta / 86400000;
  // Division truncates toward zero, so a time before today's start with a remainder needs one day
  // less. One ms before midnight gives delta -1, quotient 0, remainder -1 and so day -1,
  // yesterday; exactly one day before has no remainder and stays at -1.
  if (delta % 86400000 < 0) --days;
  return to_int32(clock.today + days);
}

// Only lowercase digits count. import_note keeps such a guid as the note id unchanged.
bool is_guid_hex(std::string_view guid) {
  return guid.size() == 32 &&
         std::all_of(guid.begin(), guid.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// [models] ------------------------------------------------------------------

const json& member_array(const json& object, std::string_view key) {
  // Static, so that a reference can be returned when the member is missing or isn't an array.
  // Otherwise the result points into object, which has to outlive it.
  static const json kNone = json::array();
  const json* member = json_find_member(object, key);
  return member && member->is_array() ? *member : kNone;
}

// Builds the models from three tables joined by note type id. Because the map creates entries on
// demand, an id found only in "fields" or "templates" also gets a model, one with no name;
// map_note_types drops those.
AnkiModels read_models_newer(sqlite3* db) {
  AnkiModels models;
  anki_query_table(db, "notetypes", "SELECT id, name, config FROM notetypes", [&](sqlite3_stmt* row) {
    AnkiModel& m = models[anki_column_int(row, 0)];
    const ProtoFields config = proto_fields_parse(anki_column_bytes(row, 2));
    // Protobuf leaves out fields holding their default, so a missing kind means an ordinary type
    // and a missing sort index means 0.
    const auto kind = config.varints.find(1);
    const auto sort = config.varints.find(2);
    m.name = anki_column_text(row, 1);
    m.cloze = kind != config.varints.end() && kind->second == 1;
    // Keeps the low 32 bits and reads them as signed: 4294967295 becomes -1, which
    // anki_model_notetype later turns into the first field.
    m.sort_index = sort == config.varints.end() ? 0 : static_cast<int32_t>(static_cast<uint32_t>(sort->second));
    m.fields.clear();
    m.templates.clear();
  });
  // The order matters: a note's values carry no field names and are matched to this list by
  // position.
  anki_query_table(db, "fields", "SELECT ntid, name FROM fields ORDER BY ntid, ord", [&](sqlite3_stmt* row) {
    models[anki_column_int(row, 0)].fields.push_back(anki_column_text(row, 1));
  });
  anki_query_table(db, "templates", "SELECT ntid, name, config FROM templates ORDER BY ntid, ord",
                   [&](sqlite3_stmt* row) {
                     ProtoFields config = proto_fields_parse(anki_column_bytes(row, 2));
                     CardTemplate t;
                     t.name = anki_column_text(row, 1);
                     // In a template's config, field 1 is the front and field 2 the back; the
                     // numbers have other meanings in a note type's config above.
                     t.front = std::move(config.bytes[1]);
                     t.back = std::move(config.bytes[2]);
                     models[anki_column_int(row, 0)].templates.push_back(std::move(t));
                   });
  return models;
}

// Pairs each package note type that some note uses with one of ours: a built-in where it matches,
// otherwise a type saved under an id made from the package's. A type left out of the result makes
// import_note skip its notes.
std::map<int64_t, std::string> map_note_types(sqlite3* db, bool newer, const AnkiModels& models, Store& s,
                                              DeckImportResult& r) {
  std::set<int64_t> used;
  std::set<int64_t> listed;
  anki_query_table(db, "notes", "SELECT DISTINCT mid FROM notes",
                   [&](sqlite3_stmt* row) { used.insert(anki_column_int(row, 0)); });
  if (newer) {
    anki_query_table(db, "notetypes", "SELECT id FROM notetypes",
                     [&](sqlite3_stmt* row) { listed.insert(anki_column_int(row, 0)); });
  }
  std::map<int64_t, std::string> mapping;
  for (const auto& [id, model] : models) {
    // The second test drops models that have rows in "fields" or "templates" but none in
    // "notetypes".
    if (!used.count(id) || (newer && !listed.count(id))) continue;
    std::string builtin = anki_builtin_match(model);
    if (!builtin.empty()) {
      mapping[id] = std::move(builtin);
      continue;
    }
    // Without templates a type could make no cards, so it isn't saved and its notes are counted as
    // skipped.
    if (model.templates.empty()) continue;
    const NoteType type = anki_model_notetype(id, model);
    if (const json* live = store_get(s, "notetypes", type.id)) {
      const NoteType stored = notetype_from_json(*live);
      // A type kept from an earlier import is overwritten only when its field list or number of
      // templates differs. A change in template text alone leaves the stored one, with any edits
      // made here.
      if (stored.fields != type.fields || stored.templates.size() != type.templates.size()) notetype_save(s, type);
    } else {
      ++r.card_types_added;
      notetype_save(s, type);
    }
    mapping[id] = type.id;
  }
  return mapping;
}

// [decks] -------------------------------------------------------------------

AnkiDeckNames read_deck_names_newer(sqlite3* db) {
  AnkiDeckNames names;
  anki_query_table(db, "decks", "SELECT id, name FROM decks", [&](sqlite3_stmt* row) {
    std::string path;
    for (const char c : anki_column_text(row, 1)) {
      // Newer collections separate deck levels with the 0x1f character, while the resolver joins
      // them with "::". "Languages", 0x1f, "Spanish" becomes "Languages::Spanish".
      if (c == '\x1f') {
        path += "::";
      } else {
        path += c;
      }
    }
    names[anki_column_int(row, 0)] = std::move(path);
  });
  return names;
}

// Turns package deck ids into our deck ids. The names, base and store have to be set before the
// first resolve_deck call; an empty base puts the decks at the top level.
struct DeckResolver {
  AnkiDeckNames names;
  std::string base;
  Store* store = nullptr;
  std::map<int64_t, std::string> cache;
};

// Decks are made on demand, so a package deck that no imported note or card asks for is never
// created. With base "School", the deck "Bio::Cells" becomes "School::Bio::Cells"; an id without a
// name goes to "Imported". The returned reference stays valid because later insertions don't move
// entries of a std::map.
const std::string& resolve_deck(DeckResolver& resolver, int64_t package_deck) {
  auto it = resolver.cache.find(package_deck);
  if (it != resolver.cache.end()) return it->second;
  const auto named = resolver.names.find(package_deck);
  const std::string name = named == resolver.names.end() ? std::string("Imported") : named->second;
  const std::string path = resolver.base.empty() ? name : resolver.base + "::" + name;
  return resolver.cache.emplace(package_deck, deck_find_or_create(*resolver.store, path)).first->second;
}

// [notes] -------------------------------------------------------------------

struct CardRow {
  // What due means depends on type and queue, as worked out in apply_schedule. While odid is set
  // the card sits in a filtered deck, and odid and odue hold its home deck and real due value.
  int64_t id = 0, nid = 0, did = 0, ord = 0, type = 0, queue = 0, due = 0, ivl = 0, factor = 0, reps = 0,
          lapses = 0, odue = 0, odid = 0;
  std::string data;
};

// The id is also the time of the review in milliseconds, which is why the rows can be sorted and
// dated by it.
struct RevlogRow {
  int64_t id = 0, cid = 0, ease = 0, ivl = 0, last_ivl = 0, time = 0, type = 0;
};

// flds holds the values joined by 0x1f in the order of the type's fields; tags is a list separated
// by spaces.
struct NoteRow {
  int64_t id = 0, mid = 0;
  std::string guid, tags, flds;
};

// Shared by all the steps after the collection is opened. The tables fill types, decks, cards and
// revlog first; import_note then fills card_ids, card_notes and new_notes, which apply_card_state
// and copy_revlog read. The store and options are held by reference and must outlive it.
struct ImportState {
  ImportState(Store& store, const AnkiImportOptions& o, int32_t day) : s(store), options(o), today(day) {}
  Store& s;
  const AnkiImportOptions& options;
  int32_t today = 0;
  SchedClock clock;
  // Day number on which the collection was created; due values given in days count from it.
  int64_t crt_day = 0;
  DeckImportResult r;
  std::map<int64_t, std::string> type_map;
  std::map<std::string, NoteType> types;
  DeckResolver decks;
  // Keyed by package note id, each list in order of card id.
  std::map<int64_t, std::vector<CardRow>> cards;
  std::vector<RevlogRow> revlog;
  // Day of each package card's earliest review, present only when scheduling is imported.
  std::map<int64_t, int32_t> first_day;
  // Package card id to ours. A card whose note was skipped has no entry, and the later steps pass
  // over it.
  std::map<int64_t, std::string> card_ids;
  std::map<int64_t, std::string> card_notes;
  std::set<std::string> new_notes;
  bool index_built = false;
  ImportNoteIndex index;
};

// Looks each type up in the store once per import. References stay valid while more types are
// added, as std::map entries don't move.
const NoteType& type_of(ImportState& st, const std::string& id) {
  auto it = st.types.find(id);
  if (it == st.types.end()) it = st.types.emplace(id, notetype_by_id(st.s, id)).first;
  return it->second;
}

// The live note a note deleted here came back as in an earlier import, by
// its duplicate key; empty when there is none.
std::string live_duplicate(ImportState& st, const std::string& type_id, const FieldMap& fields) {
  // Built only when first needed, since many imports never meet a deleted note. After that
  // import_note adds its new notes to it.
  if (!st.index_built) {
    st.index = cardimport_index_notes(st.s);
    st.index_built = true;
  }
  const auto it = st.index.by_key.find(cardimport_note_key(st.index, type_id, fields));
  if (it == st.index.by_key.end() || !store_get(st.s, "cardnotes", it->second)) return std::string();
  return it->second;
}

// A card in a filtered deck is placed in its home deck, not in the temporary one.
int64_t card_deck_of(const CardRow& row) { return row.odid != 0 ? row.odid : row.did; }

// Adds the note, updates the one already here or leaves it alone, then records which of our cards
// each package card stands for. Returning early leaves its cards unrecorded, so their schedule and
// reviews are ignored too.
void import_note(ImportState& st, const NoteRow& row) {
  static const std::vector<CardRow> kNoCards;
  const auto mapped = st.type_map.find(row.mid);
  if (mapped == st.type_map.end()) {
    ++st.r.entries_skipped;
    return;
  }
  const std::string& type_id = mapped->second;
  const NoteType& type = type_of(st, type_id);

  FieldMap fields;
  const std::vector<std::string> pieces = text_split_char(row.flds, '\x1f');
  // Values beyond the type's last field are dropped and empty ones left out: "uno", "", "one" for
  // Front, Hint, Back sets only Front and Back.
  for (size_t i = 0; i < pieces.size() && i < type.fields.size(); ++i) {
    if (!pieces[i].empty()) fields[type.fields[i]] = pieces[i];
  }
  std::vector<std::string> tags;
  // Anki puts a space at both ends of the list, so " verb food " splits into four pieces, of which
  // the first and last are empty.
  for (std::string& tag : text_split_char(row.tags, ' ')) {
    if (!tag.empty()) tags.push_back(std::move(tag));
  }

  const auto found_cards = st.cards.find(row.id);
  const std::vector<CardRow>& cards = found_cards == st.cards.end() ? kNoCards : found_cards->second;
  // The note goes into the deck of its card with the lowest id; apply_card_state then moves each
  // card to its own deck. A note without cards uses deck 1, Anki's default deck.
  const std::string deck = resolve_deck(st.decks, cards.empty() ? 1 : card_deck_of(cards.front()));

  // A guid that is already one of our ids is kept, so a note coming back finds itself. Any other
  // guid is encoded the same way each time, which is how a second import of the package recognises
  // its notes.
  std::string note_id = is_guid_hex(row.guid) || store_get(st.s, "cardnotes", row.guid)
                            ? row.guid
                            : anki_guid_hex_id(row.guid);
  std::string existing;
  if (store_get(st.s, "cardnotes", note_id)) {
    existing = note_id;
  } else if (store_was_deleted(st.s, "cardnotes", note_id)) {
    // Deleted here after an earlier import: that import may have added it
    // again under a new id.
    existing = live_duplicate(st, type_id, fields);
  }

  bool recorded = false;
  // With kIfPresentAdd a note already here takes the other branch and is added as a separate copy.
  if (!existing.empty() && st.options.if_present != kIfPresentAdd) {
    note_id = existing;
    json* note = store_get(st.s, "cardnotes", note_id);
    bool changed = false;
    if (st.options.if_present == kIfPresentUpdate && note) {
      const FieldMap old_fields = note_fields(*note);
      const std::vector<std::string> old_tags = note_tags(*note);
      if (old_fields != fields || old_tags != tags) {
        note_set_fields(*note, fields);
        note_set_tags(*note, tags);
        // Compared again with what the note holds after setting, so a difference that the setters
        // level out doesn't count as an update.
        changed = note_fields(*note) != old_fields || note_tags(*note) != old_tags;
        if (changed) {
          store_touch(st.s, "cardnotes", note_id);
          note_update_cards(st.s, note_id, deck, st.today);
          ++st.r.notes_updated;
        }
      }
    }
    if (!changed) ++st.r.duplicates_skipped;
    recorded = true;
  } else {
    if (!existing.empty()) note_id.clear();  // added again under a new id
    // A note whose fields would produce no card is skipped before anything is stored.
    if (note_card_ordinals(type, fields).empty()) {
      ++st.r.entries_skipped;
      return;
    }
    json extra = json::object();
    // An id deleted here isn't used again. In that case, or when it was cleared above, note_add
    // gets none and the new id is read from the record it returns.
    if (!note_id.empty() && !store_was_deleted(st.s, "cardnotes", note_id)) extra["id"] = note_id;
    note_id = json_get_string(note_add(st.s, deck, type_id, fields, tags, st.today, extra), "id");
    st.new_notes.insert(note_id);
    // Keeps the index current, so a later note of this package with the same key can find this
    // one.
    if (st.index_built) st.index.by_key[cardimport_note_key(st.index, type_id, fields)] = note_id;
    ++st.r.notes_added;
    recorded = true;
  }
  if (!recorded) return;
  for (const CardRow& card : cards) {
    // Anki counts cloze cards from 0 and our ids count them from 1: ord 0 of note N is "cN-1" for
    // a cloze type and "cN-0" for any other. Clamping first keeps the addition from overflowing.
    const int64_t ord = std::clamp<int64_t>(card.ord, INT32_MIN, INT32_MAX) + (type.cloze ? 1 : 0);
    st.card_ids[card.id] = "c" + note_id + "-" + std::to_string(ord);
    st.card_notes[card.id] = note_id;
  }
}

// [cards] -------------------------------------------------------------------

// The card's state from the package row; false when nothing was written.
bool apply_schedule(ImportState& st, const CardRow& row, json& card) {
  const int64_t due_value = bounded(row.odid != 0 ? row.odue : row.due);
  int state = kCardNew;
  // Types 1 and 3, learning and relearning, are used as our state numbers unchanged.
  if (row.type == 1 || row.type == 3) {
    state = static_cast<int>(row.type);
  } else if (row.type == 2) {
    // Here the package says new, or gives a type not known here, but the card has been reviewed in
    // the store. That progress is kept and nothing is written.
    state = kCardReview;
  } else if (json_get_int(card, "reps", 0) != 0) {
    return false;
  }
  json data = json_parse_safe(row.data.empty() ? std::string_view("{}") : std::string_view(row.data), 200);
  card["state"] = state;
  card["reps"] = to_int32(row.reps);
  card["lapses"] = to_int32(row.lapses);
  // Anki stores ease in thousandths: 2500 becomes 2.5, and 1200 is raised to 1.3. A factor of 0
  // leaves the card's ease as it was.
  if (row.factor > 0) card["ease"] = std::clamp(static_cast<double>(row.factor) / 1000.0, 1.3, 5.0);

  if (state == kCardNew) {
    card["interval"] = 0;
    card["first_day"] = -1;
  } else {
    // Anki writes intervals below a day as negative seconds; they become 0 days here.
    card["interval"] = row.ivl > 0 ? to_int32(row.ivl) : 0;
    int64_t last_review = st.today;
    if (state == kCardReview) {
      // With crt_day 19000, a due value of 120 is day 19120, and an interval of 30 puts the last
      // review on day 19090.
      const int32_t due = to_int32(due_value + st.crt_day);
      card["due"] = due;
      card["due_at"] = 0;
      last_review = static_cast<int64_t>(due) - (row.ivl > 0 ? bounded(row.ivl) : 0);
    } else if (row.queue == 1 || due_value > 1000000000) {
      // A time in seconds, also for a learning card suspended or buried.
      const int64_t due_at = due_value * 1000;
      card["due_at"] = due_at;
      card["due"] = day_of_ms(st.clock, due_at);
      card["step"] = 0;
    } else {
      // Otherwise the learning card is due on a day, counted from the collection's creation like a
      // review. Its due time is the start of that day: two days from today is today_start_ms plus
      // 172800000.
      const int32_t due = to_int32(due_value + st.crt_day);
      card["due"] = due;
      card["due_at"] = st.clock.today_start_ms + (static_cast<int64_t>(due) - st.clock.today) * 86400000;
      card["step"] = 0;
    }
    // The recorded time of the last review, in seconds, takes precedence over the day worked out
    // from due and interval.
    if (const json* lrt = data.is_object() ? json_find_member(data, "lrt") : nullptr; lrt && lrt->is_number()) {
      last_review = day_of_ms(st.clock, bounded(json_value_int64(lrt, 0)) * 1000);
    }
    // Never later than today. A card rescheduled to 40 days ahead with an interval of 30 would
    // otherwise seem last reviewed 10 days from now.
    const int32_t last = to_int32(std::min<int64_t>(st.today, last_review));
    card["last_review"] = last;
    // A card without review rows takes its last review day as its first.
    const auto first = st.first_day.find(row.id);
    card["first_day"] = first == st.first_day.end() ? last : first->second;
    const json* stab = data.is_object() ? json_find_member(data, "s") : nullptr;
    const json* diff = data.is_object() ? json_find_member(data, "d") : nullptr;
    // Stability and difficulty are only usable as a pair. If either is missing, both are erased so
    // that older values don't stay beside the new schedule.
    if (stab && diff && stab->is_number() && diff->is_number()) {
      card["stab"] = stab->get<double>();
      card["diff"] = diff->get<double>();
    } else {
      card.erase("stab");
      card.erase("diff");
    }
  }
  // These flags are only set, never cleared: a package card in any other queue leaves them as they
  // were.
  if (row.queue == -1) card["suspended"] = true;
  if (row.queue == -2 || row.queue == -3) card["buried"] = st.today;
  return true;
}

// Needs import_note to have run for all notes, as it finds our cards through card_ids. Returns
// nothing; the results are the changed records and the cards_added count.
void apply_card_state(ImportState& st, const ImportProgress& progress) {
  size_t done = 0;
  for (const auto& [nid, rows] : st.cards) {
    cardimport_report(progress, done++, st.cards.size());
    for (const CardRow& row : rows) {
      const auto mapped = st.card_ids.find(row.id);
      if (mapped == st.card_ids.end()) continue;
      json* card = store_get(st.s, "cards", mapped->second);
      // The package may have a card that our templates didn't generate; it is passed over and not
      // counted.
      if (!card) continue;
      const bool new_note = st.new_notes.count(st.card_notes[row.id]) > 0;
      if (new_note) ++st.r.cards_added;
      const std::string& deck = resolve_deck(st.decks, card_deck_of(row));
      card = store_get(st.s, "cards", mapped->second);  // the deck made may have moved records
      bool changed = false;
      // The deck follows the package for matched notes too, whatever if_present says; only the
      // schedule below depends on it.
      if (json_get_string(*card, "deck_id") != deck) {
        (*card)["deck_id"] = deck;
        changed = true;
      }
      if (st.options.scheduling && (new_note || st.options.if_present == kIfPresentUpdate)) {
        // The call stands before the "||" on purpose: the other way round, a card that had just
        // changed deck would never get its schedule.
        changed = apply_schedule(st, row, *card) || changed;
      }
      if (changed) store_touch(st.s, "cards", mapped->second);
    }
  }
}

// [revlog] ------------------------------------------------------------------

void copy_revlog(ImportState& st, const ImportProgress& progress) {
  for (size_t i = 0; i < st.revlog.size(); ++i) {
    cardimport_report(progress, i, st.revlog.size());
    const RevlogRow& row = st.revlog[i];
    // Cards of matched notes are in card_ids as well, so their missing reviews are added even when
    // the note itself was left alone.
    const auto mapped = st.card_ids.find(row.cid);
    if (mapped == st.card_ids.end()) continue;
    // Built from the package's own ids, so importing again gives the same id and adds nothing
    // twice: review 1650 of card 7 is "ar1650-7".
    const std::string id = "ar" + std::to_string(row.id) + "-" + std::to_string(row.cid);
    const StoreCollection* log = store_collection(st.s, "revlog");
    if (log && log->find(id) != log->end()) continue;  // live or deleted
    ReviewLogEntry e;
    e.card = mapped->second;
    if (const json* card = store_get(st.s, "cards", e.card)) e.deck = json_get_string(*card, "deck_id");
    e.note = st.card_notes[row.cid];
    e.at = row.id;
    e.day = day_of_ms(st.clock, row.id);
    e.grade = static_cast<int>(std::clamp<int64_t>(row.ease, 0, 4));
    // Types 0 and 2 are learning and relearning; all others are logged as review.
    e.state = row.type == 0 ? kCardLearning : row.type == 2 ? kCardRelearning : kCardReview;
    e.ivl = row.ivl > 0 ? to_int32(row.ivl) : 0;
    e.lastivl = row.last_ivl > 0 ? to_int32(row.last_ivl) : 0;
    // Capped at one hour, in milliseconds.
    e.dur = std::clamp<int64_t>(row.time, 0, 3600000);
    // An entry without a grade, or with a type outside 0 to 4, counts as a manual change.
    e.kind = row.type >= 0 && row.type <= 4 && row.ease != 0 ? static_cast<int>(row.type) : kRevlogManual;
    json record = sched_revlog_entry_to_json(e);
    // Manual changes keep their duration and interval too.
    record["lastivl"] = e.lastivl;
    record["dur"] = e.dur;
    record["conf"] = 0;
    record["id"] = id;
    store_put(st.s, "revlog", record);
  }
}

// Progress over a share [from, to) of the whole import.
ImportProgress progress_part(const ImportProgress& progress, float from, float to) {
  // The returned function refers to the caller's progress, which must outlive it. With 0.3 and
  // 0.8, a share of 0.5 reports 0.55. Without a progress function the result is empty too.
  if (!progress) return {};
  return [&progress, from, to](float share) { progress(from + share * (to - from)); };
}

}  // namespace

// Keeps empty pieces, because field values are matched by position. There is always at least one
// piece: an empty text gives one empty string.
std::vector<std::string> text_split_char(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// Two hex digits per byte after the prefix, so different guids can't share an id: "ab" becomes
// "ak6162". The "k" also keeps the result from passing is_guid_hex.
std::string anki_guid_hex_id(std::string_view guid) {
  static const char kDigits[] = "0123456789abcdef";
  std::string id = "ak";
  id.reserve(2 + guid.size() * 2);
  for (const char c : guid) {
    // Without the cast, a byte above 127 could be negative where char is signed and index outside
    // the digits.
    const auto byte = static_cast<unsigned char>(c);
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  return id;
}

// Skips leading blanks, takes one optional sign and stops at the first non-digit, so "12abc" gives
// 12. On failure id is left unchanged.
bool anki_parse_id(std::string_view key, int64_t& id) {
  size_t at = 0;
  while (at < key.size() && (key[at] == ' ' || (key[at] >= '\t' && key[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < key.size() && (key[at] == '+' || key[at] == '-')) negative = key[at++] == '-';
  if (at >= key.size() || key[at] < '0' || key[at] > '9') return false;
  // Accumulated as a negative number, whose range is the larger one.
  int64_t value = 0;
  for (; at < key.size() && key[at] >= '0' && key[at] <= '9'; ++at) {
    const int digit = key[at] - '0';
    // Tested before multiplying, since signed overflow is undefined. At -922337203685477580 a next
    // digit of 8 still fits and gives INT64_MIN; for 9 the limit is -922337203685477579, so it is
    // refused.
    if (value < (INT64_MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The one value with no positive counterpart in 64 bits.
    if (value == INT64_MIN) return false;
    value = -value;
  }
  id = value;
  return true;
}

AnkiModels anki_legacy_models(const json& models) {
  AnkiModels out;
  if (!models.is_object()) return out;
  for (auto it = models.begin(); it != models.end(); ++it) {
    int64_t id = 0;
    if (!anki_parse_id(it.key(), id)) continue;
    const json& m = it.value();
    AnkiModel model;
    model.name = json_get_string(m, "name", "Anki note type");
    model.cloze = json_get_int(m, "type", 0) == 1;
    model.sort_index = static_cast<int32_t>(json_get_int(m, "sortf", 0));
    std::vector<std::pair<int64_t, std::string>> fields;
    for (const json& f : member_array(m, "flds")) {
      fields.emplace_back(json_get_int(f, "ord", 0), json_get_string(f, "name", ""));
    }
    // Position comes from "ord", not from the order in the JSON; fields sharing an ord are sorted
    // by name.
    std::sort(fields.begin(), fields.end());
    for (auto& f : fields) model.fields.push_back(std::move(f.second));
    std::vector<std::pair<int64_t, CardTemplate>> templates;
    for (const json& t : member_array(m, "tmpls")) {
      CardTemplate ct{json_get_string(t, "name", "Card"), json_get_string(t, "qfmt", ""), json_get_string(t, "afmt", "")};
      templates.emplace_back(json_get_int(t, "ord", 0), std::move(ct));
    }
    // Compares ord alone and is stable, so templates sharing an ord keep their order in the JSON.
    std::stable_sort(templates.begin(), templates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& t : templates) model.templates.push_back(std::move(t.second));
    out[id] = std::move(model);
  }
  return out;
}

// Legacy names already separate their levels with "::", so unlike the newer table they need no
// conversion.
AnkiDeckNames anki_legacy_deck_names(const json& decks) {
  AnkiDeckNames out;
  if (!decks.is_object()) return out;
  for (auto it = decks.begin(); it != decks.end(); ++it) {
    int64_t id = 0;
    if (anki_parse_id(it.key(), id)) out[id] = json_get_string(it.value(), "name", "Imported");
  }
  return out;
}

// Ignores case in the type's name but wants the same field names in the same order. The text of
// the templates isn't compared, so a package type with restyled cards still maps to the built-in.
// Empty when nothing matches.
std::string anki_builtin_match(const AnkiModel& model) {
  std::string match;
  const std::string name = text_lower(model.name);
  for (const NoteType& builtin : notetype_builtins()) {
    if (text_lower(builtin.name) == name && builtin.fields == model.fields &&
        builtin.templates.size() == model.templates.size() && builtin.cloze == model.cloze) {
      match = builtin.id;
    }
  }
  return match;
}

NoteType anki_model_notetype(int64_t id, const AnkiModel& model) {
  NoteType type;
  // Depends only on the package id, so the next import finds the type saved by this one.
  type.id = "nt-anki-" + std::to_string(id);
  type.name = model.name;
  type.cloze = model.cloze;
  type.fields = model.fields;
  type.templates = model.templates;
  const int32_t count = static_cast<int32_t>(std::min<size_t>(model.fields.size(), INT32_MAX));
  // Keeps the index within the fields: 5 with three fields becomes 2, while a negative index or
  // fewer than two fields gives 0.
  type.sort_field = model.sort_index < 0 || count < 2 ? 0 : std::min(model.sort_index, count - 1);
  if (type.fields.empty()) type.fields = {"Front", "Back"};
  return type;
}

// Runs the whole import. Nothing is written to the store until the collection has been opened and
// its models read, so the errors before that leave it untouched. The steps then depend on each
// other: types and decks, card and review rows, notes, card state, and the review log last.
DeckImportResult anki_import_package(Store& s, std::string_view package, const AnkiImportOptions& options,
                                     int32_t today, const ImportProgress& progress) {
  DeckImportResult failed;
  const std::vector<std::string> names = zip_list_names(package);
  if (names.empty()) {
    failed.error = kNotAPackage;
    return failed;
  }
  std::string collection;
  if (std::shared_ptr<ZipReader> zip = zip_reader_open(package)) {
    for (const char* candidate : kCollectionNames) {
      if (std::find(names.begin(), names.end(), candidate) == names.end()) continue;
      if (read_collection_entry(*zip, candidate, collection)) break;
    }
  }
  // Reached both when no known entry exists and when none could be read.
  if (collection.empty()) {
    failed.error = kNoCollection;
    return failed;
  }
  if (progress) progress(0.05f);
  // Decided by the content rather than the entry's name, so any of the three may be compressed.
  if (zstd_is_frame(collection)) {
    std::string plain;
    if (!zstd_decompress(collection, plain, kCollectionLimit)) {
      failed.error = kNotDecompressed;
      return failed;
    }
    collection = std::move(plain);
  }
  AnkiDb db = anki_open_collection(collection, options.statement_budget_ms);
  std::string().swap(collection);  // SQLite holds its own copy
  if (!db || !anki_table_exists(db.get(), "notes") || !anki_table_exists(db.get(), "cards")) {
    failed.error = kNotRead;
    return failed;
  }
  sqlite3* con = db.get();
  // Decides for the rest of the import whether types and decks come from tables or from the JSON
  // in "col".
  const bool newer = anki_table_exists(con, "notetypes");
  if (progress) progress(0.1f);

  ImportState st(s, options, today);
  st.clock = sched_clock_now();
  json legacy_models;
  json legacy_decks;
  int64_t crt = 0;
  // Read for newer collections too, as crt is needed either way. Without a row crt stays 0 and the
  // JSON values stay null, which the legacy readers take as having no entries.
  anki_query_table(con, "col", "SELECT crt, models, decks FROM col", [&](sqlite3_stmt* row) {
    crt = anki_column_int(row, 0);
    legacy_models = json_parse_safe(anki_column_text(row, 1), 200);
    legacy_decks = json_parse_safe(anki_column_text(row, 2), 200);
  });
  // From seconds to whole days since 1970: 1700000000 gives 19675.
  st.crt_day = bounded(crt / 86400);

  const AnkiModels models = newer ? read_models_newer(con) : anki_legacy_models(legacy_models);
  legacy_models = json();
  notetype_ensure_builtins(s);
  st.type_map = map_note_types(con, newer, models, s, st.r);
  st.decks.names = newer ? read_deck_names_newer(con) : anki_legacy_deck_names(legacy_decks);
  st.decks.store = &s;
  // If the chosen deck no longer exists, base stays empty and the package's decks go to the top
  // level.
  if (const json* target = options.deck_id.empty() ? nullptr : store_get(s, "decks", options.deck_id)) {
    st.decks.base = json_get_string(*target, "name");
  }
  const int64_t decks_before = store_count(s, "decks");
  if (progress) progress(0.15f);

  anki_query_table(con, "cards",
                   "SELECT id, nid, did, ord, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, data "
                   "FROM cards ORDER BY id",
                   [&](sqlite3_stmt* row) {
                     CardRow c;
                     c.id = anki_column_int(row, 0);
                     c.nid = anki_column_int(row, 1);
                     c.did = anki_column_int(row, 2);
                     c.ord = anki_column_int(row, 3);
                     c.type = anki_column_int(row, 4);
                     c.queue = anki_column_int(row, 5);
                     c.due = anki_column_int(row, 6);
                     c.ivl = anki_column_int(row, 7);
                     c.factor = anki_column_int(row, 8);
                     c.reps = anki_column_int(row, 9);
                     c.lapses = anki_column_int(row, 10);
                     // Column 11, "left", is selected but not carried over, so the numbering jumps
                     // from 10 to 12.
                     c.odue = anki_column_int(row, 12);
                     c.odid = anki_column_int(row, 13);
                     c.data = anki_column_text(row, 14);
                     st.cards[c.nid].push_back(std::move(c));
                   });
  if (progress) progress(0.2f);
  if (options.scheduling) {
    anki_query_table(con, "revlog", "SELECT id, cid, ease, ivl, lastIvl, factor, time, type FROM revlog ORDER BY id",
                     [&](sqlite3_stmt* row) {
                       RevlogRow e;
                       e.id = anki_column_int(row, 0);
                       e.cid = anki_column_int(row, 1);
                       e.ease = anki_column_int(row, 2);
                       e.ivl = anki_column_int(row, 3);
                       e.last_ivl = anki_column_int(row, 4);
                       e.time = anki_column_int(row, 6);
                       e.type = anki_column_int(row, 7);
                       // emplace keeps the first value for a card, and the rows come in order of
                       // time, so this is the day of its earliest review.
                       st.first_day.emplace(e.cid, day_of_ms(st.clock, e.id));
                       st.revlog.push_back(e);
                     });
  }
  if (progress) progress(0.25f);

  // The rows are taken first, so the statement's time budget is SQLite's alone.
  std::vector<NoteRow> notes;
  anki_query_table(con, "notes", "SELECT id, guid, mid, tags, flds FROM notes ORDER BY id", [&](sqlite3_stmt* row) {
    notes.push_back(
        {anki_column_int(row, 0), anki_column_int(row, 2), anki_column_text(row, 1), anki_column_text(row, 3),
         anki_column_text(row, 4)});
  });
  // All rows have been copied by now, so the database can be released before the store work
  // begins.
  db.reset();
  if (notes.empty()) {
    DeckImportResult none;
    none.error = kNoNotes;
    return none;
  }
  const ImportProgress note_progress = progress_part(progress, 0.3f, 0.8f);
  for (size_t i = 0; i < notes.size(); ++i) {
    cardimport_report(note_progress, i, notes.size());
    import_note(st, notes[i]);
  }
  std::vector<NoteRow>().swap(notes);
  apply_card_state(st, progress_part(progress, 0.8f, 0.9f));
  // After the card state, because each log entry copies the deck its card has by then.
  if (options.scheduling) copy_revlog(st, progress_part(progress, 0.9f, 1.0f));
  // Taken as a difference, so parent decks created along the way are counted too.
  st.r.decks_made = static_cast<int32_t>(store_count(s, "decks") - decks_before);
  if (progress) progress(1.0f);
  return std::move(st.r);
}
