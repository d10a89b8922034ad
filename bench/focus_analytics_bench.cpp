// focus_analytics_compute on a heavy student (5,000 sessions, 3,000 blocks, 1,000 tasks): under 4 ms for 90 days.
// The Stats screen computes it once a frame for its period; 7 and 365 days
// beside it, and one plain pass that reads the same fields of the same live
// records once, as the floor. 60 courses, a third of the tasks subtasks,
// sessions with tags, modes, scores and guard counts over the last year, each
// saved on its own day.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/timeid.h"
#include "focus/analytics.h"
#include "plan/calexchange/tz.h"

namespace {

constexpr int kCourses = 60;
constexpr int kTasks = 1000;
constexpr int kBlocks = 3000;
constexpr int kSessions = 5000;
constexpr int kHistoryDays = 365;
// A fixed day instead of the clock's, so the records and the periods measured are the same
// whenever this runs.
const int kToday = day_from_civil(2026, 2, 2);

// A linear congruential generator modulo 2^32. Its low bits repeat after short cycles (the lowest
// just alternates), and the callers take small remainders such as % 2 and % 4, so the low 8 bits
// are dropped. Results lie in 0 to 16,777,215.
uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void fill(Store& s) {
  // One generator feeds every record in turn, so one draw more or less anywhere changes all the
  // records after it.
  uint32_t r = 11;
  auto course = [&] { return "course" + std::to_string(next(r) % kCourses); };
  for (int c = 0; c < kCourses; ++c) {
    json subject = {{"id", "course" + std::to_string(c)}, {"name", "Course " + std::to_string(c)}};
    store_put(s, "subjects", subject);
  }
  // "done" is listed twice, so about half of the blocks are done and a quarter each planned and
  // skipped.
  const char* const kStatus[] = {"planned", "done", "done", "skipped"};
  for (int b = 0; b < kBlocks; ++b) {
    const int start = 480 + 15 * static_cast<int>(next(r) % 40);
    // From 335 days before kToday to 29 days after it: some blocks lie in the future, unlike the
    // sessions.
    json block = {{"day", kToday - kHistoryDays + 30 + static_cast<int>(next(r) % kHistoryDays)},
                  {"start", start},
                  {"end", start + 60},
                  {"status", kStatus[next(r) % 4]},
                  {"subject_id", course()}};
    store_put(s, "blocks", block);
  }
  for (int t = 0; t < kTasks; ++t) {
    const bool done = next(r) % 2 == 0;
    // An open task gets done_day -1, the same value BM_PlainPass falls back on when the field is
    // absent.
    json task = {{"id", "task" + std::to_string(t)},
                 {"subject_id", course()},
                 {"done", done},
                 {"done_day", done ? kToday - static_cast<int>(next(r) % kHistoryDays) : -1},
                 {"minutes", 30 + 15 * static_cast<int>(next(r) % 8)}};
    // Task 2 goes under task 1, task 5 under task 4. A parent's number leaves remainder 1 when
    // divided by 3, so a parent is never a subtask itself and nesting stays one level deep; 333 of
    // the 1,000 tasks have a parent.
    if (t % 3 == 2) task["parent_id"] = "task" + std::to_string(t - 1);
    store_put(s, "tasks", task);
  }
  const char* const kTags[] = {"exam", "reading", "lab", "essay"};
  const char* const kModes[] = {"pomodoro", "pomodoro", "deep", "planned", "manual"};
  for (int i = 0; i < kSessions; ++i) {
    // From kToday back to 364 days before it. The same day goes into "at" below, so the two fields
    // agree.
    const int day = kToday - static_cast<int>(next(r) % kHistoryDays);
    const char* mode = kModes[next(r) % 5];
    // The course and the task are drawn separately, so a session's subject_id often differs from
    // that of its task.
    json session = {{"day", day},
                    {"minutes", 10 + static_cast<int>(next(r) % 80)},
                    {"at", ics_local_to_ms(day, 480 + static_cast<int>(next(r) % 800))},
                    {"subject_id", course()},
                    {"task_id", "task" + std::to_string(next(r) % kTasks)},
                    {"mode", mode},
                    {"tags", {kTags[next(r) % 4]}},
                    {"completed", next(r) % 3 != 0},
                    {"score", static_cast<int>(next(r) % 6)}};
    // About a quarter of the sessions get a second tag, which may equal the first. The push needs
    // "tags" to be an array already, which the inner braces above make it.
    if (next(r) % 4 == 0) session["tags"].push_back(kTags[next(r) % 4]);
    // "blocked" and "permits" are left out of most sessions, so readers have to cope with absent
    // fields; "blocked" can also be present and 0.
    if (next(r) % 3 == 0) session["blocked"] = static_cast<int>(next(r) % 5);
    if (next(r) % 8 == 0) session["permits"] = 1;
    store_put(s, "sessions", session);
  }
}

// Filled on the first call and then shared. Both benchmarks fetch it before their loop, so filling
// isn't timed.
Store& student() {
  static Store s = [] {
    Store out;
    fill(out);
    return out;
  }();
  return s;
}

void BM_FocusAnalytics(benchmark::State& state) {
  Store& s = student();
  const int days = static_cast<int>(state.range(0));
  for (auto _ : state) {
    FocusAnalytics a = focus_analytics_compute(s, kToday, days, 60, 720);
    benchmark::DoNotOptimize(a);
  }
}
// The three periods run over the same store, so the differences between their times come from the
// period alone.
BENCHMARK(BM_FocusAnalytics)->Arg(7)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

// Length of a text field, read without a copy.
size_t text_size(const json& r, std::string_view key) {
  // A missing or non-text field counts as 0, which is the usual case for parent_id: two thirds of
  // the tasks have none.
  const json* v = json_find_member(r, key);
  return v && v->is_string() ? v->get_ref<const std::string&>().size() : 0;
}

// The floor: every field the figures read, of every live record, read once.
void BM_PlainPass(benchmark::State& state) {
  Store& s = student();
  for (auto _ : state) {
    int64_t sum = 0;
    store_for_each_live(s, "sessions", [&](const json& r) {
      sum += json_get_int(r, "day", 0) + json_get_int(r, "minutes", 0) + json_get_int64(r, "at", 0);
      sum += text_size(r, "subject_id") + text_size(r, "mode") + text_size(r, "task_id");
      // Adding is_string() makes the loop visit each tag without copying its text.
      if (const json* tags = json_find_member(r, "tags"); tags && tags->is_array())
        for (const json& tag : *tags) sum += tag.is_string();
      sum += json_get_bool(r, "completed", false) + json_get_int(r, "blocked", 0) + json_get_int(r, "permits", 0) +
             json_get_int(r, "score", 0);
    });
    store_for_each_live(s, "blocks", [&](const json& r) {
      sum += json_get_int(r, "day", 0) + json_get_int(r, "start", 0) + json_get_int(r, "end", 0);
      sum += text_size(r, "status") + text_size(r, "subject_id");
    });
    store_for_each_live(s, "tasks", [&](const json& r) {
      sum += json_get_bool(r, "done", false) + json_get_int(r, "done_day", -1) + json_get_int(r, "minutes", 0);
      sum += text_size(r, "subject_id") + text_size(r, "id") + text_size(r, "parent_id");
    });
    // The sum means nothing in itself; using it here keeps the compiler from dropping the reads
    // being timed.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

}  // namespace
