// Today's review queue of a deck and its sub-decks: which new, review and
// learning cards are studied, in which order, under each deck's daily limits
// less what today's review log shows, with siblings buried. Pure reads of the
// Store, through one index per thread kept current with the Store's journal
// (built on one thread, it can be handed to another with its Store). Main
// thread, or any thread on a Store no other thread changes meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cards/sched/presets.h"
#include "cards/sched/records.h"
#include "core/store.h"

// What a session is asked to study.
struct StudyRequest {
  std::string deck_id;        // with its sub-decks; empty: all decks
  std::string query;          // non-empty: a custom study search instead of the deck queue
  int32_t limit = 0;          // custom study: > 0 cuts the ordered matches
  bool reschedule = true;     // custom study: false makes answers practice
  std::string order = "due";  // custom study: "due", "random", "added", "difficulty", "retrievability"
  int32_t new_limit = -1;     // >= 0 replaces new_per_day of every deck of the tree
  std::string mix;            // non-empty replaces the preset's mix
};

// One candidate card while the lists are built.
struct QueueEntry {
  json* card = nullptr;  // the live card record
  int64_t created_at = 0;
  int32_t ord = 0;
  int32_t due = 0;
  double diff = 5.0;
  double r = -2;  // retrievability now; below -1 until computed
  std::string id;
  uint64_t id_key = 0;  // text_prefix_key(id): orders ids without comparing the texts
  std::string note_id;
  uint32_t note_key = 0;  // the queue index's number for note_id
};

struct LearningEntry {
  int64_t due_at = 0;  // ms since 1970
  std::string card_id;
};

struct QueueResult {
  std::vector<std::string> new_ids;
  std::vector<std::string> review_ids;
  std::vector<LearningEntry> learning;  // by due_at, then card id
  Preset preset;                        // the deck's, else "preset-default"
};

struct DueCounts {
  int32_t new_cards = 0;
  int32_t learning = 0;
  int32_t review = 0;
};

// new_limit: the request's override, -1 for none. Empty deck id: all decks.
QueueResult queue_gather(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit);
// Sizes of the lists queue_gather gives for the same arguments, cached per
// Store generation, day and minute.
DueCounts queue_due_counts(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit);

struct QueueIndex;
// The calling thread's index of the store, brought up to date for the clock
// (with the due counts asked for so far) and taken out of the thread, so
// that it can go to another thread with the store.
std::shared_ptr<QueueIndex> queue_index_take(Store& s, const SchedClock& clock);
// Makes a taken index the calling thread's index of the store, which holds
// the records it was built from with nothing changed since (the content
// moved into it from the store it was built on is fine).
void queue_index_adopt(Store& s, std::shared_ptr<QueueIndex> index);

// Reorder the references in place by the preset's new_order / review_order.
void queue_order_new(std::vector<QueueEntry*>& list, const Preset& preset, int32_t day);
void queue_order_reviews(Store& s, std::vector<QueueEntry*>& list, const Preset& preset, const SchedClock& clock);

// Seed of the daily shuffles: the same all day, another the next day.
uint64_t queue_shuffle_seed(int32_t day, std::string_view tag);
