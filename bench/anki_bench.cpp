// Budget: the heavy student's Anki package (20,000 cards, 200,000 review-log
// rows, written by our export with the history) imported into an empty store,
// and the same cards exported with their history, each under 15 s on the
// Store's worker, peak memory under 4x the collection (its data.json), the UI
// thread's frame under 16 ms meanwhile. Beside them: the sqlite3 shell
// running the import's statements on the same collection, and python3's
// sqlite3 module inserting the rows the export writes (the inserts alone
// timed). VIZIVUDADER_BENCH_CARDS picks another size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/peers.h"
#include "bench/size_figures.h"
#include "core/archive.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "exchange/cards/anki.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const ImVec2 kDisplay(1280, 800);

// Gives back what malloc keeps and starts the peak afresh at today's
// resident size, which it returns.
double peak_restart() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return peers_status_bytes("VmRSS:");
}

// The python side of the export's peer: the rows of our collection read
// from JSON, then only the inserts timed, in one transaction as ours are.
const char* const kInserter = R"py(import json, sqlite3, sys, time
with open(sys.argv[1]) as f:
    rows = json.load(f)
db = sqlite3.connect(":memory:", isolation_level=None)
db.executescript(rows["schema"])
start = time.perf_counter()
db.execute("BEGIN")
for table in ("notes", "cards", "revlog", "col"):
    if rows[table]:
        marks = ",".join("?" * len(rows[table][0]))
        db.executemany("INSERT INTO " + table + " VALUES (" + marks + ")", rows[table])
db.execute("COMMIT")
print((time.perf_counter() - start) * 1000)
)py";

// What the import runs on the collection our export writes (the older
// layout, without "notetypes": its note types and decks come from the
// "col" row), in its order.
const char* const kImportStatements[] = {
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name='notes'",
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name='cards'",
    "SELECT 1 FROM sqlite_master WHERE type='table' AND name='notetypes'",
    "SELECT crt, models, decks FROM col",
    "SELECT DISTINCT mid FROM notes",
    "SELECT id, nid, did, ord, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, data FROM cards "
    "ORDER BY id",
    "SELECT id, cid, ease, ivl, lastIvl, factor, time, type FROM revlog ORDER BY id",
    "SELECT id, guid, mid, tags, flds FROM notes ORDER BY id",
};

json column_value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_NULL: return nullptr;
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
  }
}

// The schema and every row of the collection file, for the python peer.
bool dump_rows(const std::string& collection, const std::string& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(collection.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  json rows = json::object();
  std::string schema;
  auto each = [&](const char* sql, auto&& row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) row(st);
    }
    sqlite3_finalize(st);
  };
  each("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid", [&](sqlite3_stmt* st) {
    schema += column_value(st, 0).get<std::string>();
    schema += ";\n";
  });
  rows["schema"] = schema;
  for (const char* table : {"notes", "cards", "revlog", "col"}) {
    json list = json::array();
    each((std::string("SELECT * FROM ") + table).c_str(), [&](sqlite3_stmt* st) {
      json row = json::array();
      for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(column_value(st, i));
      list.push_back(std::move(row));
    });
    rows[table] = std::move(list);
  }
  sqlite3_close(db);
  return file_write_atomic(out, json_dump(rows, -1));
}

struct Fixture {
  HeavyCollection spec;
  App app;  // holds the heavy collection: the export's Store
  std::vector<std::string> cards;
  int32_t today = heavy_clock().today;
  double collection_bytes = 0;  // its data.json
  std::string package;
  double anki2_bytes = 0;
  int64_t notes = 0, revlog = 0;
  fs::path scratch;
  std::string collection_path, statements_path, rows_path, inserter_path;

  Fixture() {
    spec.cards = heavy_cards_wanted(20000);
    const std::string data = heavy_data_file(spec);
    collection_bytes = static_cast<double>(fs::file_size(data));
    app.read_only = true;
    store_load_file(app.store, data);
    for (const json* c : store_list(app.store, "cards")) cards.push_back(json_get_string(*c, "id"));
    notes = store_count(app.store, "cardnotes");
    revlog = store_count(app.store, "revlog");
    std::string error;
    package = anki_export_package(app.store, cards, true, today, error);
    if (package.empty()) std::fprintf(stderr, "the export failed: %s\n", error.c_str());

    scratch = fs::temp_directory_path() / ("vd-anki-bench-" + id_new());
    fs::create_directories(scratch);
    std::string collection;
    zip_read_entry(package, "collection.anki2", collection);
    anki2_bytes = static_cast<double>(collection.size());
    collection_path = (scratch / "collection.anki2").string();
    file_write_atomic(collection_path, collection);
    std::string statements;
    for (const char* s : kImportStatements) statements += std::string(s) + ";\n";
    statements_path = (scratch / "import.sql").string();
    file_write_atomic(statements_path, statements);
    rows_path = (scratch / "rows.json").string();
    if (!dump_rows(collection_path, rows_path)) std::fprintf(stderr, "couldn't dump the collection's rows\n");
    inserter_path = (scratch / "insert.py").string();
    file_write_atomic(inserter_path, kInserter);
    bench_ui_context_create(kDisplay, 16);
  }
  ~Fixture() {
    ImGui::DestroyContext();
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct WorkerRun {
  double ms = 0;
  double fastest_ms = 0;  // of several runs, set beside the peer's fastest
  double longest_frame_ms = 0;
  int frames = 0;
  double peak_bytes = 0;  // above the resident size at the start
  double kept_bytes = 0;  // resident above the start once done and trimmed: what the work left behind
};

// Hands the work to the Store's worker as the app does and draws the
// loading view each frame on this thread until the work is done.
WorkerRun run_on_worker(App& app, const char* title, std::function<void(std::atomic<float>&)> work) {
  WorkerRun r;
  const double base = peak_restart();
  const Clock::time_point start = Clock::now();
  app_run_store_work(app, [work = std::move(work)](std::atomic<float>& progress) {
    work(progress);
    auto done = std::make_unique<AppDataLoad>();
    done->ok = true;
    return done;
  });
  std::shared_ptr<std::atomic<float>> progress = app.data_load_progress;
  while (app.data_load.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    const Clock::time_point frame = Clock::now();
    bench_ui_frame(kDisplay, [&] {
      ui_heading(title);
      ui_progress_bar(progress->load(std::memory_order_relaxed));
    });
    r.longest_frame_ms = std::max(r.longest_frame_ms, bench_ms_since(frame));
    ++r.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  app.data_load.get();
  r.ms = bench_ms_since(start);
  r.peak_bytes = peers_status_bytes("VmHWM:") - base;
  malloc_trim(0);
  r.kept_bytes = peers_status_bytes("VmRSS:") - base;
  app.data_loading = false;
  app.data_load_progress.reset();
  return r;
}

// The fastest of three runs of the command, in ms; -1 when it failed.
double peer_ms(const std::vector<std::string>& args) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    if (peers_run(args) != 0) return -1;
    const double t = bench_ms_since(start);
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// The fastest of three of the time the python script prints, in ms.
double python_ms(const Fixture& f) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    std::string out;
    if (peers_run({"python3", f.inserter_path, f.rows_path}, &out) != 0) return -1;
    const double t = std::atof(out.c_str());
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// The counters, and a line of the figures against the budget.
void report(benchmark::State& state, const char* name, const Fixture& f, const WorkerRun& runs, double peer,
            const char* peer_name) {
  state.counters["cards"] = static_cast<double>(f.cards.size());
  state.counters["notes"] = static_cast<double>(f.notes);
  state.counters["revlog"] = static_cast<double>(f.revlog);
  state.counters["package_MB"] = static_cast<double>(f.package.size()) / 1e6;
  state.counters["anki2_MB"] = f.anki2_bytes / 1e6;
  state.counters["collection_MB"] = f.collection_bytes / 1e6;
  state.counters["peak_MB"] = runs.peak_bytes / 1e6;
  state.counters["peak_x_collection"] = runs.peak_bytes / f.collection_bytes;
  state.counters["kept_MB"] = runs.kept_bytes / 1e6;
  state.counters["longest_frame_ms"] = runs.longest_frame_ms;
  state.counters["frames"] = runs.frames;
  state.counters[std::string(peer_name) + "_ms"] = peer;
  state.counters["x_" + std::string(peer_name)] = peer > 0 ? runs.fastest_ms / peer : 0;
  const bool ok = runs.ms < 15000 && runs.peak_bytes < 4 * f.collection_bytes && runs.longest_frame_ms < 16;
  std::printf("%s: fastest %.0f ms, slowest %.0f ms, peak %.0f MB = %.2fx the collection's %.0f MB, "
              "longest frame %.2f ms; %s %.0f ms: %s\n",
              name, runs.fastest_ms, runs.ms, runs.peak_bytes / 1e6, runs.peak_bytes / f.collection_bytes,
              f.collection_bytes / 1e6, runs.longest_frame_ms, peer_name, peer, ok ? "within budget" : "OVER BUDGET");
}

// The slowest of the runs so far with b, keeping the fastest time too.
WorkerRun fold(const WorkerRun& a, const WorkerRun& b) {
  WorkerRun w;
  w.ms = std::max(a.ms, b.ms);
  w.fastest_ms = a.fastest_ms > 0 ? std::min(a.fastest_ms, b.ms) : b.ms;
  w.longest_frame_ms = std::max(a.longest_frame_ms, b.longest_frame_ms);
  w.frames = std::max(a.frames, b.frames);
  w.peak_bytes = std::max(a.peak_bytes, b.peak_bytes);
  w.kept_bytes = std::max(a.kept_bytes, b.kept_bytes);
  return w;
}

// Into an empty store, with the scheduling and the review log.
void BM_Import(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.package.empty()) {
    state.SkipWithError("no package");
    return;
  }
  WorkerRun runs;
  DeckImportResult r;
  for (auto _ : state) {
    auto app = std::make_unique<App>();
    app->read_only = true;
    Store& store = app->store;
    const WorkerRun run = run_on_worker(*app, "Importing the Anki package…", [&](std::atomic<float>& progress) {
      AnkiImportOptions options;
      options.scheduling = true;
      r = anki_import_package(store, f.package, options, f.today,
                              [&progress](float p) { progress.store(p, std::memory_order_relaxed); });
    });
    state.SetIterationTime(run.ms / 1000);
    runs = fold(runs, run);
    if (!r.error.empty() || r.cards_added != static_cast<int64_t>(f.cards.size())) {
      state.SkipWithError(("the import fell short: " + cardimport_summary(r)).c_str());
      return;
    }
  }
  const double peer =
      peer_ms({"/usr/bin/sqlite3", "-batch", "-readonly", f.collection_path, ".read " + f.statements_path});
  report(state, "import", f, runs, peer, "sqlite3");
}

void BM_Export(benchmark::State& state) {
  Fixture& f = fixture();
  WorkerRun runs;
  for (auto _ : state) {
    std::string package, error;
    const WorkerRun run = run_on_worker(f.app, "Exporting the Anki package…", [&](std::atomic<float>& progress) {
      package = anki_export_package(f.app.store, f.cards, true, f.today, error,
                                    [&progress](float p) { progress.store(p, std::memory_order_relaxed); });
    });
    state.SetIterationTime(run.ms / 1000);
    runs = fold(runs, run);
    if (package.empty()) {
      state.SkipWithError(("the export failed: " + error).c_str());
      return;
    }
  }
  report(state, "export", f, runs, python_ms(f), "python3");
}

}  // namespace

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
