/*
 * Turns one question into a basic flashcard note, at most once per question. The note carries a
 * "source" made from the question id, and the live notes are searched for that string before
 * anything is built, so a repeated call returns the earlier note's id. Otherwise the record is
 * parsed, a deck is settled, and the front and back texts are composed for the new note.
 */
#include "quiz/mistakes.h"

#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "core/json_util.h"
#include "quiz/marking.h"
#include "quiz/question.h"

namespace {

// The id of the first live note made from the question; empty when none.
std::string note_of_source(Store& s, const std::string& source) {
  std::string found;
  store_for_each_live(s, "cardnotes", [&](const json& note) {
    // The callback cannot end the walk, so once an id is found it skips the later notes and the
    // first match stands.
    if (!found.empty()) return;
    auto it = note.find("source");
    if (it != note.end() && it->is_string() && it->get_ref<const std::string&>() == source) {
      found = json_get_string(note, "id");
    }
  });
  return found;
}

std::string front_text(Store& s, const Question& q) {
  std::string out;
  if (!q.case_id.empty()) {
    if (const json* c = store_get(s, "cases", q.case_id)) out += json_get_string(*c, "text") + "\n\n";
  }
  if (q.type == "emq" && !q.theme.empty()) out += q.theme + "\n";
  out += q.stem;
  if (q.type == "mcq" || q.type == "multi" || q.type == "emq") {
    for (size_t i = 0; i < q.options.size(); ++i) {
      out += '\n';
      out += static_cast<char>('A' + i);
      out += ") " + q.options[i];
    }
  }
  if (q.type == "emq") {
    for (size_t i = 0; i < q.stems.size(); ++i) out += "\n" + std::to_string(i + 1) + ". " + q.stems[i].text;
  }
  if (q.type == "match") {
    // Only the left halves are listed, because q.pairs holds the right pairing.
    for (const auto& pair : q.pairs) out += "\n- " + pair.first;
  }
  if (q.type == "order") {
    for (const std::string& item : q.items) out += "\n- " + item;
  }
  return out;
}

}  // namespace

std::string quiz_mistakes_to_cards(Store& s, std::string_view question_id, int day, std::string_view deck_id) {
  const json* record = store_get(s, "questions", question_id);
  if (!record) return {};
  const std::string source = "question:" + std::string(question_id);
  std::string made = note_of_source(s, source);
  if (!made.empty()) return made;

  const Question q = question_from_json(*record);
  const std::string bank_id = json_get_string(*record, "bank_id");
  std::string deck(deck_id);
  // A deck id that finds no record is treated like an empty one. A bank named "Renal" then gives
  // "Quiz mistakes::Renal", a bank that is gone "Quiz mistakes::Questions".
  if (deck.empty() || !store_get(s, "decks", deck)) {
    const json* bank = store_get(s, "banks", bank_id);
    deck = deck_find_or_create(s, "Quiz mistakes::" + (bank ? json_get_string(*bank, "name") : "Questions"));
  }

  std::string back = question_answer_text(q);
  if (!q.explanation.empty()) back += "\n\n" + q.explanation;
  std::vector<std::string> tags = q.tags;
  tags.push_back("quiz-mistake");
  const FieldMap fields = {{"Front", front_text(s, q)}, {"Back", back}};
  const json extra = {{"source", source}};
  return json_get_string(note_add(s, deck, "nt-basic", fields, tags, day, extra), "id");
}
