/*
 * Cuts a range into near-equal parts, runs them side by side and joins every helper before
 * repeating failed parts, so the failure flags are read only once no helper can write them.
 */
#include "core/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

size_t parallel_part_count(size_t n, size_t min_per_part, size_t max_parts) {
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(max_parts, 1));
  return std::clamp<size_t>(n / std::max<size_t>(min_per_part, 1), 1, cores);
}

void parallel_parts(size_t n, size_t min_per_part, size_t max_parts,
                    const std::function<void(size_t, size_t, size_t)>& fn) {
  const size_t count = parallel_part_count(n, min_per_part, max_parts);
  // With n = 10 and count = 3 the bounds are 0, 3, 6 and 10, without gap or overlap.
  auto from = [&](size_t k) { return n * k / count; };
  // One char per part, not a packed bit, so that helpers can set their flags without a race.
  std::vector<char> failed(count, 0);
  std::vector<std::thread> helpers;
  helpers.reserve(count);
  for (size_t k = 1; k < count; ++k) {
    try {
      helpers.emplace_back([&, k] {
        try {
          fn(k, from(k), from(k + 1));
        } catch (...) {
          failed[k] = 1;
        }
      });
    } catch (const std::system_error&) {
      failed[k] = 1;  // no thread: run below
    }
  }
  // A throw here still joins the helpers first.
  struct Join {
    std::vector<std::thread>& threads;
    ~Join() {
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } join{helpers};
  fn(0, 0, from(1));
  for (std::thread& t : helpers) t.join();
  for (size_t k = 1; k < count; ++k)
    if (failed[k]) fn(k, from(k), from(k + 1));
}
