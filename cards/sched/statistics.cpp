/*
 * Computes the deck statistics in four resumable passes over the Store: cards, notes, review log,
 * then tags. A StatsWork carries the phase, the resume point and the partial sums, and
 * sched_statistics_step drives it until the budget runs out or the result is complete. The order
 * matters: the card pass collects the card and note ids by which the later passes filter, and the
 * log pass makes the per-note tallies that the tag pass spreads over tags. When the Store's
 * generation changes, reset throws the partial sums away. sched_statistics runs the same passes in
 * one unbroken step.
 */
#include "cards/sched/statistics.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cards/decks.h"
#include "cards/notes/notes.h"
#include "cards/sched/fsrs.h"

namespace {

// is_transparent together with std::equal_to<> lets find and contains take a string_view without
// building a std::string, which matters in passes that look up ids for each record.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

constexpr int64_t kDayMs = 86400000;
constexpr const char* kBucketLabels[7] = {"< 1 day",     "1-7 days",  "1-4 weeks", "1-3 months",
                                          "3-12 months", "1-3 years", "> 3 years"};

// The interval/stability bucket of a number of days; -1 for none.
int bucket_of(double days) {
  // NaN fails each comparison below and would otherwise land in the last bucket. Callers must
  // check for -1 before using the result as an index.
  if (std::isnan(days) || days >= 1e18) return -1;
  constexpr double kUpper[6] = {1, 7, 28, 91, 365, 1095};
  // Upper bounds are exclusive: 7 days is not below 7 but is below 28, so it goes to index 2, "1-4
  // weeks". Negative values fall into index 0.
  for (int i = 0; i < 6; ++i) {
    if (days < kUpper[i]) return i;
  }
  return 6;
}

std::vector<StatsBucket> bucket_rows(const std::array<int32_t, 7>& counts) {
  std::vector<StatsBucket> rows;
  rows.reserve(7);
  for (int i = 0; i < 7; ++i) rows.push_back({kBucketLabels[i], counts[i]});
  return rows;
}

// The view points into the record, so it must not outlive it or a change to that member. A missing
// or non-text member gives an empty view.
std::string_view member_text(const json& rec, std::string_view key) {
  const json* m = json_find_member(rec, key);
  return m && m->is_string() ? std::string_view(m->get_ref<const std::string&>()) : std::string_view();
}

void count(PassCount& pc, bool passed) {
  ++pc.count;
  if (passed) ++pc.passed;
}

// The hour in the process's local time zone. The result indexes the 24 entries of
// DeckStats::hours, hence the clamp and the fallback to 0.
int local_hour(int64_t at_ms) {
  const time_t t = static_cast<time_t>(at_ms / 1000);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return std::clamp(tm.tm_hour, 0, 23);
}

// Review cards store a day number in "due"; cards in other states store a time in milliseconds in
// "due_at", which is turned into a day here.
int32_t card_due_day(const json& card, int state, const SchedClock& clock) {
  if (state == kCardReview) {
    return static_cast<int32_t>(std::clamp<int64_t>(json_get_int64(card, "due", clock.today), INT32_MIN, INT32_MAX));
  }
  const int64_t due_at = json_get_int64(card, "due_at", 0);
  if (due_at <= 1) return clock.today;
  const int64_t diff = due_at - clock.today_start_ms;
  // Rounds down, not toward zero: one millisecond before today's start gives (1 + 86399999) /
  // 86400000 = 1, so day -1, while plain division would give today.
  const int64_t days = diff >= 0 ? diff / kDayMs : -((-diff + kDayMs - 1) / kDayMs);
  return static_cast<int32_t>(std::clamp<int64_t>(clock.today + days, INT32_MIN, INT32_MAX));
}

void streaks(const std::set<int32_t>& days, int32_t first, const SchedClock& clock, DeckStats& out) {
  // A streak isn't broken by a day still under way: without an answer today, counting starts at
  // yesterday. With days {3, 4, 5, 8} and today 9 the streak is 1 and the longest streak 3.
  int32_t d = days.contains(clock.today) ? clock.today : clock.today - 1;
  while (days.contains(d)) {
    ++out.streak;
    --d;
  }
  int32_t run = 0;
  int32_t prev = 0;
  for (int32_t day : days) {
    run = run > 0 && day == prev + 1 ? run + 1 : 1;
    prev = day;
    out.longest_streak = std::max(out.longest_streak, run);
    // The streaks look at the whole log, but days_studied is held to the days the history shows.
    if (day >= first && day <= clock.today) ++out.days_studied;
  }
}

// A steady clock, so changes of the system time neither stretch nor cut short a step's budget.
int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The passes over "cards", "cardnotes" and "revlog", each resumable after
// the id it stopped at.
struct StatsWork {
  StatsQuery query;
  SchedClock clock;
  int64_t generation = 0;
  int phase = 0;  // 0 cards, 1 notes, 2 review log, 3 tags of the tallied notes, 4 done
  // An id and not an iterator: the pass finds its place again with upper_bound, so nothing has to
  // point into the Store between steps.
  std::optional<std::string> resume;  // the last id visited of the phase
  // Grows in phases 0 to 2 only; `total` is the sum of the three collections' sizes, deleted
  // records included.
  size_t visited = 0;
  size_t total = 0;
  TextSet deck_set;
  bool all_decks = true;
  DeckStats out;

  // Card pass.
  TextSet cards;
  // Notes of the selected cards, filled by the card pass; gives total_notes and decides which
  // notes visit_note looks at.
  TextSet notes;
  std::vector<std::pair<int64_t, std::string>> lapsed;
  std::array<int32_t, 7> intervals{}, stabilities{};
  double recall_sum = 0;
  int64_t recall_n = 0;

  // Review-log pass. Answers are kept from `from` on: the period's first day,
  // or for all time the oldest day the history may reach.
  int32_t from = 0;
  int64_t oldest = 0;
  // Sparse: holds just the days with answers in the period. finish_log fills the gaps.
  std::map<int32_t, StatsDay> days;
  // Not limited to the period, since a streak may reach back beyond it. Ordered, because streaks()
  // walks runs of consecutive days.
  std::set<int32_t> study_days;
  TextMap<PassCount> per_note;
  std::vector<std::pair<int64_t, std::string>> sure_forgot;

  // Tag pass over the tallied notes.
  std::vector<std::pair<std::string, PassCount>> tallies;
  // The resume point of phase 3, an index into `tallies` in place of an id.
  size_t next_tally = 0;
  TextMap<PassCount> per_tag;
};

namespace {

size_t collection_size(const Store& s, std::string_view name) {
  auto c = s.collections.find(name);
  return c == s.collections.end() ? 0 : c->second.size();
}

void reset(StatsWork& w, Store& store) {
  // Copied out first, because the assignment below wipes the whole work, these two included.
  const StatsQuery query = w.query;
  const SchedClock clock = w.clock;
  w = StatsWork{};
  w.query = query;
  w.clock = clock;
  w.generation = store.generation;
  w.total = collection_size(store, "cards") + collection_size(store, "cardnotes") + collection_size(store, "revlog");
  w.all_decks = query.deck_id.empty();
  if (!w.all_decks) {
    for (std::string& id : deck_with_subdecks(store, query.deck_id)) w.deck_set.insert(std::move(id));
  }
  // Both ends count: with today 100 and 30 days, `from` is 71, and 71..100 makes 30 days.
  w.from = clock.today - (query.days >= 1 ? std::min(query.days, kStatsMaxHistoryDays) : kStatsMaxHistoryDays) + 1;
  w.oldest = clock.today;
}

// Calls fn with each live record of the collection after the resume point;
// false, with the resume point set, when the deadline passed first.
template <class Fn>
bool walk(StatsWork& w, Store& store, std::string_view name, int64_t deadline, Fn fn) {
  auto c = store.collections.find(name);
  if (c == store.collections.end()) return true;
  auto it = w.resume ? c->second.upper_bound(*w.resume) : c->second.begin();
  for (int n = 1; it != c->second.end(); ++it, ++n) {
    const json& rec = it->second;
    if (rec.is_object() && !json_get_bool(rec, "deleted", false)) fn(rec);
    // Deleted records count too, since `total` includes them.
    ++w.visited;
    // The clock is read once in 256 records to keep it cheap. A call therefore gets through at
    // least 256 records or the rest of the collection, so even a budget of 0 makes progress.
    if ((n & 255) == 0 && steady_ms() >= deadline) {
      w.resume = it->first;
      return false;
    }
  }
  // The next phase walks another collection and must begin at its first record.
  w.resume.reset();
  return true;
}

void visit_card(StatsWork& w, const json& card) {
  DeckStats& out = w.out;
  const SchedClock& clock = w.clock;
  if (!w.all_decks && !w.deck_set.contains(member_text(card, "deck_id"))) return;
  const std::string_view id = member_text(card, "id");
  // visit_log needs this set to recognise answers of cards now in the selection.
  w.cards.emplace(id);
  w.notes.emplace(member_text(card, "note_id"));
  ++out.total_cards;
  const int state = sched_card_state(card);
  const int64_t interval = json_get_int64(card, "interval", 0);
  if (state == kCardNew) ++out.new_cards;
  else if (state == kCardReview) ++(interval < 21 ? out.young_cards : out.mature_cards);
  else ++out.learning_cards;
  const bool suspended = sched_card_is_suspended(card);
  // A card both suspended and buried counts as suspended only.
  if (suspended) ++out.suspended_cards;
  else if (sched_card_is_buried(card, clock.today)) ++out.buried_cards;
  if (const int64_t lapses = json_get_int64(card, "lapses", 0); lapses > 0) w.lapsed.emplace_back(lapses, id);
  // New cards have no part in the recall, interval, stability, difficulty and forecast figures
  // below.
  if (state == kCardNew) return;
  const double r = fsrs_card_retrievability_at(card, clock.today);
  out.expected_recalled += r;
  if (state == kCardReview) {
    // Tenths of recall: 0.87 gives index 8, and 1.0 gives 10, held to 9 so that it joins the top
    // bucket.
    ++out.recall_buckets[std::isnan(r) ? 0 : static_cast<int>(std::clamp(r * 10, 0.0, 9.0))];
    if (const int b = bucket_of(static_cast<double>(interval)); b >= 0) ++w.intervals[b];
    w.recall_sum += r;
    ++w.recall_n;
  }
  if (json_find_member(card, "stab")) {
    if (const int b = bucket_of(json_get_double(card, "stab", 0)); b >= 0) ++w.stabilities[b];
    const double diff = json_get_double(card, "diff", 0);
    // Difficulty 1..10 maps to index 0..9, so 5.7 goes to 4. Clamped while still a double, because
    // converting an out-of-range double to int is undefined.
    const double step = std::isnan(diff) ? 0 : std::clamp(diff - 1, -1.0, 10.0);
    ++out.difficulty_buckets[std::clamp(static_cast<int>(step), 0, 9)];
  }
  if (suspended) return;
  // Subtracted in 64 bits, as a due day clamped to the int32 limits could overflow.
  const int64_t k = static_cast<int64_t>(card_due_day(card, state, clock)) - clock.today;
  if (k < 0) ++out.overdue;
  // Overdue cards also join today's slot, so forecast[0] is the whole load waiting today. Slot 30
  // is the last; later cards are left out.
  if (k <= 30) ++out.forecast[k < 0 ? 0 : k];
}

void finish_cards(StatsWork& w) {
  DeckStats& out = w.out;
  if (w.recall_n > 0) out.average_recall = w.recall_sum / static_cast<double>(w.recall_n);
  out.interval_buckets = bucket_rows(w.intervals);
  out.stability_buckets = bucket_rows(w.stabilities);
  out.total_notes = static_cast<int32_t>(w.notes.size());
  // Most lapses first; cards with equal counts come in no fixed order.
  std::sort(w.lapsed.begin(), w.lapsed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < w.lapsed.size() && i < 10; ++i) out.most_lapsed.push_back(w.lapsed[i].second);
}

void visit_note(StatsWork& w, const json& note) {
  if (!w.notes.contains(member_text(note, "id"))) return;
  for (const std::string& tag : note_tags(note)) {
    if (tag == "leech") {
      ++w.out.leech_notes;
      // Leaves at the first match, so a note is counted once however often it carries the tag.
      return;
    }
  }
}

void visit_log(StatsWork& w, const json& log) {
  DeckStats& out = w.out;
  const SchedClock& clock = w.clock;
  // Either match is enough: the deck written in the log, or a card that is in the selection now. A
  // card's earlier answers thus count with its present deck as well.
  if (!w.all_decks && !w.deck_set.contains(member_text(log, "deck")) && !w.cards.contains(member_text(log, "card"))) {
    return;
  }
  const int64_t d = json_get_int64(log, "day", clock.today);
  // Done before the filter below, so an entry that isn't counted as an answer still extends an
  // all-time history.
  w.oldest = std::min(w.oldest, d);
  const int grade = json_get_int(log, "grade", 0);
  const int kind = json_get_int(log, "kind", kRevlogReview);
  if (grade < 1 || kind == kRevlogManual) return;
  const bool passed = grade >= 2;
  if (d >= INT32_MIN && d <= INT32_MAX) w.study_days.insert(static_cast<int32_t>(d));
  if (d > clock.today - 365 && d <= INT32_MAX) ++out.heat[static_cast<int32_t>(d)];
  const int64_t dur = json_get_int64(log, "dur", 0);
  if (d == clock.today) {
    ++out.today_answers;
    out.today_ms += dur;
  }
  // Study days, the heat map and today's figures are already taken and don't depend on the period;
  // all that follows does.
  if (d < w.from || d > clock.today) return;
  StatsDay& h = w.days[static_cast<int32_t>(d)];
  ++out.period_answers;
  out.period_ms += dur;
  const int column = std::clamp(grade, 1, 4) - 1;
  const int state = json_get_int(log, "state", 0);
  // Practice stays out of retention, buttons and tag tallies, but still counts in the hours and
  // confidence figures below.
  if (kind == kRevlogPractice) {
    ++h.practice;
  } else if (state == kCardReview) {
    ++h.review;
    const bool mature = json_get_int64(log, "lastivl", 0) > 20;
    count(mature ? out.mature_retention : out.young_retention, passed);
    count(out.review_retention, passed);
    ++out.buttons[mature ? 2 : 1][column];
    const std::string_view note = member_text(log, "note");
    auto it = w.per_note.find(note);
    // The key string is built only for a note's first answer; later ones are found through the
    // view.
    if (it == w.per_note.end()) it = w.per_note.emplace(std::string(note), PassCount{}).first;
    count(it->second, passed);
  } else {
    ++(state == kCardRelearning ? h.relearn : h.learn);
    count(out.learning_retention, passed);
    ++out.buttons[0][column];
  }
  const int64_t at = json_get_int64(log, "at", 0);
  count(out.hours[local_hour(at)], passed);
  const int conf = json_get_int(log, "conf", 0);
  if (conf >= 1 && conf <= 3) {
    count(out.confidence[conf - 1], passed);
    if (conf == 3 && grade == 1) w.sure_forgot.emplace_back(at, member_text(log, "card"));
  }
}

void finish_log(StatsWork& w) {
  DeckStats& out = w.out;
  const SchedClock& clock = w.clock;
  // All time begins at the oldest logged day, counted or not.
  const int32_t first =
      w.query.days >= 1 ? w.from : static_cast<int32_t>(std::max<int64_t>(w.oldest, w.from));
  // `first` is never after today, as `oldest` starts at today and only falls. For all time with
  // today 1000 and oldest day 990 this makes 11 entries.
  out.history.resize(static_cast<size_t>(clock.today - first + 1));
  for (size_t i = 0; i < out.history.size(); ++i) {
    const int32_t day = first + static_cast<int32_t>(i);
    auto it = w.days.find(day);
    out.history[i] = it == w.days.end() ? StatsDay{} : it->second;
    out.history[i].day = day;
  }
  if (out.period_answers > 0) {
    out.seconds_per_answer = static_cast<double>(out.period_ms) / 1000.0 / out.period_answers;
  }

  std::sort(w.sure_forgot.begin(), w.sure_forgot.end(), [](const auto& a, const auto& b) {
    // Newest first, with the card id breaking ties so that the order is the same on each run.
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  TextSet seen;
  for (const auto& [at, card] : w.sure_forgot) {
    if (out.sure_but_forgot.size() >= 20) break;
    // A card missed several times appears once, at the place of its newest miss.
    if (seen.insert(card).second) out.sure_but_forgot.push_back(card);
  }

  streaks(w.study_days, first, clock, out);

  // A vector lets the tag pass stop and go on by index.
  w.tallies.assign(std::make_move_iterator(w.per_note.begin()), std::make_move_iterator(w.per_note.end()));
  w.per_note.clear();
}

// Each tag of a tallied note gains the note's answers.
bool tally_tags(StatsWork& w, Store& store, int64_t deadline) {
  for (int n = 1; w.next_tally < w.tallies.size(); ++n) {
    // The index moves on before the note is handled, so a pass stopped by the deadline doesn't add
    // the same note twice.
    const auto& [note_id, tally] = w.tallies[w.next_tally++];
    const json* note = store_get(store, "cardnotes", note_id);
    if (note && !json_get_bool(*note, "deleted", false)) {
      for (const std::string& tag : note_tags(*note)) {
        if (tag == "leech") continue;
        auto it = w.per_tag.find(tag);
        if (it == w.per_tag.end()) it = w.per_tag.emplace(tag, PassCount{}).first;
        // A note with several tags adds its full tally to each of them.
        it->second.passed += tally.passed;
        it->second.count += tally.count;
      }
    }
    if ((n & 255) == 0 && steady_ms() >= deadline) return false;
  }
  return true;
}

void finish_tags(StatsWork& w) {
  DeckStats& out = w.out;
  for (const auto& [tag, tally] : w.per_tag) {
    // Tags with fewer than five answers are left out, as one miss would swing their percentage too
    // far.
    if (tally.count > 4) out.weak_tags.push_back({tag, tally.passed, tally.count});
  }
  auto percent = [](const TagStats& t) { return t.count == 0 ? 0 : t.passed * 100 / t.count; };
  // Lowest pass rate first, in whole percent: 7 of 9 is 700 / 9 = 77. The cut to ten must follow
  // the sort to keep the weakest.
  std::sort(out.weak_tags.begin(), out.weak_tags.end(),
            [&](const TagStats& a, const TagStats& b) { return percent(a) < percent(b); });
  if (out.weak_tags.size() > 10) out.weak_tags.resize(10);
}

}  // namespace

std::shared_ptr<StatsWork> sched_statistics_start(Store& store, const StatsQuery& query, const SchedClock& clock) {
  auto w = std::make_shared<StatsWork>();
  w->query = query;
  w->clock = clock;
  reset(*w, store);
  return w;
}

bool sched_statistics_step(StatsWork& w, Store& store, int64_t budget_ms) {
  // Also applies to a finished work, so take the result before the Store changes and another step
  // is made.
  if (w.generation != store.generation) reset(w, store);
  // INT64_MAX means no deadline; adding the current time to it would overflow.
  const int64_t deadline = budget_ms == INT64_MAX ? INT64_MAX : steady_ms() + budget_ms;
  // The phases are separate ifs, so one call runs on into the next while time is left. Each finish
  // function runs once, right before its phase is marked done.
  if (w.phase == 0) {
    if (!walk(w, store, "cards", deadline, [&](const json& r) { visit_card(w, r); })) return false;
    finish_cards(w);
    w.phase = 1;
  }
  if (w.phase == 1) {
    if (!walk(w, store, "cardnotes", deadline, [&](const json& r) { visit_note(w, r); })) return false;
    w.phase = 2;
  }
  if (w.phase == 2) {
    if (!walk(w, store, "revlog", deadline, [&](const json& r) { visit_log(w, r); })) return false;
    finish_log(w);
    w.phase = 3;
  }
  if (w.phase == 3) {
    if (!tally_tags(w, store, deadline)) return false;
    finish_tags(w);
    w.phase = 4;
  }
  return true;
}

float sched_statistics_progress(const StatsWork& w) {
  if (w.phase >= 4 || w.total == 0) return 1.0f;
  // Held below 1 because the tag pass adds nothing to `visited`; 1 is kept for a complete result.
  return std::min(0.99f, static_cast<float>(w.visited) / static_cast<float>(w.total));
}

const StatsQuery& sched_statistics_query(const StatsWork& w) { return w.query; }

DeckStats sched_statistics_take(StatsWork& w) { return std::move(w.out); }

DeckStats sched_statistics(Store& store, const StatsQuery& query, const SchedClock& clock) {
  std::shared_ptr<StatsWork> w = sched_statistics_start(store, query, clock);
  sched_statistics_step(*w, store, INT64_MAX);
  return sched_statistics_take(*w);
}
