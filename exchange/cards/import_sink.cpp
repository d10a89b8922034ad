/*
 * Turns card drafts into stored notes and cards, recognises notes that are already there, and
 * words the outcome as one line. An add run settles the target deck, indexes the live notes by
 * key, then takes the drafts in order: a draft is added, merged into the note under its key, or
 * counted as skipped. The index grows during the run, so a draft is also compared with those added
 * before it. Stored notes and drafts must get their keys from the same function, or duplicates go
 * unseen.
 */
#include "exchange/cards/import_sink.h"

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/render.h"
#include "core/json_util.h"
#include "core/text.h"

namespace {

// first_field_text returns a reference, so its empty result needs an object that outlives the
// call.
const std::string kEmpty;

const std::string& first_field_text(const NoteType& type, const FieldMap& fields) {
  if (type.fields.empty()) return kEmpty;
  const auto it = fields.find(type.fields.front());
  return it == fields.end() ? kEmpty : it->second;
}

// Two texts that differ in case or outer spaces share a key: for type nt-basic, " Paris " and
// "paris" both end as nt-basic, 0x1F, paris. The separator keeps the two parts from running
// together, as "ab" + "c" and "a" + "bc" otherwise would.
std::string key_of(std::string_view type_id, std::string_view text) {
  std::string plain = html_looks_like(text) ? html_to_text(text) : std::string(text);
  std::string key(type_id);
  key += '\x1f';
  key += text_lower(text_trim(plain));
  return key;
}

}  // namespace

std::string cardimport_key_text(std::string_view type_id, std::string_view text) { return key_of(type_id, text); }

// The Store is asked once per type id; later calls get the copy held in the index. References to
// unordered_map elements survive a rehash, so a caller may keep one while further types are added.
const NoteType& cardimport_notetype_cached(ImportNoteIndex& index, const std::string& type_id) {
  auto it = index.types.find(type_id);
  if (it == index.types.end()) it = index.types.emplace(type_id, notetype_by_id(*index.store, type_id)).first;
  return it->second;
}

std::string cardimport_note_key(ImportNoteIndex& index, const std::string& type_id, const FieldMap& fields) {
  return key_of(type_id, first_field_text(cardimport_notetype_cached(index, type_id), fields));
}

ImportNoteIndex cardimport_index_notes(Store& s) {
  ImportNoteIndex index;
  index.store = &s;
  for (const json* note : store_list(s, "cardnotes")) {
    const std::string type = json_get_string(*note, "type");
    // emplace keeps the first entry, so when several live notes share a key, the first one listed
    // is the one an import finds.
    index.by_key.emplace(cardimport_note_key(index, type, note_fields(*note)), json_get_string(*note, "id"));
  }
  return index;
}

bool cardimport_update_note(Store& s, std::string_view note_id, const FieldMap& fields,
                            const std::vector<std::string>& tags, std::string_view deck_id, int32_t day,
                            DeckImportResult& r) {
  json* note = store_get(s, "cardnotes", note_id);
  if (!note) return false;
  const FieldMap before = note_fields(*note);
  FieldMap merged = before;
  // Fields the import doesn't name keep their text, while a named one replaces it even when empty:
  // {Front: a, Back: b} merged with {Back: c} gives {Front: a, Back: c}.
  for (const auto& [name, text] : fields) merged[name] = text;
  const std::vector<std::string> tags_before = note_tags(*note);
  std::vector<std::string> all_tags = tags_before;
  all_tags.insert(all_tags.end(), tags.begin(), tags.end());
  json tagged = json::object();  // the tags as the note would store them
  note_set_tags(tagged, all_tags);
  // The merged tags were passed through a scratch object, so both sides are compared in stored
  // form and the live note stays untouched when nothing differs.
  if (merged == before && note_tags(tagged) == tags_before) return false;
  (*note)["tags"] = std::move(tagged["tags"]);
  note_set_fields(*note, merged);
  const std::string id(note_id);
  // note_update_cards below gets just the id, so the new fields and tags must be in the note
  // before it runs.
  store_touch(s, "cardnotes", id);
  // The growth of the note's card count: made minus removed.
  const CardCounts counts = note_update_cards(s, id, deck_id, day);
  // Made cards sit in the low 32 bits, removed ones in the high 32. 3 made and 1 removed add 2 to
  // cards_added; a note that loses as many as it gains, or more, adds nothing.
  const int64_t made = static_cast<int64_t>(counts & 0xffffffffu), removed = static_cast<int64_t>(counts >> 32);
  if (made > removed) r.cards_added += static_cast<int32_t>(made - removed);
  return true;
}

DeckImportResult cardimport_add_drafts(Store& s, const std::vector<CardDraft>& drafts, std::string_view deck_id,
                                       IfPresentPolicy policy, int32_t day, const json& extra,
                                       const ImportProgress& progress) {
  DeckImportResult r;
  std::string target(deck_id);
  if (target.empty() || !store_get(s, "decks", target)) target = deck_find_or_create(s, "Imported");
  const json* deck = store_get(s, "decks", target);
  const std::string deck_name = deck ? json_get_string(*deck, "name") : std::string();
  const int64_t decks_before = store_count(s, "decks");
  ImportNoteIndex index = cardimport_index_notes(s);
  for (size_t i = 0; i < drafts.size(); ++i) {
    cardimport_report(progress, i, drafts.size());
    const CardDraft& d = drafts[i];
    // With target "Bio" and subdeck "Cells" the note goes to "Bio::Cells".
    const std::string draft_deck = d.subdeck.empty() ? target : deck_find_or_create(s, deck_name + "::" + d.subdeck);
    const NoteType& type = cardimport_notetype_cached(index, d.note_type);
    const size_t cards = note_card_ordinals(type, d.fields).size();
    // A draft whose fields yield no card counts as a skipped entry and never reaches the duplicate
    // lookup.
    if (cards == 0) {
      ++r.entries_skipped;
      continue;
    }
    const std::string key = cardimport_note_key(index, d.note_type, d.fields);
    const auto found = index.by_key.find(key);
    // kIfPresentAdd adds even when the key is known. Under the other policies the second of two
    // equal drafts meets the first: with kIfPresentSkip that makes one note added and one
    // duplicate skipped.
    if (policy == kIfPresentAdd || found == index.by_key.end()) {
      const json& note = note_add(s, draft_deck, d.note_type, d.fields, d.tags, day, extra);
      const std::string id = json_get_string(note, "id");
      // From here on the key names the new note. The insert may rehash the map and invalidate
      // `found`, which therefore must not be used after it.
      index.by_key[key] = id;
      ++r.notes_added;
      r.cards_added += static_cast<int32_t>(cards);  // a new note gets one card per ordinal
    } else if (policy == kIfPresentUpdate &&
               cardimport_update_note(s, found->second, d.fields, d.tags, draft_deck, day, r)) {
      ++r.notes_updated;
    } else {
      // Reached under kIfPresentSkip, and also when an update changed nothing or its note is gone.
      ++r.duplicates_skipped;
    }
  }
  r.decks_made = static_cast<int32_t>(store_count(s, "decks") - decks_before);
  return r;
}

void cardimport_count_phrase(std::vector<std::string>& phrases, int64_t count, std::string_view singular,
                             std::string_view plural) {
  if (count == 0) return;
  std::string phrase = std::to_string(count);
  phrase += ' ';
  phrase += count == 1 ? singular : plural;
  phrases.push_back(std::move(phrase));
}

std::string cardimport_summary(const DeckImportResult& r) {
  if (!r.error.empty()) return r.error;
  std::vector<std::string> phrases;
  cardimport_count_phrase(phrases, r.notes_added, "note added", "notes added");
  // The notes phrase is the last one in the list here, so the card count attaches to it: 2 notes
  // and 3 cards read "2 notes added (3 cards)".
  if (r.notes_added != 0 && r.cards_added != 0)
    phrases.back() += " (" + std::to_string(r.cards_added) + (r.cards_added == 1 ? " card)" : " cards)");
  cardimport_count_phrase(phrases, r.notes_updated, "updated", "updated");
  // Cards that updates alone made are told on their own.
  if (r.notes_added == 0) cardimport_count_phrase(phrases, r.cards_added, "card added", "cards added");
  cardimport_count_phrase(phrases, r.duplicates_skipped, "duplicate skipped", "duplicates skipped");
  cardimport_count_phrase(phrases, r.entries_skipped, "entry skipped", "entries skipped");
  cardimport_count_phrase(phrases, r.decks_made, "deck made", "decks made");
  cardimport_count_phrase(phrases, r.card_types_added, "card type added", "card types added");
  if (phrases.empty()) return "Nothing new to import.";
  std::string line;
  for (const std::string& p : phrases) {
    if (!line.empty()) line += ", ";
    line += p;
  }
  return line + ".";
}

// Makes a pass over the notes of the type on each call and returns the first match; for many
// lookups the index is cheaper. A missing first field counts as empty text and so matches a note
// whose first field is empty.
std::string cardimport_find_duplicate(Store& s, std::string_view type_id, const FieldMap& fields) {
  const NoteType type = notetype_by_id(s, type_id);
  const std::string field = type.fields.empty() ? std::string() : type.fields.front();
  const auto it = fields.find(field);
  const std::string wanted = key_of(type_id, it == fields.end() ? std::string_view() : std::string_view(it->second));
  for (const json* note : store_list(s, "cardnotes", [&](const json& n) {
         const json* t = json_find_member(n, "type");
         return t && t->is_string() && t->get_ref<const std::string&>() == type_id;
       })) {
    const std::string text = field.empty() ? std::string() : json_get_string(*note, "f:" + field);
    if (key_of(type_id, text) == wanted) return json_get_string(*note, "id");
  }
  return std::string();
}

// Stored types are tried first, by name or id, so a stored type called "Cloze" wins over the
// built-in fallback below.
std::string cardimport_notetype_from_name(Store& s, std::string_view name) {
  const std::string t = text_lower(text_trim(name));
  if (t.empty()) return std::string();
  for (const NoteType& type : notetype_list(s))
    if (text_lower(type.name) == t || text_lower(type.id) == t) return type.id;
  if (t == "basic") return "nt-basic";
  if (t == "cloze") return "nt-cloze";
  // The looser tests run from "reverse" to "type", so a name holding both words becomes a reversed
  // type. "Basic (optional reversed card)" gives nt-basic-optional-reversed.
  if (t.find("reverse") != std::string::npos)
    return t.find("optional") != std::string::npos ? "nt-basic-optional-reversed" : "nt-basic-reversed";
  if (t.find("type") != std::string::npos) return "nt-basic-typein";
  return std::string();
}
