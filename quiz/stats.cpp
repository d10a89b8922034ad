#include "quiz/stats.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/json_util.h"
#include "core/text.h"
#include "quiz/answer.h"
#include "quiz/banks.h"
#include "quiz/exam_settings.h"
#include "quiz/marking.h"
#include "quiz/question.h"

namespace {

// Keys that point into the Store's records, which outlive the call.
template <typename T>
using ViewMap = std::unordered_map<std::string_view, T>;

struct TagSums {
  double earned = 0;
  double worth = 0;
  int32_t answers = 0;
};

struct Sample {
  double f;
  double pct;
};

// What the statistics need of a question: its record, kind and tags as
// stored. The whole question is read only when a changed answer is marked.
struct StatQuestion {
  const json* record = nullptr;
  const json* tags = nullptr;  // the "tags" array, or null
  int kind = 0;                // index into question_kind_ids()
  bool seen = false;
  std::vector<TagSums*> tag_sums;  // one per tag as listed, made when first seen
  std::vector<Sample> samples;     // answers of the period
  std::unique_ptr<Question> full;
};

template <typename Fn>
void for_each_tag(const StatQuestion& q, Fn fn) {
  if (!q.tags) return;
  for (const json& t : *q.tags) {
    if (t.is_string()) fn(t.get_ref<const std::string&>());
  }
}

struct KindTime {
  double seconds = 0;
  int32_t count = 0;
};

bool is_right(double f) { return f >= 0.999; }

std::string_view text_member(const json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

int kind_index(const json& record) {
  const std::string_view kind = text_member(record, "type");
  const std::vector<std::string>& ids = question_kind_ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == kind) return static_cast<int>(i);
  }
  return 0;  // "mcq"
}

double attempt_percent(const json& attempt) {
  auto it = attempt.find("pct");
  if (it != attempt.end()) return it->is_number() ? it->get<double>() : 0.0;
  const int64_t total = json_get_int64(attempt, "total", 0);
  if (total == 0) return 0;
  return 100.0 * static_cast<double>(json_get_int64(attempt, "score", 0)) / static_cast<double>(total);
}

bool attempt_counts(const json& attempt, const std::unordered_set<std::string_view>& banks) {
  if (banks.count(text_member(attempt, "bank_id"))) return true;
  auto it = attempt.find("banks");
  if (it == attempt.end() || !it->is_array()) return false;
  for (const json& b : *it) {
    if (b.is_string() && banks.count(b.get_ref<const std::string&>())) return true;
  }
  return false;
}

int32_t longest_run(const std::set<int>& days) {
  int32_t best = 0, run = 0;
  int prev = 0;
  for (int d : days) {
    run = (run > 0 && d == prev + 1) ? run + 1 : 1;
    best = std::max(best, run);
    prev = d;
  }
  return best;
}

int32_t current_run(const std::set<int>& days, int today) {
  int day = days.count(today) ? today : today - 1;
  int32_t run = 0;
  while (days.count(day)) {
    ++run;
    --day;
  }
  return run;
}

}  // namespace

QuizBankStats quiz_bank_statistics(Store& s, std::string_view bank_id, int today, int days) {
  QuizBankStats st;

  std::vector<std::string> bank_ids;
  if (bank_id.empty()) {
    for (json* bank : store_list(s, "banks")) bank_ids.push_back(json_get_string(*bank, "id"));
  } else {
    bank_ids = quiz_bank_tree_ids(s, bank_id);
  }
  const std::unordered_set<std::string_view> banks(bank_ids.begin(), bank_ids.end());

  ViewMap<StatQuestion> questions;
  if (auto all = s.collections.find("questions"); all != s.collections.end()) questions.reserve(all->second.size());
  std::unordered_set<std::string_view> tag_names;
  store_for_each_live(s, "questions", [&](const json& record) {
    if (!banks.count(text_member(record, "bank_id"))) return;
    StatQuestion& q = questions[text_member(record, "id")];
    q.record = &record;
    q.kind = kind_index(record);
    auto tags = record.find("tags");
    if (tags != record.end() && tags->is_array()) q.tags = &*tags;
    for_each_tag(q, [&](const std::string& tag) { tag_names.insert(tag); });
  });
  const size_t question_count = questions.size();

  ExamSettings settings;
  if (!bank_id.empty()) {
    if (const json* bank = store_get(s, "banks", bank_id)) settings = exam_settings_read(*bank);
  }
  st.pass_mark = settings.pass_mark;
  const int64_t exam_length =
      settings.exam_questions > 0 ? settings.exam_questions : std::min<int64_t>(static_cast<int64_t>(question_count), 100);
  if (!settings.subject_id.empty()) {
    if (const json* subject = store_get(s, "subjects", settings.subject_id)) {
      st.exam_day = json_get_int(*subject, "exam_day", -1);
    }
  }

  std::vector<std::pair<int64_t, const json*>> attempts;
  store_for_each_live(s, "attempts", [&](const json& record) {
    if (attempt_counts(record, banks)) attempts.emplace_back(json_get_int64(record, "at", 0), &record);
  });
  std::sort(attempts.begin(), attempts.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  const int period_start = days > 0 ? today - days + 1 : -1000000;
  std::set<int> practice_days;
  size_t seen = 0;
  ViewMap<TagSums> tag_sums;
  std::vector<KindTime> kind_time(question_kind_ids().size());
  double worth = 0, earned = 0;
  int64_t period_ms = 0;
  const MarkingOptions plain;  // part marks on, nothing off, no certainty marking

  for (const auto& [at, attempt_ptr] : attempts) {
    const json& attempt = *attempt_ptr;
    const int day = json_get_int(attempt, "day", 0);
    const double pct = attempt_percent(attempt);
    const bool in_period = day >= period_start;
    if (in_period) st.scores.push_back(pct);
    practice_days.insert(day);

    auto items = attempt.find("items");
    if (items == attempt.end() || !items->is_array()) continue;
    const double w = std::exp2(-static_cast<double>(std::max(0, today - day)) / 14.0);
    int32_t day_answers = 0;
    for (const json& item : *items) {
      auto q_it = questions.find(text_member(item, "q"));
      if (q_it == questions.end()) continue;
      // Of the final answer only these two matter here; read as a stored
      // answer reads them.
      auto r = item.find("r");
      const json& answer = r != item.end() ? *r : item;
      if (r == item.end() || !json_get_bool(answer, "answered", false)) continue;
      const int conf = std::clamp(json_get_int(answer, "conf", 0), 0, 3);
      StatQuestion& q = q_it->second;
      const double f = std::clamp(json_get_double(item, "f", 0), 0.0, 1.0);
      const int64_t ms = std::max<int64_t>(0, json_get_int64(item, "ms", 0));

      if (!q.seen) {
        q.seen = true;
        ++seen;
        for_each_tag(q, [&](const std::string& tag) { q.tag_sums.push_back(&tag_sums[tag]); });
      }
      worth += w;
      earned += w * f;
      for (TagSums* t : q.tag_sums) {
        t->earned += w * f;
        t->worth += w;
        t->answers += 1;
      }
      if (!in_period) continue;

      st.answers += 1;
      day_answers += 1;
      period_ms += ms;
      KindTime& k = kind_time[static_cast<size_t>(q.kind)];
      k.seconds += static_cast<double>(ms) / 1000.0;
      k.count += 1;
      q.samples.push_back({f, pct});
      if (conf >= 1) {
        ConfidenceTally& c = st.by_confidence[static_cast<size_t>(conf - 1)];
        c.answers += 1;
        if (is_right(f)) c.right += 1;
      }
      auto first = item.find("first");
      if (first != item.end()) {
        if (!q.full) q.full = std::make_unique<Question>(question_from_json(*q.record));
        const bool first_right = answer_mark(*q.full, answer_from_json(*first), plain).correct;
        const bool now_right = is_right(f);
        if (first_right && !now_right) st.right_to_wrong += 1;
        if (!first_right && now_right) st.wrong_to_right += 1;
        if (!first_right && !now_right) st.wrong_to_wrong += 1;
      }
    }
    if (day_answers > 0) st.per_day[day] += day_answers;
  }

  if (st.answers > 0) st.avg_seconds = static_cast<double>(period_ms) / 1000.0 / st.answers;
  for (size_t k = 0; k < kind_time.size(); ++k) {
    if (kind_time[k].count > 0) st.kind_seconds[question_kind_ids()[k]] = kind_time[k].seconds / kind_time[k].count;
  }

  st.streak = current_run(practice_days, today);
  st.longest_streak = longest_run(practice_days);

  double accuracy = worth > 0 ? (earned + 1) / (worth + 2) : 0.5;

  std::vector<std::string_view> topic_names(tag_names.begin(), tag_names.end());
  for (const auto& [tag, share] : settings.blueprint) topic_names.push_back(tag);
  std::sort(topic_names.begin(), topic_names.end());
  topic_names.erase(std::unique(topic_names.begin(), topic_names.end()), topic_names.end());
  for (std::string_view tag : topic_names) {
    TagSums sums;
    if (auto it = tag_sums.find(tag); it != tag_sums.end()) sums = it->second;
    auto in_blueprint = settings.blueprint.find(std::string(tag));
    if (in_blueprint != settings.blueprint.end()) {
      const std::string lower = text_lower(tag);
      for (const auto& [other, other_sums] : tag_sums) {
        if (other == tag) continue;
        const std::string other_lower = text_lower(other);
        const bool under = other_lower == lower || (other_lower.size() > lower.size() + 2 &&
                                                    other_lower.compare(0, lower.size(), lower) == 0 &&
                                                    other_lower.compare(lower.size(), 2, "::") == 0);
        if (!under) continue;
        sums.earned += other_sums.earned;
        sums.worth += other_sums.worth;
        sums.answers += other_sums.answers;
      }
    }
    TopicMastery row;
    row.tag = std::string(tag);
    row.answers = sums.answers;
    row.mastery = 100.0 * (sums.earned + 2 * accuracy) / (sums.worth + 2);
    row.weight = in_blueprint != settings.blueprint.end() ? in_blueprint->second : 0;
    row.at_stake = row.weight * (100.0 - row.mastery) / 100.0;
    st.topics.push_back(std::move(row));
  }
  std::sort(st.topics.begin(), st.topics.end(), [](const TopicMastery& a, const TopicMastery& b) {
    if (a.at_stake != b.at_stake) return a.at_stake > b.at_stake;
    if (a.mastery != b.mastery) return a.mastery < b.mastery;
    return a.tag < b.tag;
  });

  // Ranked by mean before the rows (and their id texts) are made.
  struct Ranked {
    double mean;
    std::string_view id;
    const StatQuestion* q;
  };
  std::vector<Ranked> ranked;
  for (const auto& [id, q] : questions) {
    if (q.samples.empty()) continue;
    double f_sum = 0;
    for (const Sample& x : q.samples) f_sum += x.f;
    ranked.push_back({f_sum / static_cast<double>(q.samples.size()), id, &q});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.mean != b.mean) return a.mean < b.mean;
    return a.id < b.id;
  });
  st.hardest.reserve(ranked.size());
  for (const Ranked& r : ranked) {
    const std::vector<Sample>& list = r.q->samples;
    QuestionItemStats row;
    row.question_id = std::string(r.id);
    row.answers = static_cast<int32_t>(list.size());
    row.mean = r.mean;
    if (list.size() >= 5) {
      double p_sum = 0;
      for (const Sample& x : list) p_sum += x.pct;
      const double p_mean = p_sum / static_cast<double>(list.size());
      double sxx = 0, syy = 0, sxy = 0;
      for (const Sample& x : list) {
        sxx += (x.f - row.mean) * (x.f - row.mean);
        syy += (x.pct - p_mean) * (x.pct - p_mean);
        sxy += (x.f - row.mean) * (x.pct - p_mean);
      }
      if (sxx > 1e-12 && syy > 1e-12) {
        row.discrimination = sxy / std::sqrt(sxx * syy);
        row.has_discrimination = true;
      }
    }
    st.hardest.push_back(std::move(row));
  }

  st.coverage = question_count > 0 ? static_cast<int32_t>(100 * seen / question_count) : 0;
  st.enough_data = worth > 0 && static_cast<size_t>(st.answers) + seen >= 20;

  if (!settings.blueprint.empty()) {
    double weights = 0, weighted = 0;
    for (const TopicMastery& row : st.topics) {
      if (row.weight == 0) continue;
      weights += row.weight;
      weighted += row.weight * row.mastery / 100.0;
    }
    if (weights > 0) accuracy = weighted / weights;
  }

  const double p = std::clamp(accuracy * (0.85 + 0.15 * st.coverage / 100.0), 0.0, 1.0);
  st.predicted = 100.0 * p;
  const double spread = p * (1 - p);
  const double variance = spread / (std::max(worth, 1.0) + 4) +
                          spread / static_cast<double>(std::max<int64_t>(exam_length, 1)) + 0.0025;
  const double z = (st.pass_mark / 100.0 - p) / std::sqrt(variance);
  st.pass_chance = std::erfc(z / std::sqrt(2.0)) / 2.0;
  return st;
}
