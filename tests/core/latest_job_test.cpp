/*
 * Exercises a holder that runs one background task at a time and keeps the last landed result with
 * its key. The tests hold a task back with a promise, so that the busy state can be observed
 * before the result lands.
 */
#include "core/latest_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

TEST(LatestJobTest, OnlyTheNewestAskLands) {
  LatestJob<std::string> job;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> ran{0};
  latest_job_ask<std::string>(job, 1, [open, &ran] {
    open.wait();
    ++ran;
    return std::string("one");
  });
  // Asked while the first runs: only the newest of these waits.
  latest_job_ask<std::string>(job, 2, [&ran] { ++ran; return std::string("two"); });
  latest_job_ask<std::string>(job, 3, [&ran] { ++ran; return std::string("three"); });
  EXPECT_TRUE(latest_job_busy(job));
  EXPECT_FALSE(latest_job_poll(job));
  EXPECT_FALSE(job.result);
  // Has to come before the wait, which would otherwise block forever on the first task.
  gate.set_value();
  latest_job_wait(job);
  ASSERT_TRUE(job.result);
  EXPECT_EQ(*job.result, "three");
  EXPECT_EQ(job.result_key, 3u);
  EXPECT_EQ(ran.load(), 2);  // "two" never ran; "one" ran and was dropped
  EXPECT_FALSE(latest_job_busy(job));
}

TEST(LatestJobTest, TheSameKeyIsNotAskedTwiceAndTheOldResultStaysUntilTheNewLands) {
  LatestJob<int> job;
  int asks = 0;
  auto task = [&asks] { ++asks; return 7; };
  latest_job_ask<int>(job, 5, task);
  latest_job_wait(job);
  latest_job_ask<int>(job, 5, task);
  // Key 5 already has its result, so the second ask starts nothing and `asks` stays at 1.
  EXPECT_FALSE(job.running.valid());
  EXPECT_EQ(asks, 1);

  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  latest_job_ask<int>(job, 6, [open] { open.wait(); return 8; });
  EXPECT_TRUE(latest_job_busy(job));
  EXPECT_EQ(*job.result, 7);  // shown until 6 lands
  gate.set_value();
  latest_job_wait(job);
  EXPECT_EQ(*job.result, 8);
}

}  // namespace
