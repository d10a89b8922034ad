// AI replies holding card and question lists: the list finder always gives
// an array, empty exactly when it wrote one of its two messages (the "no
// list" one exactly when the reply has no "["), else starting with an object
// and the message untouched. The card and question readers and the card
// drafts give only whole items (trimmed texts, answers inside the options,
// cloze drafts with a gap) and a message exactly when they give none. Every
// text out is valid UTF-8 (the JSON parser accepts no other). The cards and
// questions read are then added to a small Store, as the generator's review
// adds them: every item is either added or counted as skipped, and a second
// adding into the same deck or bank adds nothing.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/deck_contents.h"
#include "cards/notes/notes.h"
#include "core/text.h"
#include "exchange/ai_reply.h"
#include "exchange/cards/ai_cards.h"

namespace {

void check_text(const std::string& s, bool may_be_empty) {
  if ((!may_be_empty && s.empty()) || text_trim(s) != s || !utf8_is_valid(s)) std::abort();
}

bool is_finder_message(const std::string& m) {
  return m == "The AI reply didn't contain a JSON list." || m == "Couldn't read the AI reply as JSON.";
}

// Adds the items twice into a store holding one deck and one bank, then the
// cards once more into a new deck.
void add_to_store(const std::vector<CardPair>& cards, const std::vector<QuestionDraft>& questions) {
  Store s;
  json deck = {{"id", "d1"}, {"name", "Deck"}};
  json bank = {{"id", "b1"}, {"name", "Bank"}};
  store_put(s, "decks", deck);
  store_put(s, "banks", bank);
  for (int round = 0; round < 3; ++round) {
    int skipped = -1;
    std::string used;
    const int added = deck_add_basic_cards(s, round < 2 ? "d1" : "", cards, 20000, &skipped, "AI deck", &used);
    if (added < 0 || skipped < 0 || static_cast<size_t>(added) + static_cast<size_t>(skipped) != cards.size())
      std::abort();
    if ((round < 2) != (used == "d1") || !store_get(s, "decks", used)) std::abort();
    if (round == 1 && added != 0) std::abort();
  }
  int first = 0;
  for (int round = 0; round < 2; ++round) {
    int skipped = -1;
    std::string used;
    const int added = records_add_questions(s, "b1", questions, &skipped, "AI quiz", &used);
    if (used != "b1" || added < 0 || skipped < 0 ||
        static_cast<size_t>(added) + static_cast<size_t>(skipped) != questions.size())
      std::abort();
    if (round == 0) first = added;
    if (round == 1 && added != 0) std::abort();
  }
  if (store_count(s, "questions", [](const json& q) { return json_get_string(q, "bank_id") == "b1"; }) != first)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const bool has_bracket = reply.find('[') != std::string_view::npos;

  std::string message = "untouched";
  const json list = ai_reply_json_list(reply, &message);
  if (!list.is_array()) std::abort();
  if (list.empty()) {
    if (message != (has_bracket ? "Couldn't read the AI reply as JSON." : "The AI reply didn't contain a JSON list."))
      std::abort();
  } else if (!list.front().is_object() || message != "untouched" || !has_bracket) {
    std::abort();
  }
  if (json_dump(ai_reply_json_list(reply, nullptr), -1) != json_dump(list, -1)) std::abort();
  if (const std::optional<json> tried = ai_reply_try_list(reply)) {
    if (!tried->is_array() || tried->empty() || !tried->front().is_object()) std::abort();
  }

  message = "left over";
  const std::vector<CardPair> cards = aigen_cards_from_reply(reply, &message);
  for (const CardPair& card : cards) {
    check_text(card.first, false);
    check_text(card.second, false);
  }
  if (cards.empty() ? !(is_finder_message(message) || message == "The AI reply had no usable cards.")
                    : !message.empty()) {
    std::abort();
  }

  message = "left over";
  const std::vector<QuestionDraft> questions = aigen_questions_from_reply(reply, &message);
  for (const QuestionDraft& q : questions) {
    check_text(q.stem, false);
    check_text(q.explanation, true);
    if (q.options.size() < 2 || q.answer < 0 || static_cast<size_t>(q.answer) >= q.options.size()) std::abort();
    for (const std::string& option : q.options) check_text(option, false);
  }
  if (questions.empty() ? !(is_finder_message(message) || message == "The AI reply had no usable questions.")
                        : !message.empty()) {
    std::abort();
  }

  add_to_store(cards, questions);

  std::string error = "left over";
  const std::vector<CardDraft> drafts = cardimport_from_ai_reply(reply, &error);
  for (const CardDraft& d : drafts) {
    if (!d.subdeck.empty() || d.line != 0) std::abort();
    for (const std::string& tag : d.tags) check_text(tag, false);
    for (const auto& [name, value] : d.fields) check_text(value, false);
    if (d.note_type == "nt-cloze") {
      const auto text = d.fields.find("Text");
      if (text == d.fields.end() || note_cloze_numbers(text->second).empty()) std::abort();
      if (d.fields.size() != (d.fields.count("Back Extra") ? 2u : 1u)) std::abort();
    } else if (d.note_type == "nt-basic" || d.note_type == "nt-basic-reversed") {
      if (d.fields.size() != 2 || !d.fields.count("Front") || !d.fields.count("Back")) std::abort();
    } else {
      std::abort();
    }
  }
  if (drafts.empty() ? !(is_finder_message(error) || error == "The AI reply had no usable cards.") : !error.empty())
    std::abort();
  return 0;
}
