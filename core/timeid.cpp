#include "core/timeid.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

int64_t time_now_ms() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

namespace {
thread_local std::mt19937_64 t_engine;
thread_local bool t_seeded = false;
}  // namespace

void id_seed_thread_random() {
  std::random_device rd;
  std::seed_seq seq{rd(), rd(), rd(), rd(), static_cast<unsigned>(time_now_ms() & 0xffffffffu)};
  t_engine.seed(seq);
  t_seeded = true;
}

std::string id_new() {
  if (!t_seeded) id_seed_thread_random();
  uint64_t x1 = t_engine();
  uint64_t x2 = t_engine();
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016" PRIx64 "%016" PRIx64, x1, x2);
  return buf;
}
