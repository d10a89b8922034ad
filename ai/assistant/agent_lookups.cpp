// The agent's JSON-only reply rules and its look-ups ("search", "read_note")
// answered from the student's notes, cards and questions.
#include <string>
#include <vector>

#include "ai/assistant/agent.h"
#include "cards/notes/notes.h"
#include "cards/sched/records.h"
#include "cards/search.h"
#include "core/store.h"
#include "core/text.h"
#include "docs/notes.h"

namespace {

// assistant_send puts this straight after the system prompt, hence the two line breaks at the
// start. The member names "say" and "actions" are the ones agent_parse_actions looks for, so
// change both together.
constexpr const char kJsonReplyRules[] =
    "\n"
    "\n"
    "HOW TO REPLY: instead of text and an ```actions block, reply with ONLY JSON, one object:\n"
    "{\"say\": \"what you tell the student (Markdown allowed)\", \"actions\": [the action objects described above]}\n"
    "When the student asks you to make, add, plan or start something, put it in \"actions\" (for example {\"do\": \"add_cards\", \"deck\": \"...\", \"cards\": [{\"front\": \"...\", \"back\": \"...\"}]}) and keep \"say\" short - don't write the cards or questions out in \"say\". Use \"actions\": [] when nothing needs doing.";

constexpr size_t kSearchNotes = 8;
constexpr size_t kSearchCards = 8;
constexpr size_t kSearchQuestions = 6;
constexpr size_t kExcerptBefore = 150;
constexpr size_t kExcerptBytes = 400;
constexpr size_t kReadNoteBytes = 10000;

// Up to 400 bytes of the body on one line, from 150 bytes before the first
// word of the query (from the start when it is near the start or missing).
std::string note_excerpt(const std::string& body, const std::string& query) {
  // For a one-word query find gives npos, and substr then takes the whole query.
  const std::string word = query.substr(0, query.find(' '));
  // The offset is found in the lower-cased copy but used on the original body, so it relies on
  // text_lower keeping every byte in its place.
  const size_t at = text_lower(body).find(text_lower(word));
  // A word at byte 1000 starts the excerpt at 850; one at byte 90 starts it at 0, which also keeps
  // the unsigned subtraction from wrapping.
  size_t start = at == std::string::npos || at < kExcerptBefore ? 0 : at - kExcerptBefore;
  // Never begin inside a character.
  while (start < body.size() && (static_cast<unsigned char>(body[start]) & 0xC0) == 0x80) ++start;
  const std::string cut = utf8_truncate(std::string_view(body).substr(start), kExcerptBytes);
  return agent_one_line(utf8_sanitize(cut), kExcerptBytes);
}

std::string card_side(const json& card, std::string_view key, size_t n) {
  // Markers go before the cut, so they don't use up the n allowed for the text.
  return agent_one_line(note_strip_markers(json_get_string(card, key)), n);
}

// Notes, cards and questions each have their own cap, so many matching notes can't crowd out the
// cards. The heading repeats the query, which tells the model which result belongs to which
// search.
std::string search_section(Store& store, const json& action) {
  const std::string query = text_trim(json_get_string(action, "query"));
  std::string out = "\n## search \"" + query + "\"\n";
  if (query.empty()) out += "(no words given)\n";
  bool found = false;
  const std::vector<const json*> notes = notes_list(store, query);
  for (size_t i = 0; i < notes.size() && i < kSearchNotes; ++i) {
    out += "note \"" + json_get_string(*notes[i], "title") + "\": ..." +
           note_excerpt(json_get_string(*notes[i], "body"), query) + "...\n";
    found = true;
  }
  const CardSearchResult cards = cardsearch_run(store, query, sched_clock_now());
  for (size_t i = 0; i < cards.matches.size() && i < kSearchCards; ++i) {
    out += "card: " + card_side(*cards.matches[i], "front", 120) + " -> " + card_side(*cards.matches[i], "back", 160) +
           "\n";
    found = true;
  }
  size_t questions = 0;
  store_for_each_live(store, "questions", [&](const json& question) {
    // The callback returns nothing and so can't end the walk; once six questions are in, it just
    // passes over the rest.
    if (questions >= kSearchQuestions) return;
    const std::string stem = json_get_string(question, "stem");
    if (!text_contains_nocase(stem, query)) return;
    out += "quiz question: " + agent_one_line(stem, 160) + "\n";
    ++questions;
  });
  // found covers notes and cards, while questions are known by their count, so both must be empty
  // here.
  if (!found && questions == 0) out += "(nothing found)\n";
  return out;
}

// The first note in list order whose title contains the wanted text is the one returned, even if a
// later title matches exactly. Unlike a search excerpt, the body keeps its line breaks.
std::string read_note_section(Store& store, const json& action) {
  const std::string wanted = text_trim(json_get_string(action, "title"));
  std::string out = "\n## read_note \"" + wanted + "\"\n";
  // An empty title skips the walk and gets the "no note" line, rather than whichever note comes
  // first.
  if (!wanted.empty()) {
    for (const json* note : notes_list(store, "")) {
      const std::string title = json_get_string(*note, "title");
      if (!text_contains_nocase(title, wanted)) continue;
      return out + title + ":\n" + utf8_truncate(utf8_sanitize(json_get_string(*note, "body")), kReadNoteBytes) + "\n";
    }
  }
  return out + "(no note with that title)\n";
}

}  // namespace

std::string agent_json_reply_rules() { return kJsonReplyRules; }

// Runs the look-ups in the order given and passes over other kinds. The heading line isn't counted
// in the budget, and it is all that comes back when actions is no array.
std::string agent_run_lookups(Store& store, const json& actions) {
  std::string out = "Results of your look-ups (from Vardel Dedur, not from the student):\n";
  if (!actions.is_array()) return out;
  size_t budget = kAgentLookupBudget;
  for (const json& action : actions) {
    const std::string kind = agent_action_kind(action);
    std::string section;
    if (kind == "search") section = search_section(store, action);
    else if (kind == "read_note") section = read_note_section(store, action);
    else continue;
    // A section that fills the budget, cut or not, is the last one.
    const bool last = section.size() >= budget;
    out += last ? utf8_truncate(section, budget) : section;
    if (last) break;
    budget -= section.size();
  }
  return out;
}
