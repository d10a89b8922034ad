// Saving the heavy student's "data.json" (20,000 cards, ~130 MB): the main
// thread's hand-off after one answer should stay under 0.1 ms, and the
// background save under twice a copy of the same file with a flush to disk.
// VIZIVUDADER_BENCH_CARDS picks another size (5000, 80000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "bench/peers.h"
#include "cards/sched/answer.h"
#include "core/files.h"
#include "core/store_saver.h"
#include "core/timeid.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_whole(const std::string& path) {
  std::string text;
  file_read_all(path, text);
  return text;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Fixture {
  std::string source;  // the cached heavy "data.json"
  fs::path folder;     // where the benchmarks write, beside the source
  Store store;
  std::vector<std::string> card_ids;
  size_t records = 0;
  SchedClock clock = heavy_clock();
  size_t next_card = 0;

  Fixture() {
    HeavyCollection spec;
    if (const char* env = std::getenv("VIZIVUDADER_BENCH_CARDS"); env && *env) spec.cards = std::atoi(env);
    source = heavy_data_file(spec);
    folder = fs::path(source).parent_path() / ("saver-bench-" + id_new());
    fs::create_directories(folder);
    const auto start = Clock::now();
    store_load_file(store, source);
    std::fprintf(stderr, "loaded %s in %.1f s\n", source.c_str(), seconds_since(start));
    for (const auto& [name, coll] : store.collections) records += coll.size();
    for (const json* card : store_list(store, "cards")) card_ids.push_back(json_get_string(*card, "id"));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  std::string path(const char* name) const { return (folder / name).string(); }

  // One flashcard answer: the card, a new log record and the day's counter.
  void answer() {
    AnswerInfo info;
    info.device_name = "laptop";
    info.answer_ms = 4000;
    clock.now_ms += 5000;
    sched_answer_card(store, card_ids[next_card++ % card_ids.size()], 2, clock, info);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The main thread's part of an autosave after one answer (a save may be
// running meanwhile, as in the program).
void BM_HandoffAfterOneAnswer(benchmark::State& state) {
  Fixture& f = fixture();
  StoreSaver saver;
  store_saver_prime(saver, f.store);
  const std::string path = f.path("data.json");
  size_t changed = 0;
  for (auto _ : state) {
    f.answer();
    const auto start = Clock::now();
    StoreCursor before = saver.cursor;
    store_saver_save(saver, f.store, path);
    state.SetIterationTime(seconds_since(start));
    changed += f.store.journal_base + f.store.journal.size() - before.seq;
  }
  store_saver_wait(saver);
  state.counters["journal_entries"] = static_cast<double>(changed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HandoffAfterOneAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// A full hand-off (no priming, a load, or more changes than the journal keeps).
void BM_HandoffFull(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    StoreSaver saver;
    const auto start = Clock::now();
    StoreSaverHandoff h = store_saver_collect(saver, f.store);
    state.SetIterationTime(seconds_since(start));
    benchmark::DoNotOptimize(h.full);
  }
  state.counters["records"] = static_cast<double>(f.records);
}
BENCHMARK(BM_HandoffFull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The background save after one answer: apply the delta, write, flush, rename.
void BM_BackgroundSave(benchmark::State& state) {
  Fixture& f = fixture();
  StoreSaver saver;
  store_saver_prime(saver, f.store);
  const std::string path = f.path("data.json");
  store_saver_save(saver, f.store, path);  // the first save builds the mirror
  store_saver_wait(saver);
  for (auto _ : state) {
    f.answer();
    const auto start = Clock::now();
    store_saver_save(saver, f.store, path);
    store_saver_wait(saver);
    state.SetIterationTime(seconds_since(start));
  }
  StoreSaverResult result;
  if (!store_saver_poll(saver, result) || !result.ok) state.SkipWithError("save failed");
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_BackgroundSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The same file copied and flushed to disk: what `cp` and `sync` cost.
void BM_CopyAndSync(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string path = f.path("copy.json");
  for (auto _ : state) {
    const auto start = Clock::now();
    peers_copy_sync(f.source, path);
    state.SetIterationTime(seconds_since(start));
  }
}
BENCHMARK(BM_CopyAndSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The two above taken turn about, so that both see the same machine: the
// counters are the medians and the median of the ratios.
void BM_BackgroundSaveAgainstCopy(benchmark::State& state) {
  Fixture& f = fixture();
  StoreSaver saver;
  store_saver_prime(saver, f.store);
  const std::string path = f.path("data.json");
  const std::string copy = f.path("copy.json");
  store_saver_save(saver, f.store, path);
  store_saver_wait(saver);
  std::vector<double> saves, copies, ratios;
  for (auto _ : state) {
    f.answer();
    auto start = Clock::now();
    store_saver_save(saver, f.store, path);
    store_saver_wait(saver);
    const double save = seconds_since(start);
    start = Clock::now();
    peers_copy_sync(f.source, copy);
    const double cp = seconds_since(start);
    state.SetIterationTime(save);
    saves.push_back(save);
    copies.push_back(cp);
    ratios.push_back(save / cp);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["save_ms"] = median(saves) * 1e3;
  state.counters["copy_sync_ms"] = median(copies) * 1e3;
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_BackgroundSaveAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

// store_save_file on the main thread (exports, tests): the same writer.
void BM_SaveFileDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string path = f.path("direct.json");
  for (auto _ : state) {
    const auto start = Clock::now();
    store_save_file(f.store, path);
    state.SetIterationTime(seconds_since(start));
  }
}
BENCHMARK(BM_SaveFileDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// What the autosave did before (the previous store_save_file): every record
// written again by the JSON library with indent 1, the whole text built in
// memory, then written.
std::string document_text_before(const Store& s) {
  auto append_indented = [](std::string& out, const json& value, int depth) {
    for (char c : json_dump(value, 1)) {
      out.push_back(c);
      if (c == '\n') out.append(static_cast<size_t>(depth), ' ');
    }
  };
  std::string out = "{\n \"collections\": {\n";
  bool first_coll = true;
  for (const auto& [name, coll] : s.collections) {
    out += first_coll ? "  " : ",\n  ";
    first_coll = false;
    out += json_dump(json(name), -1);
    if (coll.empty()) {
      out += ": []";
      continue;
    }
    out += ": [\n";
    bool first_rec = true;
    for (const auto& [id, rec] : coll) {
      if (!first_rec) out += ",\n";
      first_rec = false;
      out += "   ";
      append_indented(out, rec, 3);
    }
    out += "\n  ]";
  }
  out += "\n },\n \"dirty\": [";
  bool first = true;
  for (const std::string& key : s.dirty) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += json_dump(json(key), -1);
  }
  out += first ? "]" : "\n ]";
  out += ",\n \"format\": 1,\n \"sync_cursor\": " + std::to_string(s.sync_cursor) + "\n}";
  return out;
}

void BM_SaveBeforeDumpEveryRecord(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string path = f.path("before.json");
  for (auto _ : state) {
    const auto start = Clock::now();
    file_write_atomic(path, document_text_before(f.store));
    state.SetIterationTime(seconds_since(start));
  }
  if (read_whole(path) != read_whole(f.path("direct.json"))) state.SkipWithError("texts differ");
}
BENCHMARK(BM_SaveBeforeDumpEveryRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
