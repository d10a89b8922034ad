// Per-iteration times of a benchmark run at several collection sizes: the
// median and p99 as counters, and the median beside the 20,000-card run's
// (register the 20,000 run first). Main thread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Milliseconds since t0.
inline double bench_ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One fixture in memory at a time, made for its size (an 80,000-card store
// is large): the one of another size is freed first.
template <class Fixture>
Fixture& bench_fixture_of_size(int cards) {
  static std::unique_ptr<Fixture> f;
  if (!f || f->cards != cards) {
    f.reset();
    f = std::make_unique<Fixture>(cards);
  }
  return *f;
}

// The sizes of the growth figures, 20,000 first so the others can be set beside it.
inline void bench_sizes(benchmark::internal::Benchmark* b) { b->Arg(20000)->Arg(5000)->Arg(80000); }

struct SizeFigures {
  std::vector<double> ms;

  // Times fn once and keeps the figure.
  template <class Fn>
  void time(Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }

  double median() const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }

  // Counters median_ms, p99_ms and, beside the 20k run of the same name, x20k.
  void report(benchmark::State& state, const std::string& name, int cards) {
    if (ms.empty()) return;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = this->median();
    const double p99 = sorted[std::min(sorted.size() - 1, (sorted.size() * 99 + 99) / 100 - 1)];
    static std::map<std::string, double> at_20k;
    if (cards == 20000) at_20k[name] = median;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    if (auto it = at_20k.find(name); it != at_20k.end() && it->second > 0) {
      state.counters["20k_median_ms"] = it->second;
      state.counters["x20k"] = median / it->second;
    }
  }
};
