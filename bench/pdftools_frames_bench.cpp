// Budget: reader frames of an open 300-page PDF stay under 16 ms while a PDF tool job holds the engine's documents lock: a frame never waits for it.
//
// The reader (docs_screen_draw, with pdf_pump first as the frame loop does)
// at fit width in a 1280 x 800 window, moved on a page every other frame, while
// a thread stands in for a long tool job: it holds the engine's documents
// lock for the whole run (at most 20 s), so the render worker waits and no
// new picture comes. The tool job's future and a page-reading job's are set,
// so the progress lines and the greyed menu state are drawn too. Frames are
// paced at 60 a second; texture calls only count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/pdf_bench_engine.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/pdftools.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kModule = VD_PDF_MODULE;
const std::string kLongPdf = VD_PDF_LONG;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Holds the engine's documents lock from start() until stop() (or 20 s).
struct LockHolder {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, stop = false;
  std::thread thread;

  void start(PdfEngine& engine) {
    thread = std::thread([this, &engine] {
      std::lock_guard<std::mutex> docs(pdf_engine_lock(engine));
      std::unique_lock<std::mutex> lock(m);
      held = true;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(20), [this] { return stop; });
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return held; });
  }
  void finish() {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }
};

void BM_ReaderFramesWhileAJobHoldsTheEngine(benchmark::State& state) {
  PdfEngine& engine = pdf_engine();
  auto textures = std::make_shared<BenchTextures>();
  if (!pdf_engine_available(engine)) {
    bench_textures_install(engine, textures);
    pdf_engine_load_module(engine, kModule);
  }
  if (!pdf_engine_available(engine)) {
    state.SkipWithError(("no PDF engine: " + pdf_engine_status(engine)).c_str());
    return;
  }
  bench_ui_context_create(ImVec2(1280, 800), 16);
  const fs::path data = fs::temp_directory_path() / ("pdftools_frames_bench." + std::to_string(::getpid()));
  fs::create_directories(data);
  App app;
  app.read_only = true;
  app.data_dir = data.string();
  std::string bytes;
  file_read_all(kLongPdf, bytes);

  for (auto _ : state) {
    DocsScreenState s;
    docs_state_init(s);
    s.pdf_doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &s.pdf_pages);
    if (s.pdf_doc == 0) {
      state.SkipWithError("the PDF didn't open");
      docs_state_destroy(s);
      break;
    }
    s.doc_open = true;
    s.doc.name = "long.pdf";
    s.doc.kind = "PDF";
    s.entry.path = kLongPdf;
    s.page = 0;
    s.scroll_to_page = 0;
    // A tool job and a page-reading job that never end while the frames run.
    std::promise<std::vector<PdfEditResult>> tool;
    std::promise<json> ocr;
    s.tool_job = tool.get_future();
    s.tool_job_label = "Redacting";
    s.ocr_job = ocr.get_future();
    s.ocr_page_count = 30;

    LockHolder holder;
    holder.start(engine);
    std::vector<double> times;
    const auto period = std::chrono::microseconds(16667);
    for (int frame = 0; frame < 600; ++frame) {
      const auto start = Clock::now();
      pdf_pump(engine);
      bench_ui_frame(ImVec2(1280, 800), [&] {
        if (frame % 2 == 0) s.scroll_to_page = std::min(frame / 2, 299);  // a page every other frame
        docs_screen_draw(app, s);
      });
      times.push_back(ms_since(start));
      std::this_thread::sleep_until(start + period);
    }
    holder.finish();

    double sum = 0, longest = 0;
    int64_t over = 0;
    for (double t : times) {
      sum += t;
      longest = std::max(longest, t);
      if (t >= 16) ++over;
    }
    std::sort(times.begin(), times.end());
    state.SetIterationTime(sum / static_cast<double>(times.size()) / 1000);
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["longest_ms"] = longest;
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["over_16ms"] = static_cast<double>(over);
    state.counters["last_page"] = s.page + 1;
    tool.set_value({});
    ocr.set_value(json::object());
    s.tool_job = {};
    s.ocr_job = {};
    pdf_close(engine, s.pdf_doc);
    s.pdf_doc = 0;
    docs_state_destroy(s);
  }
  fs::remove_all(data);
}
BENCHMARK(BM_ReaderFramesWhileAJobHoldsTheEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pdf_engine_shutdown(pdf_engine());
  return 0;
}
