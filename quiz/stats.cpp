/*
 * Computes a bank tree's practice statistics and decides whether that happens at once or on a
 * worker. One pass over the attempts, oldest first, feeds both the time-weighted sums over all
 * history and the counts of the chosen period; topics, hardest questions and the predicted score
 * are then derived from these. Each ask gets a new serial: a small store is answered within the
 * call, a large one is snapshotted over several calls, computed from a private Store and picked up
 * by a later poll. Results of older serials are not handed out.
 */
#include "quiz/stats.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "quiz/answer.h"
#include "quiz/banks.h"
#include "quiz/exam_settings.h"
#include "quiz/index.h"
#include "quiz/marking.h"
#include "quiz/question.h"

namespace {

// earned and worth are weighted by age, while answers is a plain count; earned / worth is the
// share right.
struct TagSums {
  double earned = 0;
  double worth = 0;
  int32_t answers = 0;
};

// An answer of the period, for the hardest-questions table.
struct Sample {
  uint32_t question;  // local number of the question
  double f;
  double pct;
};

// Per question of the tree, by its local number.
struct StatQuestion {
  const QuizQuestionSlot* slot = nullptr;
  bool seen = false;
};

struct KindTime {
  double seconds = 0;
  int32_t count = 0;
};

// A full mark that rounding left a little under 1 still counts as right.
bool is_right(double f) { return f >= 0.999; }

// One matching bank is enough to let an attempt in. Its score then counts whole, while its items
// are still filtered by their own question's bank.
bool attempt_counts(const QuizAttemptEntry& a, const std::unordered_set<std::string_view>& banks) {
  if (banks.count(a.bank_id)) return true;
  for (const std::string& b : a.banks) {
    if (banks.count(b)) return true;
  }
  return false;
}

int32_t longest_run(const std::set<int>& days) {
  int32_t best = 0, run = 0;
  int prev = 0;
  for (int d : days) {
    // Days 3, 4, 5, 9 give runs of 1, 2, 3, 1, so the longest is 3.
    run = (run > 0 && d == prev + 1) ? run + 1 : 1;
    best = std::max(best, run);
    prev = d;
  }
  return best;
}

int32_t current_run(const std::set<int>& days, int today) {
  // A day not yet practised doesn't break the streak: with days 8 and 9 and today 10 the count
  // starts at 9 and gives 2. Without day 9 it is 0.
  int day = days.count(today) ? today : today - 1;
  int32_t run = 0;
  while (days.count(day)) {
    ++run;
    --day;
  }
  return run;
}

// Whether a changed answer's first answer was right, marked once per version
// of the question (part marks on, nothing off, no certainty marking).
bool first_answer_right(Store& s, QuizFirstAnswer& first, const QuizQuestionEntry& e,
                        std::unordered_map<uint32_t, Question>& read) {
  if (first.marked_version != e.version) {
    auto q = read.find(e.slot);
    // Several attempts may hold the same question, so its parsed form is kept in `read` and shared
    // between them.
    if (q == read.end()) {
      const json* rec = store_get(s, "questions", e.id);
      q = read.emplace(e.slot, rec ? question_from_json(*rec) : Question{}).first;
    }
    first.right = answer_mark(q->second, first.answer, MarkingOptions{}).correct;
    first.marked_version = e.version;
  }
  return first.right;
}

}  // namespace

QuizBankStats quiz_bank_statistics(Store& s, std::string_view bank_id, int today, int days) {
  QuizBankStats st;
  // Not const, as first_answer_right writes its marks into the attempts' entries.
  QuizAttemptIndex& attempt_index = quiz_attempt_index(s);
  const QuizQuestionIndex& question_index = quiz_question_index(s);

  std::vector<std::string> bank_ids;
  if (bank_id.empty()) {
    store_for_each_live(s, "banks", [&](const json& bank) { bank_ids.push_back(json_get_string(bank, "id")); });
  } else {
    bank_ids = quiz_bank_tree_ids(s, bank_id);
  }
  // The views point into the strings of bank_ids, which must stay unchanged from here on.
  const std::unordered_set<std::string_view> banks(bank_ids.begin(), bank_ids.end());

  // The tree's questions get local numbers, in slot order; local_of maps a
  // slot to one.
  std::vector<char> bank_in_tree(question_index.bank_ids.size(), 0);
  for (const std::string& id : bank_ids) {
    if (auto n = question_index.bank_numbers.find(id); n != question_index.bank_numbers.end()) bank_in_tree[n->second] = 1;
  }
  std::vector<StatQuestion> questions;
  std::vector<uint32_t> local_of(question_index.slots.size(), kQuizNone);
  std::vector<char> tag_in_tree(question_index.tag_names.size(), 0);
  for (size_t i = 0; i < question_index.slots.size(); ++i) {
    const QuizQuestionSlot& slot = question_index.slots[i];
    // Slots left out here keep kQuizNone in local_of, which is how the attempt loop recognises
    // answers outside the tree.
    if (!slot.entry || !bank_in_tree[slot.bank]) continue;
    local_of[i] = static_cast<uint32_t>(questions.size());
    questions.push_back({&slot});
    for (uint32_t t = 0; t < slot.tag_count; ++t) tag_in_tree[question_index.slot_tags[slot.tag_begin + t]] = 1;
  }
  const size_t question_count = questions.size();

  ExamSettings settings;
  if (!bank_id.empty()) {
    if (const json* bank = store_get(s, "banks", bank_id)) settings = exam_settings_read(*bank);
  }
  st.pass_mark = settings.pass_mark;
  // Without a set exam length the number of questions stands in, up to 100: 40 questions give 40,
  // 250 give 100. It feeds the variance of the prediction below.
  const int64_t exam_length =
      settings.exam_questions > 0 ? settings.exam_questions : std::min<int64_t>(static_cast<int64_t>(question_count), 100);
  if (!settings.subject_id.empty()) {
    if (const json* subject = store_get(s, "subjects", settings.subject_id)) {
      st.exam_day = json_get_int(*subject, "exam_day", -1);
    }
  }

  std::vector<QuizAttemptEntry*> attempts;
  for (auto& [id, a] : attempt_index.entries) {
    if (attempt_counts(a, banks)) attempts.push_back(&a);
  }
  std::sort(attempts.begin(), attempts.end(), [](const QuizAttemptEntry* a, const QuizAttemptEntry* b) {
    return a->at < b->at;
  });

  // Today is part of the period: 7 days up to day 100 start at day 94. With days at 0 or less the
  // start lies so far back that the whole history counts.
  const int period_start = days > 0 ? today - days + 1 : -1000000;
  std::set<int> practice_days;
  size_t seen = 0;
  std::vector<TagSums> tag_sums(question_index.tag_names.size());
  std::vector<KindTime> kind_time(question_kind_ids().size());
  std::vector<Sample> samples;
  std::unordered_map<uint32_t, Question> read_questions;
  double worth = 0, earned = 0;
  int64_t period_ms = 0;

  for (QuizAttemptEntry* attempt : attempts) {
    const int day = attempt->day;
    const bool in_period = day >= period_start;
    if (in_period) st.scores.push_back(attempt->pct);
    // Taken from all history, so a short period doesn't cut the streaks.
    practice_days.insert(day);

    // An answer loses half its weight every 14 days: 1 today, 0.5 after 14 days, 0.25 after 28. A
    // day after today counts as today instead of gaining weight.
    const double w = std::exp2(-static_cast<double>(std::max(0, today - day)) / 14.0);
    int32_t day_answers = 0;
    for (QuizAttemptItem& item : attempt->items) {
      if (item.slot == kQuizNone) continue;
      const uint32_t local = local_of[item.slot];
      if (local == kQuizNone) continue;
      StatQuestion& q = questions[local];
      if (!q.seen) {
        q.seen = true;
        ++seen;
      }
      const double f = item.f;
      worth += w;
      earned += w * f;
      const uint32_t* tags = question_index.slot_tags.data() + q.slot->tag_begin;
      for (uint32_t t = 0; t < q.slot->tag_count; ++t) {
        TagSums& sums = tag_sums[tags[t]];
        sums.earned += w * f;
        sums.worth += w;
        sums.answers += 1;
      }
      // Mastery, coverage and accuracy, summed above, use answers of any age; what follows is for
      // the period alone.
      if (!in_period) continue;

      st.answers += 1;
      day_answers += 1;
      period_ms += item.ms;
      KindTime& k = kind_time[static_cast<size_t>(q.slot->kind)];
      k.seconds += static_cast<double>(item.ms) / 1000.0;
      k.count += 1;
      samples.push_back({local, f, attempt->pct});
      // Ratings count from 1, so rating 1 goes into tally 0; anything lower means no rating and is
      // left out.
      if (item.conf >= 1) {
        ConfidenceTally& c = st.by_confidence[static_cast<size_t>(item.conf - 1)];
        c.answers += 1;
        if (is_right(f)) c.right += 1;
      }
      if (item.first != kQuizNone) {
        const bool first_right = first_answer_right(s, attempt->firsts[item.first], *q.slot->entry, read_questions);
        const bool now_right = is_right(f);
        // Right to right is not counted, so the three tallies may add up to less than the number
        // of changed answers.
        if (first_right && !now_right) st.right_to_wrong += 1;
        if (!first_right && now_right) st.wrong_to_right += 1;
        if (!first_right && !now_right) st.wrong_to_wrong += 1;
      }
    }
    if (day_answers > 0) st.per_day[day] += day_answers;
  }

  if (st.answers > 0) st.avg_seconds = static_cast<double>(period_ms) / 1000.0 / st.answers;
  for (size_t k = 0; k < kind_time.size(); ++k) {
    // A kind without answers gets no entry, which also avoids dividing by zero.
    if (kind_time[k].count > 0) st.kind_seconds[question_kind_ids()[k]] = kind_time[k].seconds / kind_time[k].count;
  }

  st.streak = current_run(practice_days, today);
  st.longest_streak = longest_run(practice_days);

  // Smoothed as if one right and one wrong answer came on top: 3 earned of 4 gives 4 / 6, about
  // 0.67, rather than 0.75. With no history it is 0.5.
  double accuracy = worth > 0 ? (earned + 1) / (worth + 2) : 0.5;

  const std::vector<std::string>& names = question_index.tag_names;
  std::vector<std::string_view> topic_names;
  for (size_t t = 0; t < names.size(); ++t) {
    if (tag_in_tree[t]) topic_names.push_back(names[t]);
  }
  // A blueprint topic gets a row even when no question in the tree carries its tag. The views
  // point into settings.blueprint and the index, and both outlive their use here.
  for (const auto& [tag, share] : settings.blueprint) topic_names.push_back(tag);
  std::sort(topic_names.begin(), topic_names.end());
  topic_names.erase(std::unique(topic_names.begin(), topic_names.end()), topic_names.end());
  for (std::string_view tag : topic_names) {
    TagSums sums;
    if (auto n = question_index.tag_numbers.find(tag); n != question_index.tag_numbers.end()) sums = tag_sums[n->second];
    auto in_blueprint = settings.blueprint.find(std::string(tag));
    if (in_blueprint != settings.blueprint.end()) {
      // Its sub-topics: other tags with answers, equal ignoring case or under it.
      const std::string lower = text_lower(tag);
      for (size_t t = 0; t < names.size(); ++t) {
        // The tag's own sums are already in, so adding them again would count them twice.
        if (tag_sums[t].answers == 0 || names[t] == tag) continue;
        const std::string other_lower = text_lower(names[t]);
        if (other_lower != lower && !text_path_lies_under(other_lower, lower)) continue;
        sums.earned += tag_sums[t].earned;
        sums.worth += tag_sums[t].worth;
        sums.answers += tag_sums[t].answers;
      }
    }
    TopicMastery row;
    row.tag = std::string(tag);
    row.answers = sums.answers;
    // Pulled towards the overall accuracy with the weight of two answers: 3 earned of 4 at
    // accuracy 0.5 gives 100 * 4 / 6, about 66.7. A topic without answers shows the overall
    // accuracy itself.
    row.mastery = 100.0 * (sums.earned + 2 * accuracy) / (sums.worth + 2);
    row.weight = in_blueprint != settings.blueprint.end() ? in_blueprint->second : 0;
    // The part of the topic's weight not yet mastered: weight 20 at mastery 75 leaves 5 at stake.
    // Topics outside the blueprint have weight 0 and so nothing at stake.
    row.at_stake = row.weight * (100.0 - row.mastery) / 100.0;
    st.topics.push_back(std::move(row));
  }
  std::sort(st.topics.begin(), st.topics.end(), [](const TopicMastery& a, const TopicMastery& b) {
    // The biggest possible gain comes first, then the weaker topic; the tag settles what is left,
    // so the order is the same each time.
    if (a.at_stake != b.at_stake) return a.at_stake > b.at_stake;
    if (a.mastery != b.mastery) return a.mastery < b.mastery;
    return a.tag < b.tag;
  });

  // Samples grouped by question (counting sort), then ranked by mean before
  // the rows (and their id texts) are made.
  std::vector<uint32_t> begin(question_count + 1, 0);
  // Counted one place up so that the running sum turns counts into starts: counts 2, 0, 3 give {0,
  // 2, 2, 5}, and question i owns the range from begin[i] up to, not including, begin[i + 1].
  for (const Sample& x : samples) ++begin[x.question + 1];
  for (size_t i = 0; i < question_count; ++i) begin[i + 1] += begin[i];
  std::vector<Sample> grouped(samples.size());
  {
    // A copy of the starts, since these move forward as samples are placed while begin is still
    // needed for the ranges.
    std::vector<uint32_t> next(begin.begin(), begin.end() - 1);
    for (const Sample& x : samples) grouped[next[x.question]++] = x;
  }
  struct Ranked {
    double mean;
    uint32_t question;
  };
  std::vector<Ranked> ranked;
  for (uint32_t i = 0; i < question_count; ++i) {
    // Not answered in the period: no row, and no division by zero below.
    if (begin[i] == begin[i + 1]) continue;
    double f_sum = 0;
    for (uint32_t k = begin[i]; k < begin[i + 1]; ++k) f_sum += grouped[k].f;
    ranked.push_back({f_sum / static_cast<double>(begin[i + 1] - begin[i]), i});
  }
  // Equal means keep the order of the questions' slots.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.mean != b.mean ? a.mean < b.mean : a.question < b.question;
  });
  st.hardest.reserve(ranked.size());
  for (const Ranked& r : ranked) {
    const uint32_t from = begin[r.question], to = begin[r.question + 1];
    const double n = static_cast<double>(to - from);
    QuestionItemStats row;
    row.question_id = questions[r.question].slot->entry->id;
    row.answers = static_cast<int32_t>(to - from);
    row.mean = r.mean;
    // From five answers on, the correlation between the credit for this question and the whole
    // attempt's score, from -1 to 1. A positive value means that those attempts which did well on
    // the question also tended to score well overall.
    if (to - from >= 5) {
      double p_sum = 0;
      for (uint32_t k = from; k < to; ++k) p_sum += grouped[k].pct;
      const double p_mean = p_sum / n;
      double sxx = 0, syy = 0, sxy = 0;
      for (uint32_t k = from; k < to; ++k) {
        const Sample& x = grouped[k];
        sxx += (x.f - row.mean) * (x.f - row.mean);
        syy += (x.pct - p_mean) * (x.pct - p_mean);
        sxy += (x.f - row.mean) * (x.pct - p_mean);
      }
      // If every credit or every score is the same there is no spread to correlate, and the
      // division would be by zero.
      if (sxx > 1e-12 && syy > 1e-12) {
        row.discrimination = sxy / std::sqrt(sxx * syy);
        row.has_discrimination = true;
      }
    }
    st.hardest.push_back(std::move(row));
  }

  // Rounded down: 7 of 9 questions give 77. Questions seen before the period count too.
  st.coverage = question_count > 0 ? static_cast<int32_t>(100 * seen / question_count) : 0;
  // Answers of the period and distinct questions ever seen are added: 12 answers and 8 questions
  // just reach 20.
  st.enough_data = worth > 0 && static_cast<size_t>(st.answers) + seen >= 20;

  // With a blueprint the weighted topic mastery replaces the plain accuracy: weight 60 at 80 and
  // weight 40 at 50 give 0.68. This must follow the topic rows, which were smoothed with the plain
  // value.
  if (!settings.blueprint.empty()) {
    double weights = 0, weighted = 0;
    for (const TopicMastery& row : st.topics) {
      if (row.weight == 0) continue;
      weights += row.weight;
      weighted += row.weight * row.mastery / 100.0;
    }
    if (weights > 0) accuracy = weighted / weights;
  }

  // Questions never seen cost up to 15% of the accuracy: 0.8 at coverage 50 becomes 0.8 * 0.925 =
  // 0.74.
  const double p = std::clamp(accuracy * (0.85 + 0.15 * st.coverage / 100.0), 0.0, 1.0);
  st.predicted = 100.0 * p;
  const double spread = p * (1 - p);
  // Three parts: doubt about the accuracy, which shrinks with more weighted answers; chance in the
  // exam itself, which shrinks with its length; and a fixed 0.0025, which keeps the root below
  // above zero even when p is 0 or 1. For p 0.74, worth 36 and 100 questions the sum is about
  // 0.0092.
  const double variance = spread / (std::max(worth, 1.0) + 4) +
                          spread / static_cast<double>(std::max<int64_t>(exam_length, 1)) + 0.0025;
  const double z = (st.pass_mark / 100.0 - p) / std::sqrt(variance);
  // The upper tail of the normal distribution, the chance of scoring above the pass mark.
  // Continuing that example, a pass mark of 60 gives z of about -1.46 and a chance of about 0.93;
  // a pass mark equal to p gives 0.5.
  st.pass_chance = std::erfc(z / std::sqrt(2.0)) / 2.0;
  return st;
}

namespace {

const std::vector<std::string>& stats_collections() {
  // These must cover each collection quiz_bank_statistics reads, as the worker's private Store
  // holds nothing else.
  static const std::vector<std::string> names = {"banks", "questions", "attempts", "subjects"};
  return names;
}

void ask_worker(QuizStatsWorker& w) {
  // Everything the task needs is moved or copied into it, so it reads neither w nor the live
  // Store. It is mutable so that the snapshot can be moved out of it.
  auto task = [snap = std::move(w.taker.snap), bank = w.bank_id, today = w.today, days = w.days]() mutable {
    QuizBankStats st;
    {
      Store own;
      {
        // Lives in a block of its own so that the texts are released before the statistics are
        // computed.
        const QuizSnapshot mine = std::move(snap);
        quiz_snapshot_read(mine, own);
      }
      st = quiz_bank_statistics(own, bank, today, days);
      // This thread's question and attempt views go now: the thread that
      // takes the result waits for this one to end, thread-local data and all.
      Store none;
      quiz_attempt_index(none);
    }
    // Comes after the block above, when the private Store has already been freed.
    quiz_worker_tidy();
    return st;
  };
  latest_job_ask<QuizBankStats>(w.job, w.serial, std::move(task));
}

}  // namespace

bool quiz_stats_update(QuizStatsWorker& w, Store& s, std::string_view bank_id, int today, int days, QuizBankStats& out) {
  if (!w.asked || w.bank_id != bank_id || w.today != today || w.days != days || w.generation != s.generation) {
    w.asked = true;
    w.bank_id = std::string(bank_id);
    w.today = today;
    w.days = days;
    w.generation = s.generation;
    ++w.serial;
    // Drops a half-taken snapshot of the previous ask.
    w.taking = false;
    if (quiz_snapshot_size(s, stats_collections()) <= w.inline_limit) {
      // Small: at once; what a worker still works out is of an older ask and
      // is dropped when it lands.
      w.job.asked = false;
      w.job.asked_key = w.serial;
      w.job.next = nullptr;
      out = quiz_bank_statistics(s, bank_id, today, days);
      w.landed = w.serial;
      return true;
    }
    quiz_snapshot_begin(w.taker, stats_collections());
    w.taking = true;
  }
  // One slice per call, so the caller has to keep calling until the figures land. If the Store's
  // generation moves on meanwhile, the test above starts a new ask.
  if (w.taking && quiz_snapshot_step(w.taker, s, w.slice)) {
    w.taking = false;
    ask_worker(w);
  }
  latest_job_poll(w.job);
  // A result with an older key is left alone: its figures belong to another bank, day, period or
  // state of the Store.
  if (w.job.result && w.job.result_key == w.serial) {
    out = std::move(*w.job.result);
    w.job.result.reset();
    w.landed = w.serial;
    return true;
  }
  return false;
}

bool quiz_stats_pending(const QuizStatsWorker& w) { return w.asked && w.landed != w.serial; }

void quiz_stats_wait(QuizStatsWorker& w, Store& s) {
  // Takes the remaining slices back to back. The figures aren't returned here; the next
  // quiz_stats_update hands them out.
  while (w.taking) {
    if (quiz_snapshot_step(w.taker, s, w.slice)) {
      w.taking = false;
      ask_worker(w);
    }
  }
  latest_job_wait(w.job);
}
