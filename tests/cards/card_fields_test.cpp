/*
 * Checks how a count of days becomes a short label: months are rounded thirty-day units, years
 * keep one decimal.
 */
#include "cards/sched/card_fields.h"

#include <gtest/gtest.h>

TEST(CardFields, IntervalLabels) {
  struct Case {
    int days;
    const char* label;
  };
  for (Case c : {Case{-5, "now"}, {0, "now"}, {1, "1d"}, {29, "29d"}, {30, "1mo"}, {44, "1mo"}, {45, "2mo"},
                 {364, "12mo"}, {365, "1.0y"}, {400, "1.1y"}, {36500, "100.0y"}}) {
    EXPECT_EQ(sched_interval_label(c.days), c.label) << c.days;
  }
}
