// Budget: the card export page on the heavy collection (20,000 cards, 200,000
// review-log records) draws under 2 ms a frame, for every deck, one deck or a
// selection of every card (the first frame, listing every card afresh, and
// the one after a card changed under 16 ms); a press writes the file on the Store's worker while
// every frame of the UI thread, drawing the progress line, stays under 16 ms.
// Beside each format's write: the sqlite3 shell loading the dump of our Anki
// collection into a file, python3 writing our JSON with its json module and
// our TSV with its csv module (those two timed inside python, the write
// alone). VIZIVUDADER_BENCH_CARDS picks another size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cards_page_bench.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/peers.h"
#include "bench/size_figures.h"
#include "cards/screens/export_page.h"
#include "core/archive.h"
#include "core/files.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Timed in python: its own write of what our export wrote.
const char* const kJsonWriter = R"py(import json, sys, time
with open(sys.argv[1]) as f:
    data = json.load(f)
start = time.perf_counter()
with open(sys.argv[2], "w") as f:
    json.dump(data, f, indent=1)
print((time.perf_counter() - start) * 1000)
)py";

const char* const kCsvWriter = R"py(import csv, sys, time
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f, delimiter="\t"))
start = time.perf_counter()
with open(sys.argv[2], "w", newline="") as f:
    csv.writer(f, delimiter="\t").writerows(rows)
print((time.perf_counter() - start) * 1000)
)py";

struct Fixture : CardsPageBench {
  fs::path scratch;
  std::vector<std::string> every;  // every card's id

  Fixture() : CardsPageBench(heavy_cards_wanted(20000), 10, cardexport_page) {
    app.today = heavy_clock().today;
    scratch = fs::temp_directory_path() / ("vd-export-bench-" + id_new());
    fs::create_directories(scratch);
    app.data_dir = scratch.string();
    for (const json* c : store_list(app.store, "cards")) every.push_back(json_get_string(*c, "id"));
    cards_open_export(st, "", kCardsDeckList);
    frame();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  // A subject deck with its units below it.
  std::string subject_deck() {
    for (const json* d : store_list(app.store, "decks")) {
      const std::string name = json_get_string(*d, "name");
      if (name.find("::") == std::string::npos) return json_get_string(*d, "id");
    }
    return "";
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One frame of the page as it stands; the ids must be there already.
void page_frames(benchmark::State& state, Fixture& f) {
  f.frame();
  f.frame();
  for (auto _ : state) f.frame();
  state.counters["cards"] = static_cast<double>(cardexport_page_ids(f.app, f.st).size());
}

void BM_PageEveryDeck(benchmark::State& state) {
  Fixture& f = fixture();
  cards_open_export(f.st, "", kCardsDeckList);
  page_frames(state, f);
}

void BM_PageOneDeck(benchmark::State& state) {
  Fixture& f = fixture();
  cards_open_export(f.st, f.subject_deck(), kCardsDeckList);
  page_frames(state, f);
}

void BM_PageSelection(benchmark::State& state) {
  Fixture& f = fixture();
  cards_open_export(f.st, "", kCardsBrowser);
  f.st.export_ids = f.every;
  page_frames(state, f);
  f.st.export_ids.clear();
}

// The first frame on the page (or after the Store was replaced): every card
// of every deck listed afresh.
void BM_PageFirstFrame(benchmark::State& state) {
  Fixture& f = fixture();
  cards_open_export(f.st, "", kCardsDeckList);
  for (auto _ : state) {
    f.st.export_ids_cursor = StoreCursor{};
    f.frame();
  }
}

// The frame after a card changed: the card is put in or taken out.
void BM_PageAfterACardChanged(benchmark::State& state) {
  Fixture& f = fixture();
  cards_open_export(f.st, "", kCardsDeckList);
  f.frame();
  const std::string id = f.every.front();
  for (auto _ : state) {
    store_touch(f.app.store, "cards", id);
    f.frame();
  }
}

struct Run {
  double ms = 0;
  double longest_frame_ms = 0;
  int frames = 0;
  std::string toast;
};

// A press of the page, then frames drawing the progress line on this thread
// until the worker is done, and its result taken as the frame loop does.
Run press_and_wait(Fixture& f) {
  Run r;
  const Clock::time_point start = Clock::now();
  if (!cardexport_page_start(f.app, f.st)) return r;
  std::shared_ptr<std::atomic<float>> progress = f.app.data_load_progress;
  while (f.app.data_load.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    const Clock::time_point frame = Clock::now();
    bench_ui_frame(f.window, [&] {
      ui_heading("Exporting cards…");
      ui_progress_bar(progress->load(std::memory_order_relaxed));
    });
    r.longest_frame_ms = std::max(r.longest_frame_ms, bench_ms_since(frame));
    ++r.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::unique_ptr<AppDataLoad> done = f.app.data_load.get();
  f.app.data_loading = false;
  f.app.data_load_progress.reset();
  if (done && done->finish) done->finish(f.app, *done);
  r.ms = bench_ms_since(start);
  r.toast = f.app.toasts.items.empty() ? "" : f.app.toasts.items.back().text;
  f.app.toasts.items.clear();
  return r;
}

// The fastest of three runs of the command, in ms; with `printed`, the time
// the command prints instead. -1 when it failed.
double peer_ms(const std::vector<std::string>& args, bool printed, const std::string& remove_first = "") {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    std::error_code ec;
    if (!remove_first.empty()) fs::remove(remove_first, ec);
    std::string out;
    const Clock::time_point start = Clock::now();
    if (peers_run(args, &out) != 0) return -1;
    const double t = printed ? std::atof(out.c_str()) : bench_ms_since(start);
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// The peer of a format, on the file our export wrote.
double format_peer(Fixture& f, int32_t format, const std::string& path, const char*& name) {
  const std::string out = (f.scratch / "peer.out").string();
  if (format == 0) {
    name = "sqlite3";
    std::string package, collection, dump;
    if (!file_read_all(path, package) || !zip_read_entry(package, "collection.anki2", collection)) return -1;
    const std::string db = (f.scratch / "ours.anki2").string();
    const std::string sql = (f.scratch / "dump.sql").string();
    file_write_atomic(db, collection);
    if (peers_run({"/usr/bin/sqlite3", db, ".dump"}, &dump) != 0) return -1;
    file_write_atomic(sql, dump);
    return peer_ms({"/usr/bin/sqlite3", out, ".read " + sql}, false, out);
  }
  if (format == 1 || format == 2) {
    name = "python3";
    const std::string script = (f.scratch / "writer.py").string();
    file_write_atomic(script, format == 1 ? kCsvWriter : kJsonWriter);
    return peer_ms({"python3", script, path, out}, true);
  }
  name = "none";
  return -1;
}

void BM_Export(benchmark::State& state) {
  Fixture& f = fixture();
  const int32_t format = static_cast<int32_t>(state.range(0));
  cards_open_export(f.st, "", kCardsDeckList);
  f.st.export_format = format;
  f.st.export_history = true;
  f.st.export_tab = true;
  f.frame();
  Run worst;
  double fastest = 0;
  for (auto _ : state) {
    const Run r = press_and_wait(f);
    state.SetIterationTime(r.ms / 1000);
    if (r.toast.rfind("Exported ", 0) != 0) {
      state.SkipWithError(("the export failed: " + r.toast).c_str());
      return;
    }
    fastest = fastest > 0 ? std::min(fastest, r.ms) : r.ms;
    worst.ms = std::max(worst.ms, r.ms);
    worst.longest_frame_ms = std::max(worst.longest_frame_ms, r.longest_frame_ms);
    worst.frames = std::max(worst.frames, r.frames);
    worst.toast = r.toast;
  }
  static const char* const kFiles[] = {"Vardel Dedur cards.apkg", "Vardel Dedur cards.tsv",
                                       "Vardel Dedur cards.json", "Vardel Dedur cards.md"};
  const std::string path = (f.scratch / "exports" / kFiles[format]).string();
  const double file_mb = static_cast<double>(fs::file_size(path)) / 1e6;
  const char* peer_name = "none";
  const double peer = format_peer(f, format, path, peer_name);
  state.counters["cards"] = static_cast<double>(f.every.size());
  state.counters["file_MB"] = file_mb;
  state.counters["longest_frame_ms"] = worst.longest_frame_ms;
  state.counters["frames"] = worst.frames;
  state.counters["peer_ms"] = peer;
  state.counters["x_peer"] = peer > 0 ? fastest / peer : 0;
  const bool ok = worst.longest_frame_ms < 16;
  std::printf("%s: fastest %.0f ms, slowest %.0f ms, %.1f MB, longest frame %.2f ms over %d frames; %s %.0f ms: %s\n",
              kFiles[format], fastest, worst.ms, file_mb, worst.longest_frame_ms, worst.frames, peer_name, peer,
              ok ? "within budget" : "OVER BUDGET");
}

}  // namespace

BENCHMARK(BM_PageEveryDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOneDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAfterACardChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
