// Loading a heavy "data.json": under 1.5 s for 130 MB. Usage: store_load_bench FILE [threads].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/store.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: store_load_bench FILE [threads]\n", stderr);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  for (int run = 0; run < 3; ++run) {
    Store s;
    const auto t0 = Clock::now();
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    const bool ok = store_load_file(s, argv[1], {}, threads);
    const auto t1 = Clock::now();
    size_t records = 0;
    for (const auto& [name, coll] : s.collections) records += coll.size();
    std::printf("load %s: %lld ms, %zu records\n", ok ? "ok" : "FAILED",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()),
                records);
  }
  return 0;
}
