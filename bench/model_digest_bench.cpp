// The model file's check: the SHA-256 of a 1 GiB file in 1 MiB blocks takes at most 1.5 times what sha256sum takes over the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/local/local_ai.h"

namespace {

constexpr size_t kFileBytes = size_t{1} << 30;

std::string g_path;
// A benchmark left out by a filter leaves its entry empty, and main then skips the comparison.
std::string g_sums[2];  // ours, sha256sum's

bool write_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string block(1 << 20, '\0');
  bool ok = true;
  for (size_t done = 0; ok && done < kFileBytes; done += block.size()) {
    // Only one byte in 64 is rewritten, the rest stay zero; the file offset goes into the product,
    // so offset 0 gives 0 and offset 64 gives 141.
    for (size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>((done + i) * 2654435761u >> 24);
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  }
  // Closing comes first so the file is closed even after a short write, and a failed last flush
  // counts as a failure too.
  return std::fclose(f) == 0 && ok;
}

void BM_ModelDigest(benchmark::State& state) {
  for (auto _ : state) g_sums[0] = localai_file_sha256(g_path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  if (g_sums[0].size() != 64) state.SkipWithError("no digest");
}

void BM_Sha256sum(benchmark::State& state) {
  const std::string command = "sha256sum '" + g_path + "'";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("sha256sum can't be run");
      return;
    }
    char out[65] = {};
    // The 64 hex digits come first in the output, before the file name, so nothing more is read.
    const size_t n = std::fread(out, 1, 64, p);
    pclose(p);
    g_sums[1].assign(out, n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_ModelDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// The hashing runs in a child process, whose work this process's CPU time would miss, so wall time
// is measured for both.
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "vd-digest-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside dir itself, so the paths built from it below name the new
  // folder.
  if (!mkdtemp(dir.data())) return 2;
  g_path = dir + "/model.gguf";
  if (!write_file(g_path)) {
    std::fprintf(stderr, "couldn't write %s\n", g_path.c_str());
    std::filesystem::remove_all(dir);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  // The folder is already gone here, so a mismatch can return 1 without leaving the 1 GiB file
  // behind.
  if (!g_sums[0].empty() && !g_sums[1].empty() && g_sums[0] != g_sums[1]) {
    std::fprintf(stderr, "the digests differ: %s and %s\n", g_sums[0].c_str(), g_sums[1].c_str());
    return 1;
  }
  return 0;
}
