// The 600 classes of 60 courses of the Timetable tab's benchmarks (a busy
// time among them every tenth), put in the App's store. Main thread.
#pragma once

#include <string>

#include "app/app.h"

inline constexpr int kBenchClasses = 600;
inline constexpr int kBenchCourses = 60;

// The id of the last class put.
inline std::string bench_put_timetable(App& app) {
  std::string last;
  for (int c = 0; c < kBenchCourses; ++c) {
    json course = {{"id", "s" + std::to_string(c)}, {"name", "Course " + std::to_string(c)}, {"color", c % 12}};
    store_put(app.store, "subjects", course);
  }
  for (int i = 0; i < kBenchClasses; ++i) {
    const int start = 7 * 60 + (i * 37) % (12 * 60);
    const bool busy = i % 10 == 9;
    json r = {{"title", busy ? "Work" : "Course " + std::to_string(i % kBenchCourses)},
              {"kind", busy ? "busy" : "lecture"},
              {"weekday", i % 7},
              {"start", start},
              {"end", start + 90},
              {"location", "Room " + std::to_string(i % 40)},
              {"teacher", "Dr " + std::to_string(i % 30)},
              {"subject_id", busy ? "" : "s" + std::to_string(i % kBenchCourses)}};
    last = json_get_string(store_put(app.store, "classes", r), "id");
  }
  return last;
}
