// Budget: the organise view on a 300-page PDF, every frame under 16 ms while its thumbnails render and while it scrolls to the last page.
//
// The PDF is made by qpdf from the 4-page fixture book, 75 times over, and
// opened in the engine as the reader opens it; every third page is turned a
// quarter, so turned pictures are drawn too. Frames are paced at 60 a second
// in a 1280 x 800 window: first at the top until the thumbnails on view are
// pictures, then with the grid scrolled down a step a frame to its end, and
// on until the last row's pictures are there. A frame is pdf_pump and the
// view's whole UI frame; texture calls count and copy the pixels once
// instead of uploading them, so no OpenGL is timed.
#include <benchmark/benchmark.h>

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/pdf_bench_engine.h"
#include "core/files.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pdftools.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kWidth = 1280, kHeight = 800;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::shared_ptr<BenchTextures>& textures() {
  static std::shared_ptr<BenchTextures> t = std::make_shared<BenchTextures>();
  return t;
}

// The 300-page PDF, made once in a folder of its own.
std::string long_pdf() {
  static std::string path;
  if (!path.empty()) return path;
  const fs::path dir = fs::temp_directory_path() / ("vd-organise-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string command = "qpdf --empty --pages";
  for (int i = 0; i < 75; ++i) command += " '" + std::string(VD_PDF_BOOK) + "' 1-4";
  const std::string out = (dir / "Three hundred.pdf").string();
  command += " -- '" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0) path = out;
  return path;
}

ImGuiWindow* grid_window() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find("/org_") != std::string_view::npos) return w;
  return nullptr;
}

void BM_OrganiseFramesWhileThumbnailsRender(benchmark::State& state) {
  PdfEngine& engine = pdf_engine();
  if (!pdf_engine_available(engine)) {
    bench_textures_install(engine, textures());
    pdf_engine_load_module(engine, VD_PDF_MODULE);
  }
  if (!pdf_engine_available(engine)) {
    state.SkipWithError(("no PDF engine: " + pdf_engine_status(engine)).c_str());
    return;
  }
  const std::string path = long_pdf();
  if (path.empty()) {
    state.SkipWithError("qpdf couldn't make the 300-page PDF");
    return;
  }
  const float step = static_cast<float>(state.range(0));
  bench_ui_context_create(ImVec2(kWidth, kHeight), 16);
  App app;
  app.read_only = true;
  std::string bytes;
  file_read_all(path, bytes);
  textures()->copy_pixels = true;
  textures()->upload.assign(size_t{512} * 1024 * 4, 0);
  for (auto _ : state) {
    DocsScreenState s;
    s.entry.path = path;
    s.doc.name = "Three hundred.pdf";
    s.doc_open = true;
    s.pdf_doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &s.pdf_pages);
    if (s.pdf_doc == 0 || s.pdf_pages.pages.size() != 300) {
      state.SkipWithError("the PDF didn't open with 300 pages");
      break;
    }
    pdftools_organise_open(app, s);
    for (size_t i = 0; i < s.organise_pages.size(); i += 3) s.organise_pages[i].turn = 1;
    const uint64_t made_before = textures()->made;

    std::vector<double> times;
    float y = 0, scroll_max = -1;
    uint64_t made_at_top = 0, made_at_end = 0;
    int still = 0;  // frames in a row without a new picture
    bool scrolling = false;
    const auto period = std::chrono::microseconds(16667);
    for (int frame = 0; frame < 20000; ++frame) {
      const auto start = Clock::now();
      pdf_pump(engine);
      const uint64_t made = textures()->made;
      bench_ui_frame(ImVec2(kWidth, kHeight), [&] { pdftools_organise_page(app, s); });
      times.push_back(ms_since(start));
      ImGuiWindow* grid = grid_window();
      if (!grid) break;
      still = textures()->made == made ? still + 1 : 0;
      if (!scrolling && still > 30) {
        scrolling = true;
        made_at_top = textures()->made - made_before;
      }
      if (scrolling) {
        scroll_max = grid->ScrollMax.y;
        if (y >= scroll_max && still > 30) break;
        y = std::min(y + step, scroll_max);
        ImGui::SetScrollY(grid, y);
      }
      std::this_thread::sleep_until(start + period);
    }
    made_at_end = textures()->made - made_before;
    double sum = 0, longest = 0;
    int64_t over = 0;
    for (double t : times) {
      sum += t;
      longest = std::max(longest, t);
      if (t >= 16) ++over;
    }
    const double mean = sum / static_cast<double>(std::max<size_t>(times.size(), 1));
    state.SetIterationTime(mean / 1000);
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["longest_ms"] = longest;
    state.counters["over_16ms"] = static_cast<double>(over);
    state.counters["pictures_at_top"] = static_cast<double>(made_at_top);
    state.counters["pictures"] = static_cast<double>(made_at_end);
    std::printf("organise view, 300 pages, %d px a frame: %zu frames, longest %.2f ms, mean %.3f ms, %lld of 16 ms "
                "or more: %s; %llu pictures (%llu before scrolling)\n",
                static_cast<int>(step), times.size(), longest, mean, static_cast<long long>(over),
                over == 0 ? "within budget" : "OVER BUDGET", static_cast<unsigned long long>(made_at_end),
                static_cast<unsigned long long>(made_at_top));
    pdftools_close_documents(s);
    pdf_close(engine, s.pdf_doc);
  }
  textures()->copy_pixels = false;
  ImGui::DestroyContext();
}
// Steps of 100 px (a wheel notch) and 400 px (half a screen) a frame.
BENCHMARK(BM_OrganiseFramesWhileThumbnailsRender)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pdf_engine_shutdown(pdf_engine());
  const std::string path = long_pdf();
  if (!path.empty()) fs::remove_all(fs::path(path).parent_path());
  return 0;
}
