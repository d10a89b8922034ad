// At 20,000 cards: the background save under 2x cp+sync, the Store ready under 1.5 s, its memory under 3x the file.
// data.json of a heavy student (10 answers a card) at 5,000 and 20,000 cards;
// VD_BENCH_SIZES="5000,20000,80000" picks other sizes. The files come from
// heavy_data_file ($VIZIVUDADER_BENCH_CACHE) and are only read.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "bench/peers.h"
#include "core/timeid.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One autosave of the loaded Store as the frame loop runs it, until the file
// is on disk.
bool autosave(Store& s, const std::string& path) { return store_save_file(s, path); }

// Heap in use; large blocks are mapped apart from the arenas.
double heap_bytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One size's fixture file, a scratch folder for what the runs write, and the
// Store loaded once for the saves. One size at a time is kept.
struct Sized {
  int cards = 0;
  std::string file;
  double file_bytes = 0;
  fs::path scratch;
  std::unique_ptr<Store> store;
  PeerLog log;

  ~Sized() {
    peers_log_close(log);
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
};

Sized& sized(int cards) {
  static std::unique_ptr<Sized> current;
  if (current && current->cards == cards) return *current;
  current.reset();
  current = std::make_unique<Sized>();
  current->cards = cards;
  current->file = heavy_data_file(HeavyCollection{cards});
  current->file_bytes = static_cast<double>(fs::file_size(current->file));
  current->scratch = fs::temp_directory_path() / ("vd-store-bench-" + id_new());
  fs::create_directories(current->scratch);
  return *current;
}

Store& loaded(Sized& f) {
  if (!f.store) {
    f.store = std::make_unique<Store>();
    store_load_file(*f.store, f.file);
  }
  return *f.store;
}

void file_counters(benchmark::State& state, const Sized& f) { state.counters["file_MB"] = f.file_bytes / 1e6; }

void bm_load(benchmark::State& state, int cards) {
  Sized& f = sized(cards);
  double store_bytes = 0;
  for (auto _ : state) {
    auto s = std::make_unique<Store>();
    const double before = heap_bytes();
    if (!store_load_file(*s, f.file)) {
      state.SkipWithError("data.json didn't load");
      break;
    }
    store_bytes = heap_bytes() - before;
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  file_counters(state, f);
  state.counters["store_MB"] = store_bytes / 1e6;
  state.counters["x_file"] = store_bytes / f.file_bytes;
}

// The saves beside a cp+sync of the same file, for the ratio.
void bm_autosave(benchmark::State& state, int cards) {
  Sized& f = sized(cards);
  Store& s = loaded(f);
  const std::string path = (f.scratch / "data.json").string();
  const std::string copy = (f.scratch / "copy.json").string();
  double saving = 0, copying = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!autosave(s, path)) {
      state.SkipWithError("save failed");
      break;
    }
    const double took = seconds_since(start);
    state.SetIterationTime(took);
    saving += took;
    start = Clock::now();
    peers_copy_sync(f.file, copy);
    copying += seconds_since(start);
  }
  file_counters(state, f);
  state.counters["x_cp_sync"] = copying > 0 ? saving / copying : 0;
}

void bm_copy_sync(benchmark::State& state, int cards) {
  Sized& f = sized(cards);
  const std::string copy = (f.scratch / "copy.json").string();
  for (auto _ : state) {
    if (!peers_copy_sync(f.file, copy)) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  file_counters(state, f);
}

// One answer as a transaction of one row in a log as long as the fixture's.
void bm_sqlite_row(benchmark::State& state, int cards) {
  Sized& f = sized(cards);
  if (!f.log.db) {
    if (!peers_log_open(f.log, (f.scratch / "log.sqlite").string()) ||
        !peers_log_fill(f.log, static_cast<int64_t>(cards) * 10)) {
      state.SkipWithError("sqlite");
      return;
    }
  }
  for (auto _ : state) {
    if (!peers_log_insert(f.log)) {
      state.SkipWithError("insert failed");
      break;
    }
  }
}

void bm_cat(benchmark::State& state, int cards) {
  Sized& f = sized(cards);
  for (auto _ : state) benchmark::DoNotOptimize(peers_cat(f.file));
  file_counters(state, f);
}

std::vector<int> bench_sizes() {
  const char* env = std::getenv("VD_BENCH_SIZES");
  std::istringstream in(env && *env ? env : "5000,20000");
  std::vector<int> sizes;
  for (std::string item; std::getline(in, item, ',');)
    if (const int n = std::atoi(item.c_str()); n > 0) sizes.push_back(n);
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const int n : bench_sizes()) {
    const auto add = [n](const char* name, void (*fn)(benchmark::State&, int), int iterations) {
      benchmark::internal::Benchmark* b =
          benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn, n);
      b->Unit(benchmark::kMillisecond);
      if (iterations > 0) b->Iterations(iterations);
      return b;
    };
    add("load", bm_load, 2)->UseRealTime();
    add("autosave", bm_autosave, 3)->UseManualTime();
    add("cp_sync", bm_copy_sync, 3)->UseRealTime();
    add("sqlite_row", bm_sqlite_row, 0)->UseRealTime();
    add("cat", bm_cat, 3)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
