#include "cards/sched/topics.h"

#include <gtest/gtest.h>

TEST(Topics, HasBeenReviewed) {
  struct Case {
    json topic;
    bool reviewed;
  };
  const Case cases[] = {
      {json::object(), false},
      {{{"last_review", -1}, {"due", -1}}, false},
      {{{"last_review", 0}}, true},
      {{{"due", 0}}, true},
      {{{"last_review", -1}, {"due", 20000}}, true},
      {{{"last_review", "20000"}, {"due", "x"}}, false},
      {json::array(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(topic_has_been_reviewed(c.topic), c.reviewed) << c.topic.dump();
}
