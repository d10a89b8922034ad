/*
 * Checks how a number of seconds becomes text, with negative values shown as zero.
 */
#include "ai/screens/activity_screen.h"

#include <gtest/gtest.h>

TEST(AiActivityElapsed, SecondsThenMinutes) {
  // Rounding comes before the split: 59.6 becomes 60, so 1 min 0 s.
  const std::pair<double, const char*> cases[] = {
      {-3, "0 s"},        {0, "0 s"},          {0.5, "1 s"},          {59.4, "59 s"},
      {59.6, "1 min 0 s"}, {60, "1 min 0 s"},  {3725, "62 min 5 s"},  {125.5, "2 min 6 s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ai_activity_format_elapsed(seconds), text) << seconds;
}
