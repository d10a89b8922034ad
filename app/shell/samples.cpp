// The sample deck and quiz of a brand-new data folder.
#include <string>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "cards/sched/card_fields.h"

namespace {

struct SampleCard {
  const char* front;
  const char* back;
};

// Order matters: the position in this table gives each card its id and its stamp.
constexpr SampleCard kSampleCards[] = {
    {"What does spaced repetition do?",
     "Shows each card right before you'd forget it, so reviews get further apart as you learn."},
    {"How do I add my own cards?",
     "Flashcards > open a deck > fill in Front and Back. Or import a CSV, or let the AI make them from your "
     "notes."},
    {"What do the answer buttons mean?",
     "Again = forgot it. Hard = got it with effort. Good = normal recall. Easy = instant."},
};

}  // namespace

// The samples come in like records received from the server, stamped 1 to 6:
// they are not sent by themselves, and any other version of them wins a merge.
void app_first_run_samples(App& app, int32_t today) {
  Store& s = app.store;
  // Shared by all calls of add, so the stamps follow the call order: the deck gets 1, the three
  // cards 2 to 4, the quiz 5 and its question 6. Each parent is stored before the records that
  // name its id.
  int64_t stamp = 1;
  auto add = [&](const char* collection, json record) {
    record["created_at"] = stamp;
    record["updated_at"] = stamp;
    record["deleted"] = false;
    ++stamp;
    store_apply_remote(s, collection, record);
  };

  add("decks", {{"id", "sample-deck"},
                {"name", "Getting started"},
                {"description", "Delete me once you've made your own deck"}});
  int n = 1;
  for (const SampleCard& c : kSampleCards) {
    // Gives sample-card-1 to sample-card-3. The ids are fixed, so two fresh data folders hold the
    // same records and not two sets under different ids.
    json card = {{"id", "sample-card-" + std::to_string(n++)},
                 {"deck_id", "sample-deck"},
                 {"front", c.front},
                 {"back", c.back}};
    // Runs before add, so the scheduling fields are part of the record as it is stored.
    sched_card_reset_to_new(card, today);
    add("cards", std::move(card));
  }
  add("banks", {{"id", "sample-quiz"}, {"name", "Sample quiz"}, {"description", ""}});
  // The answer is an index from 0 into options: 1 is "Spaced repetition".
  add("questions",
      {{"id", "sample-question-1"},
       {"bank_id", "sample-quiz"},
       {"stem", "Which study technique spaces reviews out over time?"},
       {"options", json::array({"Cramming", "Spaced repetition", "Highlighting", "Re-reading"})},
       {"answer", 1},
       {"explanation", "Spaced repetition schedules reviews at growing intervals, which strengthens long-term memory."}});
}
