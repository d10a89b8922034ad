// Budget: a protected copy of the 300-page long.pdf within 3x of qpdf encrypting the same file (AES-128).
//
// Our side reads the file's bytes, makes the copy with pdfw_write_protected_copy
// and writes it to a file, as the password tool's job and the tools' runner
// do; qpdf's side is `qpdf --encrypt U O 128 --use-aes=y -- long.pdf out.pdf`,
// timed from spawn to exit. Rounds alternate which side goes first; the
// figures are medians, with the ratio ours / qpdf.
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
#include "pdf/protect.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kLong = VD_PDF_LONG;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scratch folder for the outputs; removed at exit.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::error_code ec;
    dir = fs::temp_directory_path(ec) / ("vd-pdf-protect-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
};

void BM_ProtectedCopyOf300Pages(benchmark::State& state) {
  static const Scratch scratch;
  if (peers_run({"qpdf", "--version"}) != 0) {
    state.SkipWithError("qpdf isn't installed");
    return;
  }
  const std::string ours_out = scratch.file("ours.pdf"), qpdf_out = scratch.file("qpdf.pdf");
  std::vector<double> ours, theirs;
  bool qpdf_first = false;
  for (auto _ : state) {
    double ours_ms = 0, qpdf_ms = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = Clock::now();
      if ((turn == 0) == qpdf_first) {
        if (peers_run({"qpdf", "--encrypt", "U", "O", "128", "--use-aes=y", "--", kLong, qpdf_out}) != 0) {
          state.SkipWithError("qpdf couldn't encrypt the file");
          return;
        }
        qpdf_ms = ms_since(start);
      } else {
        std::string bytes;
        if (!file_read_all(kLong, bytes)) {
          state.SkipWithError("long.pdf can't be read");
          return;
        }
        const PdfEditResult copy = pdfw_write_protected_copy(bytes, "U", "O", PdfPermissions{});
        if (!copy.ok || !peers_write_file(ours_out, copy.bytes)) {
          state.SkipWithError(("the copy failed: " + copy.error).c_str());
          return;
        }
        ours_ms = ms_since(start);
      }
    }
    qpdf_first = !qpdf_first;
    state.SetIterationTime(ours_ms / 1000);
    ours.push_back(ours_ms);
    theirs.push_back(qpdf_ms);
  }
  const double o = peers_median(ours), q = peers_median(theirs);
  state.counters["ours_ms"] = o;
  state.counters["qpdf_ms"] = q;
  state.counters["ratio"] = o / std::max(q, 1e-9);
  std::error_code ec;
  state.counters["ours_kib"] = double(fs::file_size(ours_out, ec)) / 1024;
  state.counters["qpdf_kib"] = double(fs::file_size(qpdf_out, ec)) / 1024;
}
BENCHMARK(BM_ProtectedCopyOf300Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
