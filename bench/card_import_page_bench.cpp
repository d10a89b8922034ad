// Budget: through the card import page, the heavy student's Anki package
// (20,000 notes, 200,000 review-log rows) and the heavy deck file are each
// taken by path, read, imported on the Store's worker (the Import button
// pressed) and shown as the result, with every UI-thread frame under 16 ms
// meanwhile, the progress line drawn while the worker runs. Beside each, a
// peer reading the same file: python3 reading the package's collection rows
// with its sqlite3 module, and python3's json.load of the deck file. A 5 MB
// text in the paste field is drawn too. VIZIVUDADER_BENCH_CARDS picks another
// size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/peers.h"
#include "bench/size_figures.h"
#include "cards/screens/import_page.h"
#include "core/files.h"
#include "core/timeid.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/deck_file.h"
#include "ui/cards.h"
#include "ui/rtl_hooks.h"
#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const ImVec2 kDisplay(1280, 820);

// Reads every row the import reads, or the whole JSON text.
const char* const kPeer = R"py(import json, sqlite3, sys, tempfile, zipfile, os
path = sys.argv[1]
if path.endswith(".json"):
    with open(path, encoding="utf-8") as f:
        json.load(f)
else:
    with zipfile.ZipFile(path) as z, tempfile.TemporaryDirectory() as d:
        z.extract("collection.anki2", d)
        db = sqlite3.connect(os.path.join(d, "collection.anki2"))
        for table in ("col", "notes", "cards", "revlog"):
            db.execute("SELECT * FROM " + table).fetchall()
        db.close()
)py";

struct Fixture {
  fs::path scratch;
  std::string package_path, deck_path, peer_path;
  double package_mb = 0, deck_mb = 0;
  int64_t cards = 0, revlog = 0;

  Fixture() {
    Store heavy;
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(20000);
    store_load_file(heavy, heavy_data_file(spec));
    std::vector<std::string> ids;
    for (const json* c : store_list(heavy, "cards")) ids.push_back(json_get_string(*c, "id"));
    cards = static_cast<int64_t>(ids.size());
    revlog = store_count(heavy, "revlog");
    scratch = fs::temp_directory_path() / ("vd-import-page-bench-" + id_new());
    fs::create_directories(scratch);
    std::string error;
    const std::string package = anki_export_package(heavy, ids, true, heavy_clock().today, error);
    if (package.empty()) std::fprintf(stderr, "the export failed: %s\n", error.c_str());
    const std::string deck = deckfile_export(heavy, ids, true);
    package_mb = static_cast<double>(package.size()) / 1e6;
    deck_mb = static_cast<double>(deck.size()) / 1e6;
    package_path = (scratch / "heavy.apkg").string();
    deck_path = (scratch / "heavy.json").string();
    peer_path = (scratch / "peer.py").string();
    file_write_atomic(package_path, package);
    file_write_atomic(deck_path, deck);
    file_write_atomic(peer_path, kPeer);
    bench_ui_context_create(kDisplay, 16);
    rtl_install_hooks();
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

struct PageRun {
  double total_ms = 0;
  double longest_frame_ms = 0;
  int frames = 0;
  int worker_frames = 0;  // drawn with the progress line
  bool shown = false;     // the result view came up without an error
  std::string summary;
};

// An App with the Cards screen current on an empty store.
struct PageApp {
  App app;
  CardsScreen* screen = nullptr;
  PageApp() {
    app.read_only = true;
    app.today = heavy_clock().today;
    auto s = std::make_unique<CardsScreen>("flashcards", "Cards", true);
    screen = s.get();
    app.screens.push_back(std::move(s));
    app.screen_tags.push_back(screen_tag<CardsScreen>());
    app.current_screen = 0;
  }
  CardsScreenState& st() { return screen->state; }
};

// One frame as the shell draws it: the ticks and the screen, or the
// progress line while the Store's worker runs.
double frame(PageApp& p) {
  const Clock::time_point start = Clock::now();
  App& app = p.app;
  if (!app.data_loading) {
    for (auto& s : app.screens) s->tick(app);
    bench_ui_frame(kDisplay, [&] { cards_draw(app, p.st()); });
  } else {
    const float progress = app.data_load_progress ? app.data_load_progress->load(std::memory_order_relaxed) : 0;
    bench_ui_frame(kDisplay, [&] {
      ui_heading("Importing cards…");
      ui_progress_bar(progress);
    });
  }
  return bench_ms_since(start);
}

// Where the text is drawn whole; false when it isn't.
bool find_drawn(PageApp& p, const char* text, ImVec2& at) {
  rtl_find_text(std::string("=") + text);
  frame(p);
  return rtl_found_text(&at);
}

PageRun run_page(const std::string& path) {
  PageRun r;
  PageApp p;
  auto note = [&](double ms) {
    r.longest_frame_ms = std::max(r.longest_frame_ms, ms);
    ++r.frames;
  };
  cards_open_import(p.st(), "", kCardsDeckList, -1);
  // Untimed: a fresh App's first frame lets the last run's Store caches go.
  frame(p);
  note(frame(p));
  const Clock::time_point start = Clock::now();
  p.st().import_path_field = path;
  ImVec2 open;
  if (!find_drawn(p, "Open", open)) return r;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(open.x, open.y);
  note(frame(p));
  io.AddMouseButtonEvent(0, true);
  note(frame(p));
  io.AddMouseButtonEvent(0, false);
  note(frame(p));
  while (p.st().import_read) {
    note(frame(p));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  note(frame(p));
  ImVec2 import;
  if (!find_drawn(p, "Import", import)) return r;
  io.AddMousePosEvent(import.x, import.y);
  note(frame(p));
  io.AddMouseButtonEvent(0, true);
  note(frame(p));
  io.AddMouseButtonEvent(0, false);
  note(frame(p));  // the press; the worker starts at the end of this frame
  io.AddMousePosEvent(-1, -1);
  if (!p.app.data_loading) return r;
  while (p.app.data_load.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    note(frame(p));
    ++r.worker_frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The frame that takes the result, as the frame loop does, and draws it.
  const Clock::time_point take = Clock::now();
  std::unique_ptr<AppDataLoad> done = p.app.data_load.get();
  p.app.data_loading = false;
  p.app.data_load_progress.reset();
  if (done && done->finish) done->finish(p.app, *done);
  frame(p);
  note(bench_ms_since(take));
  note(frame(p));
  r.total_ms = bench_ms_since(start);
  const DeckImportResult& result = p.st().import_result;
  r.shown = p.st().import_result_shown && result.error.empty();
  r.summary = cardimport_summary(result);
  return r;
}

// The fastest of three runs of the peer, in ms; -1 when it failed.
double peer_ms(const Fixture& f, const std::string& path) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    if (peers_run({"python3", f.peer_path, path}) != 0) return -1;
    const double t = bench_ms_since(start);
    if (best < 0 || t < best) best = t;
  }
  return best;
}

void run(benchmark::State& state, const char* name, const std::string& path, double file_mb) {
  Fixture& f = fixture();
  PageRun worst;
  for (auto _ : state) {
    const PageRun r = run_page(path);
    state.SetIterationTime(r.total_ms / 1000);
    if (!r.shown) {
      state.SkipWithError(("no result shown: " + r.summary).c_str());
      return;
    }
    if (r.total_ms >= worst.total_ms) worst = r;
  }
  const double peer = peer_ms(f, path);
  state.counters["cards"] = static_cast<double>(f.cards);
  state.counters["revlog"] = static_cast<double>(f.revlog);
  state.counters["file_MB"] = file_mb;
  state.counters["longest_frame_ms"] = worst.longest_frame_ms;
  state.counters["frames"] = worst.frames;
  state.counters["python3_ms"] = peer;
  state.counters["x_python3"] = peer > 0 ? worst.total_ms / peer : 0;
  const bool ok = worst.longest_frame_ms < 16;
  std::printf("%s (%.0f MB): total %.0f ms, longest frame %.2f ms over %d frames (%d with the progress line); "
              "python3 reading it %.0f ms; %s; %s\n",
              name, file_mb, worst.total_ms, worst.longest_frame_ms, worst.frames, worst.worker_frames, peer,
              worst.summary.c_str(), ok ? "within budget" : "OVER BUDGET");
}

void BM_AnkiPackage(benchmark::State& state) {
  Fixture& f = fixture();
  run(state, "Anki package", f.package_path, f.package_mb);
}

void BM_DeckFile(benchmark::State& state) {
  Fixture& f = fixture();
  run(state, "deck file", f.deck_path, f.deck_mb);
}

// A 5 MB text in the paste field of the AI kind: every frame after the
// first (which counts its characters once).
void BM_PasteField(benchmark::State& state) {
  fixture();
  PageApp p;
  cards_open_import(p.st(), "", kCardsDeckList, kImportAi);
  p.st().import_source = 1;
  frame(p);  // untimed, as above
  std::string text;
  while (text.size() < 5'000'000) text += "The heart pumps blood through the body; the lungs take in air.\n";
  p.st().import_text = text;
  const double first = frame(p);
  double longest = 0;
  for (auto _ : state) longest = std::max(longest, frame(p));
  state.counters["first_frame_ms"] = first;
  state.counters["longest_frame_ms"] = longest;
  std::printf("paste field (5 MB): first frame %.2f ms, then longest %.2f ms: %s\n", first, longest,
              longest < 16 ? "within budget" : "OVER BUDGET");
}

}  // namespace

BENCHMARK(BM_AnkiPackage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DeckFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PasteField)->Unit(benchmark::kMillisecond)->Iterations(30);
