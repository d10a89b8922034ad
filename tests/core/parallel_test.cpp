#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

// Every item is covered by exactly one part, the parts are consecutive and
// numbered in order, whatever the size.
TEST(ParallelParts, CoverEveryItemOnce) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{99}, size_t{100}, size_t{1000}, size_t{12345}}) {
    std::vector<int> hits(n, 0);
    const size_t count = parallel_part_count(n, 100, 8);
    std::vector<std::pair<size_t, size_t>> ranges(count);
    parallel_parts(n, 100, 8, [&](size_t part, size_t from, size_t to) {
      ranges[part] = {from, to};
      for (size_t i = from; i < to; ++i) ++hits[i];
    });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i], 1) << "n " << n << " item " << i;
    size_t next = 0;
    for (const auto& [from, to] : ranges) {
      EXPECT_EQ(from, next) << n;
      next = to;
    }
    EXPECT_EQ(next, n);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 8u);
    if (n < 200) {
      EXPECT_EQ(count, 1u) << n;  // too few for a second part
    }
  }
}

// A part whose helper threw runs again on the calling thread.
TEST(ParallelParts, AFailedPartRunsAgain) {
  const size_t n = 4000;
  if (parallel_part_count(n, 1000, 4) < 2) GTEST_SKIP() << "one core: no helper threads";
  std::vector<int> done(n, 0);
  std::atomic<int> throws{0};
  parallel_parts(n, 1000, 4, [&](size_t part, size_t from, size_t to) {
    if (part == 1 && throws.fetch_add(1) == 0) throw std::runtime_error("first try fails");
    for (size_t i = from; i < to; ++i) done[i] = 1;
  });
  EXPECT_EQ(throws.load(), 2);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(done[i], 1) << i;
}
