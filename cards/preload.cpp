#include "cards/preload.h"

#include <string>
#include <thread>

#include "cards/deck_counts.h"
#include "cards/sched/queue.h"
#include "cards/sched/revlog_index.h"

CardsPreload cards_preload(Store& s, const SchedClock& clock) {
  CardsPreload out;
  // All of it only reads the store: the tally is made beside the rest.
  std::thread tally([&] { out.tally = deck_card_tally_take(s); });
  // Every deck's counts, as the deck list asks for them (queue_due_counts
  // keeps them in the queue's index); the review-log index is built on the way.
  queue_due_counts(s, "", clock, -1);
  store_for_each_live(s, "decks", [&](const json& deck) {
    queue_due_counts(s, json_get_string(deck, "id"), clock, -1);
  });
  out.queue = queue_index_take(s, clock);
  out.revlog = revlog_index_take(s);
  tally.join();
  return out;
}

void cards_preload_adopt(Store& s, CardsPreload&& preload) {
  revlog_index_adopt(s, std::move(preload.revlog));
  queue_index_adopt(s, std::move(preload.queue));
  deck_card_tally_adopt(s, std::move(preload.tally));
}
