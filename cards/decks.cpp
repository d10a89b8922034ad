/*
 * Keeps the deck tree, which exists only as paths in the deck names, and links decks to courses.
 * Tree lookups compare normalised, lower-cased names, so a walk over the live decks stands in for
 * parent and child links. Creating and finding call each other to fill in missing parents, and
 * renaming rewrites the names of a whole subtree after checking for clashes. Changes made in place
 * to a record are followed by store_touch; a changed copy goes through store_put.
 */
#include "cards/decks.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/files.h"
#include "core/records.h"
#include "core/text.h"

namespace {

std::string name_key(std::string_view name) { return text_lower(deck_normalize_name(name)); }

std::string stored_name(const json& deck) { return json_get_string(deck, "name"); }

}  // namespace

std::string deck_normalize_name(std::string_view name) {
  // " A :: ::b::" splits into "A", "", "b" and "", and gives "A::b". The joint goes in only before
  // a second kept part.
  std::string out;
  size_t from = 0;
  while (true) {
    size_t at = name.find("::", from);
    std::string part = text_trim(name.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (!part.empty()) {
      if (!out.empty()) out += "::";
      out += part;
    }
    if (at == std::string_view::npos) break;
    from = at + 2;
  }
  return out;
}

json& deck_create(Store& s, std::string_view name, std::string_view description) {
  std::string normalised = deck_normalize_name(name);
  if (normalised.empty()) normalised = "Deck";
  const std::string parent = text_path_parent(normalised);
  // deck_find_or_create calls back into this function for a missing parent, with one part less
  // each time, until a name has no parent. For "A::B::C" in an empty store the records are made in
  // the order "A", "A::B", "A::B::C".
  if (!parent.empty()) deck_find_or_create(s, parent);
  json record = {{"name", normalised}, {"description", std::string(description)}};
  return store_put(s, "decks", record);
}

std::string deck_find_or_create(Store& s, std::string_view name) {
  std::string normalised = deck_normalize_name(name);
  if (normalised.empty()) normalised = "Default";
  const std::string key = text_lower(normalised);
  for (const json* deck : store_list(s, "decks")) {
    if (name_key(stored_name(*deck)) == key) return json_get_string(*deck, "id");
  }
  return json_get_string(deck_create(s, normalised, ""), "id");
}

std::vector<std::string> deck_with_subdecks(Store& s, std::string_view deck_id) {
  std::vector<std::string> ids;
  const json* deck = store_get(s, "decks", deck_id);
  if (!deck) return ids;
  ids.emplace_back(deck_id);
  const std::string key = name_key(stored_name(*deck));
  for (const json* d : store_list(s, "decks")) {
    std::string id = json_get_string(*d, "id");
    if (id != deck_id && text_path_lies_under(name_key(stored_name(*d)), key)) ids.push_back(std::move(id));
  }
  return ids;
}

std::vector<std::string> deck_children(Store& s, std::string_view deck_id) {
  std::vector<std::string> ids;
  const json* deck = store_get(s, "decks", deck_id);
  if (!deck) return ids;
  const std::string key = name_key(stored_name(*deck));
  for (const json* d : store_list(s, "decks")) {
    std::string id = json_get_string(*d, "id");
    // Compares the direct parent only: "A::B::C" is a child of "A::B" and never of "A", even when
    // no deck "A::B" exists.
    if (id != deck_id && text_lower(text_path_parent(deck_normalize_name(stored_name(*d)))) == key) {
      ids.push_back(std::move(id));
    }
  }
  return ids;
}

std::vector<json*> deck_list(Store& s) {
  return records_sort_by_path(store_list(s, "decks"), [](const json& d) { return name_key(stored_name(d)); });
}

bool deck_rename(Store& s, std::string_view deck_id, std::string_view new_name) {
  const json* deck = store_get(s, "decks", deck_id);
  const std::string target = deck_normalize_name(new_name);
  if (!deck || target.empty()) return false;
  // A copy, since the loop at the end renames this deck first and the sub-decks must still be cut
  // at the old length.
  const std::string old_path = deck_normalize_name(stored_name(*deck));
  if (text_path_lies_under(text_lower(target), text_lower(old_path))) return false;

  // The deck and everything under it, and the name each would get. None may
  // land on the name of a deck that isn't moving.
  const std::vector<std::string> ids = deck_with_subdecks(s, deck_id);
  const auto renamed = [&](const json& d) {
    const std::string own = deck_normalize_name(stored_name(d));
    // From "Bio" to "Sci::Bio", the sub-deck "Bio::Cells" keeps what follows the first 3
    // characters and becomes "Sci::Bio::Cells". The min keeps substr from throwing on a name
    // shorter than the old path.
    return target + own.substr(std::min(old_path.size(), own.size()));
  };
  std::unordered_set<std::string> new_keys;
  for (const std::string& id : ids) new_keys.insert(text_lower(renamed(*store_get(s, "decks", id))));
  const std::unordered_set<std::string> moving(ids.begin(), ids.end());
  for (const json* d : store_list(s, "decks")) {
    if (!moving.contains(json_get_string(*d, "id")) && new_keys.contains(name_key(stored_name(*d)))) return false;
  }

  // The checks that can refuse are behind this point; creating the parent is the first change to
  // the store.
  const std::string parent = text_path_parent(target);
  if (!parent.empty()) deck_find_or_create(s, parent);
  for (const std::string& id : ids) {
    json* d = store_get(s, "decks", id);
    if (!d) continue;
    (*d)["name"] = renamed(*d);
    store_touch(s, "decks", id);
  }
  return true;
}

std::string deck_subject_id(Store& s, const json& deck) {
  const std::string own = json_get_string(deck, "subject_id");
  // Ends the search, so a deck set to have no course isn't given one from its name.
  if (own == "none") return {};
  if (!own.empty() && store_get(s, "subjects", own)) return own;

  const std::string name = stored_name(deck);
  const size_t sep = name.find("::");
  const std::string top = name.substr(0, sep);
  if (sep != std::string::npos) {
    // A sub-deck follows the course of the first deck named like its top level.
    for (const json* d : store_list(s, "decks")) {
      if (stored_name(*d) != top) continue;
      const std::string parent_subject = json_get_string(*d, "subject_id");
      if (!parent_subject.empty() && parent_subject != "none" && store_get(s, "subjects", parent_subject)) {
        return parent_subject;
      }
      break;
    }
  }

  // By name: an equal course name wins; else the longest course name that
  // the deck's name continues with a blank or a hyphen.
  const std::string key = text_lower(top);
  std::string best;
  size_t best_len = 0;
  for (const json* subject : store_list(s, "subjects")) {
    const std::string subject_name = text_lower(text_trim(json_get_string(*subject, "name")));
    if (subject_name.empty()) continue;
    if (subject_name == key) return json_get_string(*subject, "id");
    const size_t n = subject_name.size();
    // "math-2 algebra" begins with both "math" and "math-2"; the second wins with 6 characters
    // over 4. "mat" fails because an "h" follows it. The test n < key.size() comes first so that
    // key[n] is a character of the name.
    if (n < key.size() && key.compare(0, n, subject_name) == 0 && (key[n] == ' ' || key[n] == '-') && n > best_len) {
      best = json_get_string(*subject, "id");
      best_len = n;
    }
  }
  return best;
}

void deck_set_subject(Store& s, std::string_view deck_id, std::string_view subject_id) {
  const json* deck = store_get(s, "decks", deck_id);
  if (!deck) return;
  json copy = *deck;
  // The word marks a choice: an empty field would send deck_subject_id on to the names.
  copy["subject_id"] = subject_id.empty() ? std::string("none") : std::string(subject_id);
  store_put(s, "decks", copy);
}

void deck_move_cards(Store& s, const std::vector<std::string>& card_ids, std::string_view deck_id) {
  if (!store_get(s, "decks", deck_id)) return;
  for (const std::string& id : card_ids) {
    json* card = store_get(s, "cards", id);
    // A card already in the deck isn't touched, so it isn't reported as changed.
    if (!card || json_get_string(*card, "deck_id") == deck_id) continue;
    (*card)["deck_id"] = std::string(deck_id);
    store_touch(s, "cards", id);
  }
}
