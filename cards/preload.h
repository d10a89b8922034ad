// What the Cards screen's first frame and a study's first cards read (the
// review-log index, the review queue's index with every deck's due counts and
// the cards per deck), built for a Store off the UI thread, at start on the
// loading thread, and handed to the UI thread with the Store. Any thread, on
// a Store no other thread changes meanwhile.
#pragma once

#include <memory>

#include "cards/sched/records.h"
#include "core/store.h"

struct RevlogIndex;
struct QueueIndex;
struct DeckCardTally;

struct CardsPreload {
  std::shared_ptr<RevlogIndex> revlog;
  std::shared_ptr<QueueIndex> queue;
  std::shared_ptr<DeckCardTally> tally;
};

// Builds them on the calling thread for the clock's day and takes them out of
// the thread's caches.
CardsPreload cards_preload(Store& s, const SchedClock& clock);
// Makes them the calling thread's caches of the store, which holds the
// records they were built from with nothing changed since (the content moved
// into it from the store they were built on is fine).
void cards_preload_adopt(Store& s, CardsPreload&& preload);
