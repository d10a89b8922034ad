// Loading a heavy "data.json": under 1.5 s for 130 MB, its peak memory under 3.5x the file. Usage: store_load_bench FILE [threads].
// The first load's peak (VmHWM over the process before it) and the Store's
// own heap are printed as multiples of the file's size.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/peers.h"
#include "core/files.h"
#include "core/store.h"

namespace {

double heap_bytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: store_load_bench FILE [threads]\n", stderr);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  std::error_code ec;
  const double file_bytes = static_cast<double>(std::filesystem::file_size(argv[1], ec));
  if (ec || file_bytes <= 0) {
    std::fprintf(stderr, "store_load_bench: %s: no file\n", argv[1]);
    return 1;
  }
  for (int run = 0; run < 3; ++run) {
    Store s;
    const double peak_before = peers_status_bytes("VmHWM:");
    const double heap_before = heap_bytes();
    const auto t0 = Clock::now();
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    const bool ok = store_load_file(s, argv[1], {}, threads);
    const auto t1 = Clock::now();
    size_t records = 0;
    for (const auto& [name, coll] : s.collections) records += coll.size();
    std::printf("load %s: %lld ms, %zu records", ok ? "ok" : "FAILED",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()),
                records);
    // Later runs reuse what the first one freed: only its peak tells.
    if (run == 0) {
      std::printf(", peak %.2fx the file (%.1f MB), store %.2fx",
                  (peers_status_bytes("VmHWM:") - peak_before) / file_bytes, file_bytes / 1e6,
                  (heap_bytes() - heap_before) / file_bytes);
    }
    std::printf("\n");
  }
  return 0;
}
