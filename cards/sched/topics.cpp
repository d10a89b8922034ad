#include "cards/sched/topics.h"

bool topic_has_been_reviewed(const json& topic) {
  if (json_get_int(topic, "last_review", -1) >= 0) return true;
  return json_get_int(topic, "due", -1) >= 0;
}
