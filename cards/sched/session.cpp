#include "cards/sched/session.h"

#include <algorithm>
#include <utility>

#include "cards/sched/answer.h"
#include "cards/sched/presets.h"
#include "cards/search.h"

namespace {

constexpr int64_t kLearnAheadMs = 20 * 60 * 1000;

// Local midnight at the end of the clock's day, by the calendar.
int64_t end_of_today(const SchedClock& clock) { return sched_add_local_days_ms(clock.today_start_ms, 1); }

bool card_exists(Store& s, const std::string& id) { return store_get(s, "cards", id) != nullptr; }

uint64_t live_from(Store& s, const std::vector<std::string>& ids, uint64_t pos) {
  uint64_t n = 0;
  for (uint64_t i = pos; i < ids.size(); ++i) n += card_exists(s, ids[i]) ? 1 : 0;
  return n;
}

void skip_missing(Store& s, const std::vector<std::string>& ids, uint64_t& pos) {
  while (pos < ids.size() && !card_exists(s, ids[pos])) ++pos;
}

// Drops, from `pos` on, the other cards of the note; ids of missing cards stay.
void queue_bury_siblings(Store& s, std::vector<std::string>& ids, uint64_t pos, std::string_view card_id,
                         const std::string& note_id) {
  if (pos >= ids.size()) return;
  const auto tail = ids.begin() + static_cast<std::ptrdiff_t>(pos);
  ids.erase(std::remove_if(tail, ids.end(),
                           [&](const std::string& id) {
                             if (id == card_id) return false;
                             const json* c = store_get(s, "cards", id);
                             return c && json_get_string(*c, "note_id") == note_id;
                           }),
            ids.end());
}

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
    e.note_id = json_get_string(*card, "note_id");
    entries.push_back(std::move(e));
  }
  std::vector<QueueEntry*> list;
  list.reserve(entries.size());
  for (QueueEntry& e : entries) list.push_back(&e);

  Preset preset = sched_preset_init();
  if (R.order == "added") {
    queue_order_new(list, preset, clock.today);
  } else {
    preset.review_order = R.order;
    queue_order_reviews(s, list, preset, clock);
  }
  if (R.limit > 0 && static_cast<size_t>(R.limit) < list.size()) list.resize(static_cast<size_t>(R.limit));

  S.review_ids.reserve(list.size());
  for (const QueueEntry* e : list) S.review_ids.push_back(e->id);
  S.mix = "last";
  S.bury_new = false;
  S.bury_review = false;
}

}  // namespace

void queue_start_session(ReviewSession& S, Store& s, const StudyRequest& R, const SchedClock& clock) {
  S.request = R;
  S.new_ids.clear();
  S.review_ids.clear();
  S.learning.clear();
  S.undo.clear();
  S.new_pos = 0;
  S.review_pos = 0;
  S.reviews_since_new = 0;
  S.answered = 0;
  S.again_count = 0;
  S.next_learning_at = 0;

  if (!R.query.empty()) {
    start_custom(S, s, R, clock);
    return;
  }
  QueueResult q = queue_gather(s, R.deck_id, clock, R.new_limit);
  S.new_ids = std::move(q.new_ids);
  S.review_ids = std::move(q.review_ids);
  S.learning = std::move(q.learning);
  S.mix = R.mix.empty() ? q.preset.mix : R.mix;
  S.bury_new = q.preset.bury_new_siblings;
  S.bury_review = q.preset.bury_review_siblings;
}

std::string queue_next_card(ReviewSession& S, Store& s, const SchedClock& clock) {
  S.next_learning_at = 0;
  std::stable_sort(S.learning.begin(), S.learning.end(),
                   [](const LearningEntry& a, const LearningEntry& b) { return a.due_at < b.due_at; });
  std::erase_if(S.learning, [&](const LearningEntry& e) { return !card_exists(s, e.card_id); });

  if (!S.learning.empty() && S.learning.front().due_at <= clock.now_ms) return S.learning.front().card_id;

  skip_missing(s, S.review_ids, S.review_pos);
  skip_missing(s, S.new_ids, S.new_pos);
  const uint64_t reviews = S.review_ids.size() - std::min<uint64_t>(S.review_pos, S.review_ids.size());
  const uint64_t news = S.new_ids.size() - std::min<uint64_t>(S.new_pos, S.new_ids.size());

  if (reviews == 0 && news == 0) {
    if (S.learning.empty()) return {};
    const LearningEntry& first = S.learning.front();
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
  return static_cast<uint64_t>(std::max(0, S.reviews_since_new)) < every ? next_review : next_new;
}

DueCounts queue_remaining_counts(const ReviewSession& S, Store& s) {
  DueCounts c;
  c.new_cards = static_cast<int32_t>(live_from(s, S.new_ids, S.new_pos));
  c.review = static_cast<int32_t>(live_from(s, S.review_ids, S.review_pos));
  c.learning = static_cast<int32_t>(S.learning.size());
  return c;
}

void queue_drop_card(ReviewSession& S, std::string_view card_id) {
  std::erase_if(S.learning, [&](const LearningEntry& e) { return e.card_id == card_id; });
  if (S.review_pos < S.review_ids.size() && S.review_ids[S.review_pos] == card_id) {
    ++S.review_pos;
    return;
  }
  if (S.new_pos < S.new_ids.size() && S.new_ids[S.new_pos] == card_id) {
    ++S.new_pos;
    return;
  }
  auto erase_first = [&](std::vector<std::string>& ids, uint64_t pos) {
    if (pos >= ids.size()) return;
    auto it = std::find(ids.begin() + static_cast<std::ptrdiff_t>(pos), ids.end(), card_id);
    if (it != ids.end()) ids.erase(it);
  };
  erase_first(S.review_ids, S.review_pos);
  erase_first(S.new_ids, S.new_pos);
}

SchedOutcome queue_answer(ReviewSession& S, Store& s, std::string_view card_id, int grade, const SchedClock& clock,
                          int64_t answer_ms, int32_t confidence, std::string_view device_name) {
  const json* card = store_get(s, "cards", card_id);
  if (!card) return SchedOutcome{};
  const std::string id(card_id);
  const std::string note_id = json_get_string(*card, "note_id");
  const int g = std::clamp(grade, 0, 3);

  UndoEntry undo;
  undo.card_id = id;
  undo.card_before = *card;
  undo.state = queue_snapshot(S);
  undo.device_name = std::string(device_name);

  if (auto it = std::find_if(S.learning.begin(), S.learning.end(),
                             [&](const LearningEntry& e) { return e.card_id == id; });
      it != S.learning.end()) {
    S.learning.erase(it);
  } else if (S.review_pos < S.review_ids.size() && S.review_ids[S.review_pos] == id) {
    ++S.review_pos;
    ++S.reviews_since_new;
  } else if (S.new_pos < S.new_ids.size() && S.new_ids[S.new_pos] == id) {
    ++S.new_pos;
    S.reviews_since_new = 0;
  }

  const bool reschedule = S.request.query.empty() ? true : S.request.reschedule;
  AnswerInfo info;
  info.answer_ms = answer_ms;
  info.confidence = confidence;
  info.device_name = std::string(device_name);
  info.reschedule = reschedule;
  SchedOutcome out = sched_answer_card(s, id, g, clock, info);

  undo.revlog_id = json_get_string(out.changes, "revlog_id");
  S.undo.push_back(std::move(undo));
  if (S.undo.size() > kSessionUndoLimit) S.undo.erase(S.undo.begin());
  ++S.answered;

  if (g == 0) {
    ++S.again_count;
    if (!reschedule) S.review_ids.push_back(id);  // practice: comes back later
  }
  if (reschedule && out.delay_ms > 0 && clock.now_ms + out.delay_ms < end_of_today(clock)) {
    S.learning.push_back(LearningEntry{clock.now_ms + out.delay_ms, id});
  }

  if (!note_id.empty()) {
    if (S.bury_review) queue_bury_siblings(s, S.review_ids, S.review_pos, id, note_id);
    if (S.bury_new) queue_bury_siblings(s, S.new_ids, S.new_pos, id, note_id);
  }
  return out;
}

std::string queue_undo(ReviewSession& S, Store& s) {
  if (S.undo.empty()) return {};
  UndoEntry entry = std::move(S.undo.back());
  S.undo.pop_back();
  sched_undo_answer(s, entry.revlog_id, entry.card_before, entry.device_name);
  queue_restore(S, entry.state);
  return entry.card_id;
}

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
}
