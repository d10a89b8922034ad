/*
 * Runs a study session over three lists: review ids and new ids, each read from a position onward,
 * and learning entries ordered by due time. queue_next_card chooses a card, queue_answer schedules
 * it and updates the lists, and queue_undo takes the latest answer back. Once there is an answer
 * to undo, list changes are logged as edits, and each undo entry marks where its edits begin. A
 * tally beside the lists holds note ids, live counts and the cards known to be gone, and it is
 * brought up to date through the store's journal, so counting needs no full scan each time.
 */
#include "cards/sched/session.h"

#include <algorithm>
#include <utility>

#include "cards/sched/answer.h"
#include "cards/sched/presets.h"
#include "cards/search.h"
#include "core/text.h"

namespace {

// How early a learning card may be shown once no review or new card is left.
constexpr int64_t kLearnAheadMs = 20 * 60 * 1000;

// Local midnight at the end of the clock's day, by the calendar.
int64_t end_of_today(const SchedClock& clock) { return sched_add_local_days_ms(clock.today_start_ms, 1); }

bool card_exists(Store& s, const std::string& id) { return store_get(s, "cards", id) != nullptr; }

// The review flag selects one of two parallel sets of fields, so the code below serves both lists.
std::vector<std::string>& ids_of(ReviewSession& S, bool review) { return review ? S.review_ids : S.new_ids; }
std::vector<std::string>& notes_of(ReviewSession& S, bool review) {
  return review ? S.tally.review_notes : S.tally.new_notes;
}
uint64_t& pos_of(ReviewSession& S, bool review) { return review ? S.review_pos : S.new_pos; }
int64_t& live_of(ReviewSession& S, bool review) { return review ? S.tally.live_review : S.tally.live_new; }

// The note lists run parallel to the id lists. A difference in length means that indexes no longer
// match, and then the tally is left alone until tally_rebuild.
bool tally_current(const ReviewSession& S) {
  return S.tally.ready && S.tally.new_notes.size() == S.new_ids.size() &&
         S.tally.review_notes.size() == S.review_ids.size();
}

// An entry from the position on came or went: counted unless its card is gone.
void count_entry(ReviewSession& S, bool review, const std::string& id, int64_t delta) {
  if (tally_current(S) && !S.tally.gone.contains(id)) live_of(S, review) += delta;
}

// learning_live: the learning list is known to name only live cards (it
// comes from the queue, which follows the store), so their thousands of
// look-ups are spared.
void tally_rebuild(const ReviewSession& session, Store& s, bool learning_live = false) {
  // The tally is derived from the lists and the store, so it is refreshed even through a const
  // reference. The session object itself must therefore not be defined const.
  ReviewSession& S = const_cast<ReviewSession&>(session);
  SessionTally& t = S.tally;
  t.gone.clear();
  // A later tally_sync follows the store's changes from this point.
  t.cursor = store_cursor(s);
  for (const bool review : {false, true}) {
    const std::vector<std::string>& ids = ids_of(S, review);
    std::vector<std::string>& notes = notes_of(S, review);
    notes.assign(ids.size(), std::string());
    int64_t live = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      const json* c = store_get(s, "cards", ids[i]);
      if (c) notes[i] = json_get_string(*c, "note_id");
      else t.gone.insert(ids[i]);
      // Entries before the position are noted too, as an undo can move the position back over
      // them, but only those from it on count as live.
      if (c && i >= pos_of(S, review)) ++live;
    }
    live_of(S, review) = live;
  }
  if (!learning_live) {
    for (const LearningEntry& e : S.learning) {
      if (!card_exists(s, e.card_id)) t.gone.insert(e.card_id);
    }
  }
  t.ready = true;
}

// Brings the counts up to date with cards deleted or restored meanwhile.
void tally_sync(const ReviewSession& session, Store& s) {
  ReviewSession& S = const_cast<ReviewSession&>(session);
  if (!tally_current(S)) return tally_rebuild(S, s);
  std::vector<std::string> changed;
  const bool followed = store_follow(s, S.tally.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "cards") changed.emplace_back(id);
  });
  if (!followed) return tally_rebuild(S, s);
  std::vector<const std::string*> flipped;
  for (const std::string& id : changed) {
    // Picks the cards whose presence in the store disagrees with the gone set: missing but not
    // listed, or listed but back again.
    if (card_exists(s, id) == S.tally.gone.contains(id)) flipped.push_back(&id);
  }
  if (flipped.size() > 16) return tally_rebuild(S, s);  // many deletions: one pass
  for (const std::string* id : flipped) {
    const bool gone = !card_exists(s, *id);
    if (gone == S.tally.gone.contains(*id)) continue;  // listed twice
    if (gone) S.tally.gone.insert(*id);
    else S.tally.gone.erase(*id);
    for (const bool review : {false, true}) {
      const std::vector<std::string>& ids = ids_of(S, review);
      // Counts occurrences and not just presence, as a practice card answered Again can stand in
      // the list twice. The min covers a position past the end.
      const int64_t n = std::count(ids.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(pos_of(S, review), ids.size())),
                                   ids.end(), *id);
      live_of(S, review) += gone ? -n : n;
    }
  }
}

SessionEdit list_edit(SessionEdit::Kind kind, bool review, uint64_t index) {
  SessionEdit edit;
  edit.kind = kind;
  edit.review = review;
  edit.index = index;
  return edit;
}

// Without an undo entry there is nothing to return to, so the change is not logged. Changes made
// between two answers are logged behind the earlier one and are reverted with it.
void record(ReviewSession& S, SessionEdit edit) {
  if (!S.undo.empty()) S.edits.push_back(std::move(edit));
}

void advance(ReviewSession& S, bool review) {
  uint64_t& pos = pos_of(S, review);
  // Counted while the position still points at the entry, which must exist. A card already known
  // to be gone was never in the live count, so nothing is subtracted for it.
  count_entry(S, review, ids_of(S, review)[pos], -1);
  record(S, list_edit(SessionEdit::kAdvance, review, pos));
  ++pos;
}

void erase_at(ReviewSession& S, bool review, uint64_t index) {
  std::vector<std::string>& ids = ids_of(S, review);
  std::vector<std::string>& notes = notes_of(S, review);
  // Read before the ids shrink: in between, the two lists differ in length and tally_current would
  // say false. The count is adjusted at this point for the same reason.
  const bool with_notes = tally_current(S);
  count_entry(S, review, ids[index], -1);
  SessionEdit edit = list_edit(SessionEdit::kErase, review, index);
  edit.id = std::move(ids[index]);
  ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(index));
  if (with_notes) {
    edit.note = std::move(notes[index]);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
  }
  record(S, std::move(edit));
}

void append(ReviewSession& S, bool review, const std::string& id, const std::string& note) {
  const bool with_notes = tally_current(S);
  ids_of(S, review).push_back(id);
  if (with_notes) notes_of(S, review).push_back(note);
  // Counted only after both lists have grown, when their lengths agree again. The edit needs no
  // index, since reverting it removes the last entry.
  count_entry(S, review, id, 1);
  record(S, list_edit(SessionEdit::kAppend, review, 0));
}

// Applies the inverse of one edit. Edits must be reverted newest first, because each index refers
// to the lists as they stood when that edit was made.
void revert(ReviewSession& S, SessionEdit& edit) {
  std::vector<std::string>& ids = ids_of(S, edit.review);
  std::vector<std::string>& notes = notes_of(S, edit.review);
  const bool with_notes = tally_current(S);
  switch (edit.kind) {
    case SessionEdit::kAdvance:
      pos_of(S, edit.review) = edit.index;
      count_entry(S, edit.review, ids[edit.index], 1);
      break;
    case SessionEdit::kErase:
      // The id is copied and not moved, as count_entry still reads it below; the count waits until
      // the notes match the ids again.
      ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(edit.index), edit.id);
      if (with_notes) notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(edit.index), std::move(edit.note));
      count_entry(S, edit.review, edit.id, 1);
      break;
    case SessionEdit::kAppend:
      count_entry(S, edit.review, ids.back(), -1);
      ids.pop_back();
      if (with_notes) notes.pop_back();
      break;
    case SessionEdit::kLearnErase:
      S.learning.insert(S.learning.begin() + static_cast<std::ptrdiff_t>(edit.index),
                        LearningEntry{edit.due_at, std::move(edit.id)});
      break;
    case SessionEdit::kLearnAppend:
      S.learning.pop_back();
      break;
    case SessionEdit::kLearnMove: {
      auto at = S.learning.begin() + static_cast<std::ptrdiff_t>(edit.index);
      // Sends the entry back to the end, where the move had taken it from: A C B with index 1
      // becomes A B C.
      std::rotate(at, at + 1, S.learning.end());
      break;
    }
    case SessionEdit::kLearnReplace:
      S.learning = std::move(edit.before);
      break;
  }
}

// Records the learning list before a change that is not one erase or move.
void record_learning(ReviewSession& S) {
  // Leaves before the whole list is copied when no undo could use the copy.
  if (S.undo.empty()) return;
  SessionEdit edit;
  edit.kind = SessionEdit::kLearnReplace;
  edit.before = S.learning;
  S.edits.push_back(std::move(edit));
}

// Passes missing cards by moving the position, so they stay in the list and an undo can step back
// to them. The tally must be in sync first, or advance would subtract cards that are gone but not
// yet listed as such.
void skip_missing(ReviewSession& S, Store& s, bool review) {
  const std::vector<std::string>& ids = ids_of(S, review);
  while (pos_of(S, review) < ids.size() && !card_exists(s, ids[pos_of(S, review)])) advance(S, review);
}

// Drops, from the position on, the other cards of the note; ids of missing
// cards stay.
void queue_bury_siblings(ReviewSession& S, Store& s, bool review, std::string_view card_id,
                         const std::string& note_id) {
  const std::vector<std::string>& ids = ids_of(S, review);
  const std::vector<std::string>& notes = notes_of(S, review);
  // After an erase the next entry sits at the same index, so i moves only when nothing was
  // removed. The caller makes sure that the notes match the ids and that the note id is not empty;
  // otherwise all cards without a note would pass for siblings.
  for (uint64_t i = pos_of(S, review); i < ids.size();) {
    if (notes[i] == note_id && ids[i] != card_id && card_exists(s, ids[i])) {
      erase_at(S, review, i);
    } else {
      ++i;
    }
  }
}

// Fills a session from a search in place of a deck. Each match that is not suspended goes to the
// review list whatever its state, so there are no new cards to mix in, and burying is off.
void start_custom(ReviewSession& S, Store& s, const StudyRequest& R, const SchedClock& clock) {
  std::vector<QueueEntry> entries;
  for (json* card : cardsearch_run(s, R.query, clock).matches) {
    if (sched_card_is_suspended(*card)) continue;
    QueueEntry e;
    e.card = card;
    e.created_at = json_get_int64(*card, "created_at", 0);
    e.ord = json_get_int(*card, "ord", 0);
    e.due = json_get_int(*card, "due", 0);
    e.diff = json_get_double(*card, "diff", 5.0);
    e.r = -2;
    e.id = json_get_string(*card, "id");
    e.id_key = text_prefix_key(e.id);
    e.note_id = json_get_string(*card, "note_id");
    entries.push_back(std::move(e));
  }
  std::vector<QueueEntry*> list;
  list.reserve(entries.size());
  // The pointers are taken only once entries is complete, as growing the vector would move its
  // elements.
  for (QueueEntry& e : entries) list.push_back(&e);

  Preset preset = sched_preset_init();
  if (R.order == "added") {
    queue_order_new(list, preset, clock.today);
  } else {
    preset.review_order = R.order;
    queue_order_reviews(s, list, preset, clock);
  }
  // Cut after ordering, so the limit keeps the first cards of the chosen order. Zero or less means
  // no limit.
  if (R.limit > 0 && static_cast<size_t>(R.limit) < list.size()) list.resize(static_cast<size_t>(R.limit));

  S.review_ids.reserve(list.size());
  for (const QueueEntry* e : list) S.review_ids.push_back(e->id);
  S.mix = "last";
  S.bury_new = false;
  S.bury_review = false;
}

}  // namespace

// Resets the lists, counters, undo entries and edits before filling, so nothing of an earlier
// session can be undone in this one. A request with a query ignores the deck and its limit for new
// cards.
void queue_start_session(ReviewSession& S, Store& s, const StudyRequest& R, const SchedClock& clock) {
  S.request = R;
  S.new_ids.clear();
  S.review_ids.clear();
  S.learning.clear();
  S.undo.clear();
  S.edits.clear();
  S.edits_base = 0;
  S.tally = SessionTally{};
  S.new_pos = 0;
  S.review_pos = 0;
  S.reviews_since_new = 0;
  S.answered = 0;
  S.again_count = 0;
  S.next_learning_at = 0;

  if (!R.query.empty()) {
    start_custom(S, s, R, clock);
    tally_rebuild(S, s);
    return;
  }
  QueueResult q = queue_gather(s, R.deck_id, clock, R.new_limit);
  S.new_ids = std::move(q.new_ids);
  S.review_ids = std::move(q.review_ids);
  S.learning = std::move(q.learning);
  // A mix given in the request takes precedence over the preset's.
  S.mix = R.mix.empty() ? q.preset.mix : R.mix;
  S.bury_new = q.preset.bury_new_siblings;
  S.bury_review = q.preset.bury_review_siblings;
  tally_rebuild(S, s, true);
}

// Learning cards already due come first, then review and new cards by the mix, then a learning
// card due within the look-ahead. An empty result means nothing can be shown now; next_learning_at
// is then set if a learning card comes due later today, else it stays 0.
std::string queue_next_card(ReviewSession& S, Store& s, const SchedClock& clock) {
  tally_sync(S, s);
  S.next_learning_at = 0;
  // Stable by due_at; an answer only appends, so usually one entry moves.
  const auto earlier = [](const LearningEntry& a, const LearningEntry& b) { return a.due_at < b.due_at; };
  if (!std::is_sorted(S.learning.begin(), S.learning.end(), earlier)) {
    // The list isn't empty here, as an empty one counts as sorted, so end() - 1 is valid.
    if (std::is_sorted(S.learning.begin(), S.learning.end() - 1, earlier)) {
      // upper_bound places the entry behind those with the same due time, just as the stable sort
      // below would.
      auto at = std::upper_bound(S.learning.begin(), S.learning.end() - 1, S.learning.back(), earlier);
      SessionEdit edit;
      edit.kind = SessionEdit::kLearnMove;
      edit.index = static_cast<uint64_t>(at - S.learning.begin());
      record(S, std::move(edit));
      std::rotate(at, S.learning.end() - 1, S.learning.end());
    } else {
      record_learning(S);
      std::stable_sort(S.learning.begin(), S.learning.end(), earlier);
    }
  }
  if (!S.tally.gone.empty() && std::any_of(S.learning.begin(), S.learning.end(), [&](const LearningEntry& e) {
        return S.tally.gone.contains(e.card_id);
      })) {
    record_learning(S);
    std::erase_if(S.learning, [&](const LearningEntry& e) { return S.tally.gone.contains(e.card_id); });
  }

  if (!S.learning.empty() && S.learning.front().due_at <= clock.now_ms) return S.learning.front().card_id;

  skip_missing(S, s, true);
  skip_missing(S, s, false);
  const uint64_t reviews = S.review_ids.size() - std::min<uint64_t>(S.review_pos, S.review_ids.size());
  const uint64_t news = S.new_ids.size() - std::min<uint64_t>(S.new_pos, S.new_ids.size());

  if (reviews == 0 && news == 0) {
    if (S.learning.empty()) return {};
    const LearningEntry& first = S.learning.front();
    // At 10:00 with nothing else left, a card due at 10:15 is shown at once, while one due at
    // 10:30 only sets next_learning_at.
    if (first.due_at <= clock.now_ms + kLearnAheadMs) return first.card_id;
    if (first.due_at < end_of_today(clock)) S.next_learning_at = first.due_at;
    return {};
  }
  const std::string& next_review = reviews > 0 ? S.review_ids[S.review_pos] : std::string();
  const std::string& next_new = news > 0 ? S.new_ids[S.new_pos] : std::string();
  if (reviews == 0) return next_new;
  if (news == 0) return next_review;

  if (S.mix == "last") return next_review;
  if (S.mix == "first") return next_new;
  // Every f-th card is new, f recomputed from what is left after each answer:
  // 10 reviews and 5 new cards show review, review, new, review, review, new...
  const uint64_t every = std::max<uint64_t>(1, (reviews + news) / news);
  // In that example f runs 15/5 = 3, 14/5 = 2, 13/5 = 2 while reviews_since_new runs 0, 1, 2, so
  // the third card is new. The max keeps a negative counter from turning into a huge unsigned
  // number.
  return static_cast<uint64_t>(std::max(0, S.reviews_since_new)) < every ? next_review : next_new;
}

DueCounts queue_remaining_counts(const ReviewSession& S, Store& s) {
  tally_sync(S, s);
  DueCounts c;
  c.new_cards = static_cast<int32_t>(S.tally.live_new);
  c.review = static_cast<int32_t>(S.tally.live_review);
  // Counts the whole learning list, entries not yet due included.
  c.learning = static_cast<int32_t>(S.learning.size());
  return c;
}

// Takes a card out of the session without an answer. At the front of a list it is passed by moving
// the position; further back its first occurrence is erased from each list. The edits are logged
// behind the last answer, so undoing that answer brings the card back.
void queue_drop_card(ReviewSession& S, std::string_view card_id) {
  if (std::any_of(S.learning.begin(), S.learning.end(), [&](const LearningEntry& e) { return e.card_id == card_id; })) {
    record_learning(S);
    std::erase_if(S.learning, [&](const LearningEntry& e) { return e.card_id == card_id; });
  }
  if (S.review_pos < S.review_ids.size() && S.review_ids[S.review_pos] == card_id) {
    advance(S, true);
    return;
  }
  if (S.new_pos < S.new_ids.size() && S.new_ids[S.new_pos] == card_id) {
    advance(S, false);
    return;
  }
  for (const bool review : {true, false}) {
    const std::vector<std::string>& ids = ids_of(S, review);
    const uint64_t pos = pos_of(S, review);
    if (pos >= ids.size()) continue;
    auto it = std::find(ids.begin() + static_cast<std::ptrdiff_t>(pos), ids.end(), card_id);
    if (it != ids.end()) erase_at(S, review, static_cast<uint64_t>(it - ids.begin()));
  }
}

SchedOutcome queue_answer(ReviewSession& S, Store& s, std::string_view card_id, int grade, const SchedClock& clock,
                          int64_t answer_ms, int32_t confidence, std::string_view device_name) {
  const json* card = store_get(s, "cards", card_id);
  // Nothing has been touched yet: an answer for a missing card leaves no undo entry and moves no
  // position.
  if (!card) return SchedOutcome{};
  tally_sync(S, s);
  // Both ids are copied out before the lists and the store change underneath them.
  const std::string id(card_id);
  const std::string note_id = json_get_string(*card, "note_id");
  const int g = std::clamp(grade, 0, 3);

  UndoEntry undo;
  undo.card_id = id;
  undo.card_before = *card;
  undo.state.new_pos = S.new_pos;
  undo.state.review_pos = S.review_pos;
  undo.state.answered = S.answered;
  undo.state.again_count = S.again_count;
  undo.state.reviews_since_new = S.reviews_since_new;
  // An absolute number, counting the edits already trimmed from the front too, so it stays valid
  // when older ones are dropped.
  undo.state.edits = S.edits_base + S.edits.size();
  undo.device_name = std::string(device_name);
  S.undo.push_back(std::move(undo));  // before the edits below, which it records

  // A card is looked for in the learning list first and then only at the two positions. One found
  // at none of them is still scheduled, but no list entry is consumed. Learning answers leave
  // reviews_since_new alone, so they don't disturb the mix.
  if (auto it = std::find_if(S.learning.begin(), S.learning.end(),
                             [&](const LearningEntry& e) { return e.card_id == id; });
      it != S.learning.end()) {
    SessionEdit edit;
    edit.kind = SessionEdit::kLearnErase;
    edit.index = static_cast<uint64_t>(it - S.learning.begin());
    edit.id = it->card_id;
    edit.due_at = it->due_at;
    record(S, std::move(edit));
    S.learning.erase(it);
  } else if (S.review_pos < S.review_ids.size() && S.review_ids[S.review_pos] == id) {
    advance(S, true);
    ++S.reviews_since_new;
  } else if (S.new_pos < S.new_ids.size() && S.new_ids[S.new_pos] == id) {
    advance(S, false);
    S.reviews_since_new = 0;
  }

  // Deck sessions reschedule in every case; only a session from a query can be practice that does
  // not.
  const bool reschedule = S.request.query.empty() ? true : S.request.reschedule;
  AnswerInfo info;
  info.answer_ms = answer_ms;
  info.confidence = confidence;
  info.device_name = std::string(device_name);
  info.reschedule = reschedule;
  SchedOutcome out = sched_answer_card(s, id, g, clock, info);

  S.undo.back().revlog_id = json_get_string(out.changes, "revlog_id");
  if (S.undo.size() > kSessionUndoLimit) {
    S.undo.erase(S.undo.begin());
    // Drops the oldest answer with its edits. If the next entry's mark is 3 and the base 0, three
    // edits go and the base becomes 3, so the remaining marks still fit.
    const uint64_t keep_from = S.undo.front().state.edits;
    S.edits.erase(S.edits.begin(), S.edits.begin() + static_cast<std::ptrdiff_t>(keep_from - S.edits_base));
    S.edits_base = keep_from;
  }
  ++S.answered;

  if (g == 0) {
    ++S.again_count;
    if (!reschedule) append(S, true, id, note_id);  // practice: comes back later
  }
  // A delay that ends at or after midnight doesn't bring the card back in this session. The entry
  // goes to the end, and queue_next_card moves it into place by due time.
  if (reschedule && out.delay_ms > 0 && clock.now_ms + out.delay_ms < end_of_today(clock)) {
    S.learning.push_back(LearningEntry{clock.now_ms + out.delay_ms, id});
    SessionEdit edit;
    edit.kind = SessionEdit::kLearnAppend;
    record(S, std::move(edit));
  }

  // Cards without a note have no siblings, and queue_bury_siblings reads the notes by the index of
  // the ids, so both conditions must hold.
  if (!note_id.empty() && tally_current(S)) {
    if (S.bury_review) queue_bury_siblings(S, s, true, id, note_id);
    if (S.bury_new) queue_bury_siblings(S, s, false, id, note_id);
  }
  return out;
}

std::string queue_undo(ReviewSession& S, Store& s) {
  if (S.undo.empty()) return {};
  UndoEntry entry = std::move(S.undo.back());
  S.undo.pop_back();
  sched_undo_answer(s, entry.revlog_id, entry.card_before, entry.device_name);
  // Goes back to the mark set just before the answer, which also reverts what queue_next_card and
  // queue_drop_card changed after it.
  while (S.edits_base + S.edits.size() > entry.state.edits) {
    revert(S, S.edits.back());
    S.edits.pop_back();
  }
  if (S.undo.empty()) {
    S.edits.clear();
    S.edits_base = entry.state.edits;
  }
  // The answer counters are not covered by edits, so they come from the saved state, and the
  // positions are set with them.
  S.new_pos = entry.state.new_pos;
  S.review_pos = entry.state.review_pos;
  S.answered = entry.state.answered;
  S.again_count = entry.state.again_count;
  S.reviews_since_new = entry.state.reviews_since_new;
  return entry.card_id;
}

// Copies the lists, positions and counters only. The request, mix, bury settings and undo entries
// stay those of the session it is restored into.
SessionSnapshot queue_snapshot(const ReviewSession& S) {
  SessionSnapshot snap;
  snap.new_ids = S.new_ids;
  snap.review_ids = S.review_ids;
  snap.learning = S.learning;
  snap.new_pos = S.new_pos;
  snap.review_pos = S.review_pos;
  snap.answered = S.answered;
  snap.again_count = S.again_count;
  snap.reviews_since_new = S.reviews_since_new;
  return snap;
}

void queue_restore(ReviewSession& S, const SessionSnapshot& snap) {
  S.new_ids = snap.new_ids;
  S.review_ids = snap.review_ids;
  S.learning = snap.learning;
  S.new_pos = snap.new_pos;
  S.review_pos = snap.review_pos;
  S.answered = snap.answered;
  S.again_count = snap.again_count;
  S.reviews_since_new = snap.reviews_since_new;
  // The lengths may happen to match the old note lists, so the flag is cleared to force a rebuild
  // at the next sync.
  S.tally.ready = false;
  S.edits.clear();
  S.edits_base = 0;
  // The logged edits described the replaced lists and are gone, so the marks start from 0 again.
  // An undo still puts back the card, the positions and the counters, but reverts only edits
  // logged since the restore.
  for (UndoEntry& u : S.undo) u.state.edits = 0;
}
