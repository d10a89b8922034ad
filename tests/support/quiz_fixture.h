// Small helpers of the quiz tests: records stored under a chosen id, and
// answers by option.
#pragma once

#include <string>

#include "core/store.h"
#include "quiz/answer.h"
#include "support/store_fixture.h"

inline StoredAnswer choice(int c, int conf = 0) {
  StoredAnswer a;
  a.answered = true;
  a.choice = c;
  a.conf = conf;
  return a;
}
