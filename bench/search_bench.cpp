// Card searches over a store of 50,000 cards; the compound search should
// stay under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cards/search.h"
#include "core/timeid.h"

namespace {

// Builds one synthetic store of decks, notes and cards, passes it through a JSON file, then times
// card searches over it. The benchmarks share that single fixture through run(), which only reads
// it, so the data is the same for each query. Field values come from the card index by remainders,
// so the mix of states, tags and dates repeats from run to run; only the ids are random.
constexpr int kCards = 50000;

// Stores the record under a new random id, as the program does, and gives
// that id.
std::string put(Store& s, const char* coll, json fields) { return json_get_string(store_put(s, coll, fields), "id"); }

struct Fixture {
  Store store;
  SchedClock clock;

  Fixture() {
    // A fixed day, with the time set to noon, keeps due dates and ages the same whenever the
    // benchmark runs.
    clock.today = day_from_civil(2024, 5, 20);
    clock.today_start_ms = sched_local_midnight_ms(clock.today);
    clock.now_ms = clock.today_start_ms + 12 * 3600000;
    std::vector<std::string> decks;
    for (int d = 0; d < 40; ++d) {
      const std::string name = (d < 20 ? "Pharma::Unit " : "Anatomy::Unit ") + std::to_string(d);
      decks.push_back(put(store, "decks", {{"name", name}}));
    }
    for (int i = 0; i < kCards; ++i) {
      const std::string n = std::to_string(i);
      const std::string front = "Question " + n + ": which drug treats heart failure in stage " + std::to_string(i % 5);
      // The note keeps the markup, while the card below stores the same answer as plain text.
      const std::string back = "<div>Answer " + n + " is <b>digoxin</b> or a beta blocker</div>";
      json tags = json::array({i % 3 ? "cardio::valves" : "renal", i % 7 ? "year2" : "leech"});
      const std::string note_id = put(store, "cardnotes",
          {{"type", i % 10 ? "nt-basic" : "nt-cloze"}, {"f:Front", front}, {"f:Back", back}, {"tags", tags}});
      // Card 17, for example, goes to deck 17 with state 1, is due in 7 days, is suspended and was
      // created 17 days ago. The 64-bit cast matters because 25 days in milliseconds already
      // overflow a 32-bit int.
      json card = {{"note_id", note_id},
                   {"deck_id", decks[i % 40]},
                   {"ord", 0},
                   {"front", front},
                   {"back", "Answer " + n + " is digoxin or a beta blocker"},
                   {"state", i % 4},
                   {"due", clock.today + i % 30 - 10},
                   {"due_at", clock.now_ms - 60000},
                   {"interval", i % 60},
                   {"reps", i % 12},
                   {"ease", 2.5},
                   {"suspended", i % 17 == 0},
                   {"first_day", clock.today - i % 90},
                   {"created_at", clock.now_ms - static_cast<int64_t>(i % 120) * 86400000}};
      // Cards with state 0 carry none of these three fields. Card 57 gets stab 8, diff 4 and a
      // last review 17 days back.
      if (i % 4 != 0) {
        card["stab"] = 1.0 + i % 50;
        card["diff"] = 1.0 + i % 9;
        card["last_review"] = clock.today - i % 20;
      }
      put(store, "cards", card);
    }
    // Saved and read back, as the program loads "data.json".
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vd-search-bench-" + id_new() + ".json")).string();
    store_save_file(store, path);
    // Emptied first, so that the searched records come from the file alone.
    store = Store();
    store_load_file(store, path);
    std::filesystem::remove(path);
  }
};

// Built on the first call, which run() makes before its timed loop.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, const char* query) {
  Fixture& f = fixture();
  size_t found = 0;
  for (auto _ : state) {
    CardSearchResult r = cardsearch_run(f.store, query, f.clock);
    // Overwritten each time, so the counter shows one search's matches, not a sum.
    found = r.matches.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["matches"] = static_cast<double>(found);
}

void BM_Compound(benchmark::State& state) {
  run(state, "deck:pharma tag:cardio -is:suspended (heart or lung) prop:ivl>=3 -\"answer 7\" added:60");
}
void BM_FreeTextOnly(benchmark::State& state) { run(state, "\"beta blocker\" digox*"); }
void BM_StatesAndProps(benchmark::State& state) { run(state, "is:due prop:r<0.9 or is:new"); }
// Unit 21 exists because decks 20 to 39 are the Anatomy ones; it holds every 40th card, 1,250 in
// all. The temporary string outlives the call, so the pointer stays valid throughout.
void BM_DeckTerm(benchmark::State& state) { run(state, search_deck_term("Anatomy::Unit 21").c_str()); }
// The floor: the scan of the live cards alone.
void BM_EveryCard(benchmark::State& state) { run(state, ""); }

}  // namespace

BENCHMARK(BM_Compound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreeTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatesAndProps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeckTerm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryCard)->Unit(benchmark::kMillisecond)->UseRealTime();
