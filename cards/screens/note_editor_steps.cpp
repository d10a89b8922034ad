// The add-cards editor's working parts: loading an edited note, the
// duplicate check, the gap button's text, the refusals and toasts, and
// storing a press. Nothing here draws.
#include <algorithm>
#include <utility>

#include "app/toasts.h"
#include "cards/card_labels.h"
#include "cards/decks.h"
#include "cards/notes/render.h"
#include "cards/plugins_menu.h"
#include "cards/screens/note_editor.h"
#include "cards/tags.h"
#include "core/text.h"

std::vector<NoteType> cardimport_editor_types(std::vector<NoteType> listed) {
  const std::vector<NoteType>& builtins = notetype_builtins();
  // A built-in ranks by its position; the others all get the size of the list and so tie behind
  // the built-ins. The stable sort then keeps tied types in the order they came. Both returns have
  // to be size_t, or the lambda's return type couldn't be deduced.
  auto rank = [&](const NoteType& t) {
    for (size_t i = 0; i < builtins.size(); ++i)
      if (builtins[i].id == t.id) return i;
    return builtins.size();
  };
  std::stable_sort(listed.begin(), listed.end(), [&](const NoteType& a, const NoteType& b) { return rank(a) < rank(b); });
  return listed;
}

const char* cardimport_editor_type_note(const NoteType& type) {
  if (type.id == "nt-basic") return "one card: front -> back";
  if (type.id == "nt-basic-reversed") return "two cards: front -> back and back -> front";
  if (type.id == "nt-basic-optional-reversed") return "the reverse card only when you tick it";
  if (type.id == "nt-basic-typein") return "you type the answer";
  // Reached after the ids above, so it covers every cloze type not named there, the user's own
  // included.
  if (type.cloze) return "fill in the gaps: {{c1::word}} hides a word";
  return "your own card type";
}

void cardimport_editor_load(Store& s, CardsScreenState& st, const json& note) {
  const std::string id = json_get_string(note, "id");
  st.ne_type_id = json_get_string(note, "type");
  st.ne_fields = note_fields(note);
  st.ne_tags_text = cards_join_words(note_tags(note));
  const std::vector<json*> cards = note_cards(s, id);
  // The editor holds one deck per note and takes the first card's. A note without cards leaves it
  // empty, which keeps Save disabled until a deck is chosen.
  st.ne_deck_id = cards.empty() ? std::string() : json_get_string(*cards.front(), "deck_id");
}

// The separators keep neighbouring parts from running together: without them, a field "a" with
// text "bc" and a field "ab" with text "c" would give the same key. This holds as long as the
// texts don't contain those two bytes themselves.
std::string cardimport_editor_key(std::string_view type_id, const FieldMap& texts) {
  std::string key(type_id);
  for (const auto& [name, text] : texts) {
    key.push_back('\x1f');
    key += name;
    key.push_back('\x1e');
    key += text;
  }
  return key;
}

bool cardimport_editor_duplicate(Store& s, CardsScreenState& st, std::string_view type_id) {
  std::string key = cardimport_editor_key(type_id, st.ne_fields);
  // The cached answer is the found note's id, where empty means no duplicate. Both the typed note
  // and the Store's generation have to match, since another note may have been added or deleted
  // meanwhile.
  if (key == st.ne_dup_key && s.generation == st.ne_dup_generation) return !st.ne_dup_note.empty();
  // Until the index is complete (a few frames after the page opens on a
  // large collection) nothing is known: asked again next frame.
  st.ne_dup_note.clear();
  st.ne_dup_generation = -1;
  if (!duplicate_index_update(st.ne_dup_index, s, kNoteEditorIndexSlice)) return false;
  st.ne_dup_note = duplicate_index_find(st.ne_dup_index, s, type_id, st.ne_fields);
  // Key and generation are kept only after a finished search, so an unfinished index can't pass
  // for "no duplicate". The key is moved, so it can't be used after this.
  st.ne_dup_key = std::move(key);
  st.ne_dup_generation = s.generation;
  return !st.ne_dup_note.empty();
}

int32_t cardimport_editor_next_gap(std::string_view text) {
  // Relies on note_cloze_numbers giving the highest number last. Unused numbers in between aren't
  // filled: c1 and c3 lead to 4. A text without gaps starts at 1.
  const std::vector<int> numbers = note_cloze_numbers(text);
  return numbers.empty() ? 1 : numbers.back() + 1;
}

void cardimport_editor_append_gap(std::string& text, int32_t n) {
  // Only a space counts as a blank here, so a text ending in a line break gets one too. "The
  // heart" with n = 1 becomes "The heart {{c1::}}".
  if (!text.empty() && text.back() != ' ') text.push_back(' ');
  text += "{{c" + std::to_string(n) + "::}}";
}

// Walking the type's own fields drops texts left from a type chosen before. Trimming serves the
// blank test alone; the stored text keeps its spaces. A field the user emptied is absent from the
// result.
FieldMap cardimport_editor_stored_fields(const NoteType& type, const FieldMap& texts) {
  FieldMap out;
  for (const std::string& name : type.fields) {
    auto it = texts.find(name);
    if (it != texts.end() && !text_trim(it->second).empty()) out[name] = it->second;
  }
  return out;
}

// The deck is checked first, so with neither deck nor card the user reads about the deck. The
// caller takes an empty string as leave to store.
std::string cardimport_editor_refusal(const NoteType& type, bool cards_made, bool has_deck) {
  if (!has_deck) return "Choose a deck first (or make one on the Flashcards page).";
  if (cards_made) return {};
  if (type.cloze) return "There's no {{c1::...}} gap in the text - nothing to ask.";
  return "That makes no card: the question side would be empty.";
}

std::string cardimport_editor_saved_toast(CardCounts counts) {
  // One number carries both counts, created in the low 32 bits and removed in the high 32.
  // 0x0000000100000002 means 2 created and 1 removed, and the toast has a sentence for each; a
  // count of zero adds none.
  const auto created = static_cast<uint32_t>(counts & 0xFFFFFFFFu);
  const auto removed = static_cast<uint32_t>(counts >> 32);
  std::string text = "Saved.";
  if (created > 0) text += " " + std::to_string(created) + " new card(s).";
  if (removed > 0) text += " " + std::to_string(removed) + " card(s) no longer needed were removed.";
  return text;
}

std::string cardimport_editor_added_toast(size_t cards) {
  return cards < 2 ? std::string("Added") : "Added (" + std::to_string(cards) + " cards)";
}

// The receiver gets the names of the type and deck as given by the caller, not their ids, under a
// single "note" key.
json cardimport_editor_payload(std::string_view note_id, std::string_view type_name, const FieldMap& fields,
                               const std::vector<std::string>& tags, std::string_view deck_name) {
  json field_texts = json::object();
  for (const auto& [name, text] : fields) field_texts[name] = text;
  json note = {{"id", note_id}, {"type", type_name}, {"fields", std::move(field_texts)}, {"tags", tags},
               {"deck", deck_name}};
  return {{"note", std::move(note)}};
}

bool cardimport_editor_press(App& app, CardsScreenState& st, const NoteType& type, bool cards_made) {
  // A deck deleted while the page is open counts as none: its cards would be swept.
  const bool has_deck = !st.ne_deck_id.empty() && store_get(app.store, "decks", st.ne_deck_id);
  // Set on each press, so one that goes through also clears the error line of an earlier one.
  st.ne_error = cardimport_editor_refusal(type, cards_made, has_deck);
  if (!st.ne_error.empty()) return false;
  const FieldMap fields = cardimport_editor_stored_fields(type, st.ne_fields);
  const std::vector<std::string> tags = tag_parse_list(st.ne_tags_text);

  if (!st.ne_note_id.empty()) {
    const std::string id = st.ne_note_id;
    json* note = store_get(app.store, "cardnotes", id);
    if (!note) {
      app_show_toast(app.toasts, "That note was deleted.", false, app.app_time);
      cards_set_page(st, st.ne_return_page);
      return true;
    }
    // The note is changed in place inside the Store, so store_touch has to follow once both
    // changes are made.
    note_set_fields(*note, fields);
    note_set_tags(*note, tags);
    store_touch(app.store, "cardnotes", id);
    // The ids are gathered before anything moves, so the loop doesn't walk cards while they
    // change. With cards in decks A, A and B and A chosen, just the third is moved.
    std::vector<std::string> elsewhere;
    for (const json* card : note_cards(app.store, id))
      if (json_get_string(*card, "deck_id") != st.ne_deck_id) elsewhere.push_back(json_get_string(*card, "id"));
    if (!elsewhere.empty()) deck_move_cards(app.store, elsewhere, st.ne_deck_id);
    // Comes after the move and gets the same deck, so cards the edit adds join the existing ones.
    // Its counts feed the toast.
    const CardCounts counts = note_update_cards(app.store, id, st.ne_deck_id, app.today);
    app_show_toast(app.toasts, cardimport_editor_saved_toast(counts), false, app.app_time);
    cards_set_page(st, st.ne_return_page);
    return true;
  }

  const std::string id =
      json_get_string(note_add(app.store, st.ne_deck_id, type.id, fields, tags, app.today, json::object()), "id");
  // Counted from the Store after adding, so the toast and the running total show the cards really
  // made and not the form's forecast.
  const size_t cards = note_cards(app.store, id).size();
  st.ne_added += static_cast<int32_t>(cards);
  app_show_toast(app.toasts, cardimport_editor_added_toast(cards), false, app.app_time);
  plugin_dispatch_event(app, "note_added",
                        cardimport_editor_payload(id, type.name, fields, tags, cards_deck_title(app, st.ne_deck_id)));
  // Type, deck and tags stay for the next note of the run; the texts go and the cursor returns to
  // the first field. The result is false although a note was stored, because the page stays open.
  st.ne_fields.clear();
  st.ne_focus_first = true;
  st.ne_preview = 0;
  return false;
}
