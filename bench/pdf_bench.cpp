// Budget, on a 300-page PDF: the first page picture within 1.5x of pdftoppm; every scrolling frame under 16 ms with pictures under 256 MiB; a second open reads no text.
//
// First page: a fresh process (pdf_first_page: loads the engine module, reads
// and opens the file, asks for page 1 at fit width and pumps until it is a
// texture) beside `pdftoppm -f 1 -l 1 -scale-to-x W -scale-to-y -1` of the
// same page at our picture's width, writing to /dev/null, both timed from
// spawn to exit; and the same in this process, where the module is loaded
// once and MuPDF and the allocator are warm.
//
// Scrolling: the reader's page view at fit width inside a 1280 x 800 page
// area, with the engine's render worker, the scroll moved down a step every
// frame until the last page, frames paced at 60 a second as the window's are.
// A frame is pdf_pump and the view's whole UI frame; texture calls count and
// copy the pixels once instead of uploading them, so no OpenGL is timed (the
// first page's calls only count).
//
// Opening: through docs_screen_open_file with a library in a temporary data
// folder. The first open reads the file on the background thread (its text
// and the engine document). The second, from a new screen state as in the
// next run, starts no thread and extracts no text: it reads library.json, the
// cached text and the PDF's bytes, which the engine opens the document from.
// The bytes the process read during that open are counted against those
// files' sizes, and the engine's share (the read and pdf_open) and the text
// read it saves are timed on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/pdf_bench_engine.h"
#include "bench/peers.h"
#include "docs/library.h"
#include "docs/open.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kModule = VD_PDF_MODULE;
const std::string kPeer = VD_PDF_FIRST_PAGE;
const std::string kLongPdf = VD_PDF_LONG;

constexpr float kAreaWidth = 1280, kAreaHeight = 800;
constexpr uint64_t kMiB = 1 << 20;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's engine, as the program has it: loaded once, with texture
// calls that count.
std::shared_ptr<BenchTextures>& textures() {
  static std::shared_ptr<BenchTextures> t = std::make_shared<BenchTextures>();
  return t;
}

double& engine_load_ms() {
  static double ms = 0;
  return ms;
}

bool engine_ready(benchmark::State& state) {
  PdfEngine& engine = pdf_engine();
  if (!pdf_engine_available(engine)) {
    bench_textures_install(engine, textures());
    const auto start = Clock::now();
    pdf_engine_load_module(engine, kModule);
    engine_load_ms() = ms_since(start);
  }
  if (pdf_engine_available(engine)) return true;
  state.SkipWithError(("no PDF engine: " + pdf_engine_status(engine)).c_str());
  return false;
}

// What the summary prints at the end; negative while not measured.
struct ScrollFigures {
  int step = 0;
  int64_t frames = 0, frames_over = 0;
  double longest_ms = 0, mean_ms = 0;
  uint64_t max_texture_bytes = 0;
};

struct Figures {
  double fresh_ms = -1, pdftoppm_ms = -1, in_process_ms = -1;
  int32_t width = 0, height = 0;
  std::vector<ScrollFigures> scrolls;
  double first_open_ms = -1, second_open_ms = -1, engine_open_ms = -1, text_read_ms = -1;
  int64_t second_threads = -1, second_bytes_read = -1, pdf_bytes = -1, cached_text_bytes = -1,
          library_json_bytes = -1;
};

Figures& figures() {
  static Figures f;
  return f;
}

// ---- first page

std::vector<double> parse_numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Our picture's size, as the engine makes it: fit width quantised.
void picture_size(int32_t& w, int32_t& h) {
  PdfEngine& engine = pdf_engine();
  std::string bytes;
  file_read_all(kLongPdf, bytes);
  PdfPageSizes sizes;
  const int32_t doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &sizes);
  const PdfPageSize page = sizes.pages.empty() ? PdfPageSize{} : sizes.pages[0];
  if (doc) pdf_close(engine, doc);
  pdf_render_size(page.width, page.height, pdf_quantise_width(bench_fit_width(page.width)), w, h);
}

// Each round spawns both, the order switching from round to round, so that
// the machine's other work weighs on both alike; medians of the rounds.
void BM_FirstPageBesidePdftoppm(benchmark::State& state) {
  if (!engine_ready(state)) return;
  int32_t w = 0, h = 0;
  picture_size(w, h);
  const std::vector<std::string> pdftoppm = {
      "pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", std::to_string(w), "-scale-to-y", "-1", kLongPdf};
  std::vector<double> ours, theirs, load, open, picture;
  bool pdftoppm_first = false;
  for (auto _ : state) {
    std::string out;
    double ours_ms = 0, theirs_ms = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = Clock::now();
      if ((turn == 0) == pdftoppm_first) {
        if (peers_run(pdftoppm) != 0) {
          state.SkipWithError("pdftoppm failed (poppler-utils)");
          return;
        }
        theirs_ms = ms_since(start);
      } else {
        if (peers_run({kPeer, kModule, kLongPdf}, &out) != 0) {
          state.SkipWithError("pdf_first_page failed");
          return;
        }
        ours_ms = ms_since(start);
      }
    }
    pdftoppm_first = !pdftoppm_first;
    const std::vector<double> v = parse_numbers(out);
    if (v.size() < 5 || static_cast<int32_t>(v[3]) != w) {
      state.SkipWithError("pdf_first_page made no picture of the expected width");
      return;
    }
    state.SetIterationTime(ours_ms / 1000);
    ours.push_back(ours_ms);
    theirs.push_back(theirs_ms);
    load.push_back(v[0]);
    open.push_back(v[1]);
    picture.push_back(v[2]);
  }
  Figures& f = figures();
  f.width = w;
  f.height = h;
  f.fresh_ms = peers_median(ours);
  f.pdftoppm_ms = peers_median(theirs);
  state.counters["ours_ms"] = f.fresh_ms;
  state.counters["pdftoppm_ms"] = f.pdftoppm_ms;
  state.counters["ratio"] = f.fresh_ms / std::max(f.pdftoppm_ms, 1e-9);
  state.counters["load_ms"] = peers_median(load);
  state.counters["open_ms"] = peers_median(open);
  state.counters["picture_ms"] = peers_median(picture);
  state.counters["width"] = w;
}
BENCHMARK(BM_FirstPageBesidePdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_FirstPageInProcess(benchmark::State& state) {
  if (!engine_ready(state)) return;
  PdfEngine& engine = pdf_engine();
  std::vector<double> total, open, picture;
  for (auto _ : state) {
    const BenchFirstPage first = bench_first_page(engine, *textures(), kLongPdf);
    if (!first.ok) {
      state.SkipWithError("no picture of page 1");
      return;
    }
    state.SetIterationTime((first.open_ms + first.picture_ms) / 1000);
    total.push_back(first.open_ms + first.picture_ms);
    open.push_back(first.open_ms);
    picture.push_back(first.picture_ms);
    pdf_close(engine, first.doc);
  }
  figures().in_process_ms = peers_median(total);
  state.counters["module_load_ms"] = engine_load_ms();
  state.counters["open_ms"] = peers_median(open);
  state.counters["picture_ms"] = peers_median(picture);
}
BENCHMARK(BM_FirstPageInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// ---- scrolling

// The reader's page area: a child of 1280 x 800 with the reader's padding,
// scrolled to `scroll_y` (negative: where it is).
void page_area_frame(App& app, DocsScreenState& s, float scroll_y, float& scroll_max) {
  bench_ui_frame(ImVec2(kAreaWidth + 40, kAreaHeight + 40), [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(1.2f), ui_em(1.0f)));
    if (scroll_y >= 0) ImGui::SetNextWindowScroll(ImVec2(0, scroll_y));
    const bool shown = ImGui::BeginChild("pages", ImVec2(kAreaWidth, kAreaHeight),
                                         ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                                         ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleVar();
    if (shown) reader_page_view(app, s);
    scroll_max = ImGui::GetScrollMaxY();
    ImGui::EndChild();
  });
}

void BM_ScrollAllPagesAtFitWidth(benchmark::State& state) {
  if (!engine_ready(state)) return;
  PdfEngine& engine = pdf_engine();
  const float step = static_cast<float>(state.range(0));
  bench_ui_context_create(ImVec2(kAreaWidth + 40, kAreaHeight + 40), 16);
  App app;
  app.read_only = true;
  std::string bytes;
  file_read_all(kLongPdf, bytes);
  // The copy's buffer made beforehand, as a driver's is.
  textures()->copy_pixels = true;
  textures()->upload.assign(size_t{1280} * 2048 * 4, 0);
  for (auto _ : state) {
    DocsScreenState s;
    s.pdf_doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &s.pdf_pages);
    if (s.pdf_doc == 0) {
      state.SkipWithError("the PDF didn't open");
      break;
    }
    s.doc_open = true;
    s.page = 0;
    s.scroll_to_page = 0;
    const int32_t n = static_cast<int32_t>(s.pdf_pages.pages.size());
    const uint64_t made_before = textures()->made;
    const uint64_t released_before = textures()->released;

    std::vector<double> times;
    uint64_t max_bytes = 0, max_upload = 0;
    float y = 0, scroll_max = 0;
    const auto period = std::chrono::microseconds(16667);
    for (int frame = 0; frame < 100000; ++frame) {
      const auto start = Clock::now();
      textures()->uploaded_bytes = 0;
      pdf_pump(engine);
      page_area_frame(app, s, frame == 0 ? -1 : y, scroll_max);
      times.push_back(ms_since(start));
      max_bytes = std::max(max_bytes, engine.texture_bytes);
      max_upload = std::max(max_upload, textures()->uploaded_bytes);
      if (frame > 1 && y >= scroll_max && s.page == n - 1) break;
      if (frame > 0) y = std::min(y + step, scroll_max);
      std::this_thread::sleep_until(start + period);
    }
    double sum = 0, longest = 0;
    int64_t over = 0;
    for (double t : times) {
      sum += t;
      longest = std::max(longest, t);
      if (t >= 16) ++over;
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double mean = sum / static_cast<double>(times.size());
    state.SetIterationTime(mean / 1000);
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["longest_ms"] = longest;
    state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
    state.counters["over_16ms"] = static_cast<double>(over);
    state.counters["max_texture_MiB"] = static_cast<double>(max_bytes) / kMiB;
    state.counters["max_upload_MiB"] = static_cast<double>(max_upload) / kMiB;
    state.counters["pictures"] = static_cast<double>(textures()->made - made_before);
    state.counters["evicted"] = static_cast<double>(textures()->released - released_before);
    state.counters["last_page"] = s.page + 1;
    figures().scrolls.push_back(
        ScrollFigures{static_cast<int>(step), static_cast<int64_t>(times.size()), over, longest, mean, max_bytes});
    pdf_close(engine, s.pdf_doc);
  }
  textures()->copy_pixels = false;
  ImGui::DestroyContext();
}
// Steps of 100 px (a wheel notch) and 400 px (half a screen) a frame.
BENCHMARK(BM_ScrollAllPagesAtFitWidth)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- opening

struct TempFolder {
  fs::path path;
  TempFolder() {
    char name[] = "/tmp/vd-pdf-bench-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TempFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
};

// rchar of /proc/self/io: every byte the process's reads returned.
int64_t bytes_read_so_far() {
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// The sizes of "library.json" and of the other files in the data folder
// (the library's cached text).
void library_file_sizes(const fs::path& data, int64_t& library_json, int64_t& cached_text) {
  library_json = cached_text = 0;
  std::error_code error;
  for (const auto& e : fs::recursive_directory_iterator(data, error)) {
    if (!e.is_regular_file()) continue;
    (e.path().filename() == "library.json" ? library_json : cached_text) += static_cast<int64_t>(e.file_size());
  }
}

// The first open of the file in a new data folder, polled every millisecond
// until the document is shown.
bool open_first_time(App& app, DocsScreenState& s, double& ms) {
  const auto start = Clock::now();
  if (!docs_screen_open_file(app, s, kLongPdf, -1, std::string())) return false;
  while (s.opening_job.valid()) {
    docs_poll_opening(app, s);
    if (s.opening_job.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ms = ms_since(start);
  return s.doc_open && s.pdf_doc != 0;
}

void BM_OpenFirstTime(benchmark::State& state) {
  if (!engine_ready(state)) return;
  double total = 0;
  for (auto _ : state) {
    TempFolder data;
    App app;
    app.data_dir = data.path.string();
    DocsScreenState s;
    docs_state_init(s);
    double ms = 0;
    if (!open_first_time(app, s, ms)) {
      state.SkipWithError("the first open failed");
      break;
    }
    state.SetIterationTime(ms / 1000);
    total += ms;
    docs_close_document(app, s);
    docs_state_destroy(s);
  }
  figures().first_open_ms = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OpenFirstTime)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Opened once (not timed), then each time from a new screen state on the
// same data folder, as the next run of the program opens it.
void BM_OpenSecondTime(benchmark::State& state) {
  if (!engine_ready(state)) return;
  TempFolder data;
  App app;
  app.data_dir = data.path.string();
  {
    DocsScreenState first;
    docs_state_init(first);
    double ms = 0;
    if (!open_first_time(app, first, ms)) {
      state.SkipWithError("the first open failed");
      return;
    }
    docs_close_document(app, first);
    docs_state_destroy(first);
  }
  int64_t threads = 0, bytes = 0;
  double total = 0;
  for (auto _ : state) {
    DocsScreenState s;
    docs_state_init(s);
    const int64_t read_before = bytes_read_so_far();
    const auto start = Clock::now();
    const bool opened = docs_screen_open_file(app, s, kLongPdf, -1, std::string());
    const double ms = ms_since(start);
    bytes += bytes_read_so_far() - read_before;
    if (s.opening_job.valid()) ++threads;  // not from the cache: a read was started
    if (!opened || !s.doc_open || s.pdf_doc == 0) {
      state.SkipWithError("the second open didn't show the PDF at once");
      docs_state_destroy(s);
      break;
    }
    state.SetIterationTime(ms / 1000);
    total += ms;
    docs_close_document(app, s);
    docs_state_destroy(s);
  }
  const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  Figures& f = figures();
  f.second_open_ms = total / n;
  f.second_threads = threads;
  f.second_bytes_read = static_cast<int64_t>(static_cast<double>(bytes) / n);
  f.pdf_bytes = static_cast<int64_t>(fs::file_size(kLongPdf));
  library_file_sizes(data.path, f.library_json_bytes, f.cached_text_bytes);
  state.counters["threads_started"] = static_cast<double>(threads);
  state.counters["read_KiB"] = static_cast<double>(f.second_bytes_read) / 1024;
  state.counters["pdf_KiB"] = static_cast<double>(f.pdf_bytes) / 1024;
  state.counters["cached_text_KiB"] = static_cast<double>(f.cached_text_bytes) / 1024;
  state.counters["library_json_KiB"] = static_cast<double>(f.library_json_bytes) / 1024;
}
BENCHMARK(BM_OpenSecondTime)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// What of the second open is the engine's: the file's bytes read and opened.
void BM_EngineOpenOfTheFile(benchmark::State& state) {
  if (!engine_ready(state)) return;
  PdfEngine& engine = pdf_engine();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string bytes;
    file_read_all(kLongPdf, bytes);
    PdfPageSizes sizes;
    const int32_t doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &sizes);
    const double ms = ms_since(start);
    if (doc == 0) {
      state.SkipWithError("the PDF didn't open");
      break;
    }
    state.SetIterationTime(ms / 1000);
    total += ms;
    pdf_close(engine, doc);
  }
  figures().engine_open_ms = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_EngineOpenOfTheFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// What the second open leaves out: reading the file's text.
void BM_TextReadOfTheFile(benchmark::State& state) {
  const uint64_t size = fs::file_size(kLongPdf);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string message;
    Document doc = doc_read_file(kLongPdf, size, &message);
    benchmark::DoNotOptimize(doc.pages.size());
    const double ms = ms_since(start);
    state.SetIterationTime(ms / 1000);
    total += ms;
    state.counters["pages"] = static_cast<double>(doc.pages.size());
  }
  figures().text_read_ms = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_TextReadOfTheFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

const char* verdict(bool ok) { return ok ? "within budget" : "OVER BUDGET"; }

void print_summary() {
  const Figures& f = figures();
  std::printf("\n");
  if (f.fresh_ms >= 0 && f.pdftoppm_ms > 0) {
    const double ratio = f.fresh_ms / f.pdftoppm_ms;
    std::printf("first page at %dx%d, medians: %.1f ms in a fresh process, pdftoppm %.1f ms: %.2fx, %s (1.5x)\n", f.width,
                f.height, f.fresh_ms, f.pdftoppm_ms, ratio, verdict(ratio <= 1.5));
  }
  if (f.in_process_ms >= 0) {
    std::printf("first page in this process, the module loaded once: median %.1f ms\n", f.in_process_ms);
  }
  for (const ScrollFigures& r : f.scrolls) {
    std::printf("scrolling 300 pages %d px a frame: %lld frames, longest %.2f ms, mean %.3f ms, %lld of 16 ms or more, "
                "%s; page pictures at most %.1f MiB, %s (256 MiB)\n",
                r.step, static_cast<long long>(r.frames), r.longest_ms, r.mean_ms,
                static_cast<long long>(r.frames_over), verdict(r.frames_over == 0),
                static_cast<double>(r.max_texture_bytes) / kMiB, verdict(r.max_texture_bytes <= 256 * kMiB));
  }
  if (f.first_open_ms >= 0) std::printf("first open (background read): %.1f ms\n", f.first_open_ms);
  if (f.second_open_ms >= 0) {
    std::printf("second open (cached text): %.1f ms, %lld reads started; %.1f KiB read, against %.1f KiB of the PDF "
                "(for the engine), %.1f KiB of cached text and %.1f KiB of library.json\n",
                f.second_open_ms, static_cast<long long>(f.second_threads),
                static_cast<double>(f.second_bytes_read) / 1024, static_cast<double>(f.pdf_bytes) / 1024,
                static_cast<double>(f.cached_text_bytes) / 1024, static_cast<double>(f.library_json_bytes) / 1024);
  }
  if (f.engine_open_ms >= 0) std::printf("  the PDF's bytes read and opened in the engine: %.1f ms\n", f.engine_open_ms);
  if (f.text_read_ms >= 0) std::printf("  the text read that the cache saves: %.1f ms\n", f.text_read_ms);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  pdf_engine_shutdown(pdf_engine());
  return 0;
}
