// Budget: merging two 300-page PDFs, and splitting one into 300 files, each within 3x of qpdf doing the same; a redaction of 10 pages at 150 dpi under 3 s.
//
// The inputs are made once with qpdf from the book fixture (its four pages 75
// times over). Our side reads the sources' bytes, runs the edit operations
// over the built engine module and writes each new PDF to a file, as the
// tools' runner does; qpdf's side is `qpdf --empty --pages a.pdf b.pdf --
// out.pdf` and `qpdf --split-pages a.pdf out-%d.pdf` on the same files, timed
// from spawn to exit. Rounds alternate which side goes first; the figures are
// medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "core/files.h"
#include "pdf/edit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kModule = VD_PDF_MODULE;
const std::string kBook = VD_PDF_BOOK;
constexpr int kPages = 300;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string read_bytes(const std::string& path) {
  std::string bytes;
  file_read_all(path, bytes);
  return bytes;
}

// A scratch folder with the two 300-page inputs; removed at exit.
struct Inputs {
  fs::path dir;
  std::string a, b;
  bool ok = false;

  Inputs() {
    std::error_code ec;
    dir = fs::temp_directory_path(ec) / ("vd-pdf-edit-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    a = (dir / "a.pdf").string();
    b = (dir / "b.pdf").string();
    std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
    for (int i = 0; i < kPages / 4; ++i) args.push_back(kBook);
    args.push_back("--");
    args.push_back(a);
    // b: the same pages in the opposite order, a file of its own.
    ok = peers_run(args) == 0 && peers_run({"qpdf", "--empty", "--pages", a, "z-1", "--", b}) == 0;
  }
  ~Inputs() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // An empty folder for one round's outputs.
  std::string fresh(const std::string& name) const {
    std::error_code ec;
    const fs::path p = dir / name;
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p.string();
  }
};

const Inputs& inputs() {
  static Inputs in;
  return in;
}

bool ready(benchmark::State& state) {
  static PdfEngine* engine = nullptr;
  if (!engine) {
    engine = &pdf_engine();
    pdf_engine_load_module(*engine, kModule);
    // The module may not export every tools' name yet; these operations
    // call only those it has.
    pdf_load_edit_functions(*engine);
    pdf_edit_functions().available = true;
  }
  if (!pdf_engine_available(*engine)) {
    state.SkipWithError(("no PDF engine: " + pdf_engine_status(*engine)).c_str());
    return false;
  }
  if (!inputs().ok) {
    state.SkipWithError("qpdf couldn't make the inputs");
    return false;
  }
  return true;
}

struct Side {
  std::vector<double> ours, theirs;
};

void report(benchmark::State& state, const Side& s) {
  const double ours = peers_median(s.ours), theirs = peers_median(s.theirs);
  state.counters["ours_ms"] = ours;
  state.counters["qpdf_ms"] = theirs;
  state.counters["ratio"] = ours / std::max(theirs, 1e-9);
}

void BM_MergeTwo300PagePdfs(benchmark::State& state) {
  if (!ready(state)) return;
  const Inputs& in = inputs();
  Side side;
  bool qpdf_first = false;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const std::string out = in.fresh("merge") + "/out.pdf";
      const auto start = Clock::now();
      if ((turn == 0) == qpdf_first) {
        if (peers_run({"qpdf", "--empty", "--pages", in.a, in.b, "--", out}) != 0) {
          state.SkipWithError("qpdf couldn't merge");
          return;
        }
        theirs = ms_since(start);
      } else {
        const std::vector<PdfSource> sources = {{read_bytes(in.a), "", "a"}, {read_bytes(in.b), "", "b"}};
        std::vector<PdfPagePick> picks;
        for (int s = 0; s < 2; ++s)
          for (int p = 0; p < kPages; ++p) picks.push_back({s, p, 0});
        const PdfEditResult merged = pdf_new_from_pages(pdf_engine(), sources, picks);
        if (!merged.ok || !peers_write_file(out, merged.bytes)) {
          state.SkipWithError(("merging failed: " + merged.error).c_str());
          return;
        }
        ours = ms_since(start);
        state.counters["ours_kib"] = double(merged.bytes.size()) / 1024;
      }
    }
    qpdf_first = !qpdf_first;
    state.SetIterationTime(ours / 1000);
    side.ours.push_back(ours);
    side.theirs.push_back(theirs);
  }
  report(state, side);
  std::error_code ec;
  state.counters["qpdf_kib"] = 0;
  const std::string qpdf_out = in.fresh("merge-size") + "/q.pdf";
  if (peers_run({"qpdf", "--empty", "--pages", in.a, in.b, "--", qpdf_out}) == 0)
    state.counters["qpdf_kib"] = double(fs::file_size(qpdf_out, ec)) / 1024;
}
BENCHMARK(BM_MergeTwo300PagePdfs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SplitInto300Files(benchmark::State& state) {
  if (!ready(state)) return;
  const Inputs& in = inputs();
  Side side;
  bool qpdf_first = false;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const std::string dir = in.fresh("split");
      const auto start = Clock::now();
      if ((turn == 0) == qpdf_first) {
        if (peers_run({"qpdf", "--split-pages", in.a, dir + "/out-%d.pdf"}) != 0) {
          state.SkipWithError("qpdf couldn't split");
          return;
        }
        theirs = ms_since(start);
      } else {
        const std::vector<PdfSource> sources = {{read_bytes(in.a), "", "a"}};
        for (int p = 0; p < kPages; ++p) {
          const PdfEditResult page = pdf_new_from_pages(pdf_engine(), sources, {{0, p, 0}});
          if (!page.ok || !peers_write_file(dir + "/out-" + std::to_string(p + 1) + ".pdf", page.bytes)) {
            state.SkipWithError(("splitting failed: " + page.error).c_str());
            return;
          }
        }
        ours = ms_since(start);
      }
    }
    qpdf_first = !qpdf_first;
    state.SetIterationTime(ours / 1000);
    side.ours.push_back(ours);
    side.theirs.push_back(theirs);
  }
  report(state, side);
}
BENCHMARK(BM_SplitInto300Files)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_RedactTenPagesAt150Dpi(benchmark::State& state) {
  if (!ready(state)) return;
  const Inputs& in = inputs();
  PdfRedactBoxes boxes;
  for (int p = 0; p < 10; ++p) boxes[p * 30] = {{0.1f, 0.1f, 0.6f, 0.15f}, {0.2f, 0.5f, 0.9f, 0.55f}};
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    const PdfSource source{read_bytes(in.a), "", "a"};
    const PdfEditResult redacted = pdf_redact(pdf_engine(), source, boxes, 150);
    if (!redacted.ok || !peers_write_file(in.fresh("redact") + "/out.pdf", redacted.bytes)) {
      state.SkipWithError(("redaction failed: " + redacted.error).c_str());
      return;
    }
    const double ms = ms_since(start);
    state.SetIterationTime(ms / 1000);
    times.push_back(ms);
    state.counters["out_kib"] = double(redacted.bytes.size()) / 1024;
  }
  state.counters["ours_ms"] = peers_median(times);
}
BENCHMARK(BM_RedactTenPagesAt150Dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pdf_engine_shutdown(pdf_engine());
  return 0;
}
