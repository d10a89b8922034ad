#include "bench/heavy/heavy_collection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/sched/answer.h"
#include "core/files.h"
#include "core/timeid.h"

namespace {

const char* const kSubjects[] = {"Pharmacology", "Anatomy", "Physiology", "Pathology", "Microbiology"};

std::string words(std::mt19937_64& rng, int n) {
  static const char* const kWords[] = {"renal",   "cardiac", "beta",    "blocker",  "digoxin", "nephron",
                                       "sodium",  "channel", "receptor", "agonist", "hepatic", "clearance",
                                       "vessel",  "artery",  "ventricle", "insulin", "glucose", "kinase"};
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

}  // namespace

int heavy_cards_wanted(int def) {
  const char* env = std::getenv("VIZIVUDADER_BENCH_CARDS");
  return env && *env ? std::atoi(env) : def;
}

SchedClock heavy_clock() {
  SchedClock k;
  k.today = day_from_civil(2026, 11, 2);
  k.today_start_ms = sched_local_midnight_ms(k.today);
  k.now_ms = k.today_start_ms + 10 * 3600000LL;
  return k;
}

void heavy_build(Store& s, const HeavyCollection& spec) {
  std::mt19937_64 rng(20261102);
  const SchedClock now = heavy_clock();
  const int first_day = now.today - spec.days;

  std::vector<std::string> decks;
  const int units = std::max(1, spec.decks / 6);
  for (const char* subject : kSubjects) {
    for (int u = 1; u <= units && static_cast<int>(decks.size()) < spec.decks; ++u) {
      decks.push_back(deck_find_or_create(s, std::string(subject) + "::Unit " + std::to_string(u)));
    }
  }

  // Notes of two cards (basic and reversed) and of one, added across the
  // first year.
  std::vector<std::string> cards;
  cards.reserve(spec.cards);
  for (int n = 0; static_cast<int>(cards.size()) < spec.cards; ++n) {
    const std::string& deck = decks[n % decks.size()];
    const bool reversed = n % 3 == 0 && static_cast<int>(cards.size()) + 2 <= spec.cards;
    FieldMap fields{{"Front", "Which " + words(rng, 6) + " " + std::to_string(n) + "?"},
                    {"Back", "<div>" + words(rng, 10) + " <b>" + words(rng, 2) + "</b></div>"}};
    const int added = first_day + static_cast<int>(rng() % (spec.days / 2 + 1));
    // The note's cards, in id order as note_cards gives them, from the
    // store's journal rather than a scan of every card.
    StoreCursor since = store_cursor(s);
    json& note = note_add(s, deck, reversed ? "nt-basic-reversed" : "nt-basic", fields,
                          {"unit" + std::to_string(n % 12), n % 9 ? "year2" : "exam"}, added, json::object());
    const std::string note_id = json_get_string(note, "id");
    std::vector<std::string> made;
    const bool followed = store_follow(s, since, [&](const std::string& collection, std::string_view id) {
      if (collection == "cards") made.emplace_back(id);
    });
    if (!followed) {
      for (json* c : note_cards(s, note_id)) made.push_back(json_get_string(*c, "id"));
    }
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (const std::string& id : made) {
      const json* c = store_get(s, "cards", id);
      if (c && json_get_string(*c, "note_id") == note_id) cards.push_back(id);
    }
  }
  if (static_cast<int>(cards.size()) > spec.cards) cards.resize(spec.cards);

  // Answer days per card, then every answer in day order.
  struct Answer {
    int32_t day;
    int32_t card;
  };
  std::vector<Answer> answers;
  answers.reserve(static_cast<size_t>(spec.cards) * spec.answers_per_card);
  for (int c = 0; c < static_cast<int>(cards.size()); ++c) {
    const int start = static_cast<int>(rng() % (spec.days / 2 + 1));
    for (int a = 0; a < spec.answers_per_card; ++a) {
      const int span = spec.days - start;
      answers.push_back({first_day + start + static_cast<int>(rng() % std::max(1, span)), c});
    }
  }
  std::sort(answers.begin(), answers.end(),
            [](const Answer& a, const Answer& b) { return a.day != b.day ? a.day < b.day : a.card < b.card; });
  AnswerInfo info;
  info.device_name = "laptop";
  for (size_t i = 0; i < answers.size(); ++i) {
    SchedClock k;
    k.today = answers[i].day;
    k.today_start_ms = sched_local_midnight_ms(k.today);
    k.now_ms = k.today_start_ms + 8 * 3600000LL + static_cast<int64_t>(i % 36000) * 1000;
    const uint64_t roll = rng() % 100;
    const int grade = roll < 12 ? 0 : roll < 22 ? 1 : roll < 90 ? 2 : 3;
    info.answer_ms = 2000 + static_cast<int64_t>(rng() % 20000);
    info.confidence = static_cast<int32_t>(rng() % 4);
    sched_answer_card(s, cards[answers[i].card], grade, k, info);
  }
}

std::string heavy_data_file(const HeavyCollection& spec) {
  const char* env = std::getenv("VIZIVUDADER_BENCH_CACHE");
  const std::filesystem::path folder =
      env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "vd-heavy";
  std::filesystem::create_directories(folder);
  // The version names what the generator writes: v2 caches card texts under
  // the current note-type hash, so a v1 file re-renders every card at load.
  const std::string path = (folder / ("heavy-v2-" + std::to_string(spec.cards) + "-" + std::to_string(spec.decks) +
                                      "-" + std::to_string(spec.answers_per_card) + "-" +
                                      std::to_string(spec.days) + ".json"))
                               .string();
  if (file_exists(path)) return path;
  Store s;
  heavy_build(s, spec);
  s.dirty.clear();  // a collection that has synced
  s.sync_cursor = 1;
  store_save_file(s, path);
  return path;
}
