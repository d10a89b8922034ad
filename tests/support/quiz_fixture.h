// Small helpers of the quiz tests: records stored under a chosen id, and
// answers by option.
#pragma once

#include <string>

#include "core/store.h"
#include "quiz/answer.h"

inline void put(Store& s, const char* coll, const std::string& id, json fields) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

inline StoredAnswer choice(int c, int conf = 0) {
  StoredAnswer a;
  a.answered = true;
  a.choice = c;
  a.conf = conf;
  return a;
}
