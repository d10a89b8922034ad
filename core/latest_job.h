// One background task at a time whose result counts only for the newest ask:
// a search per keystroke, a page's figures per Store generation. Asks while a
// task runs keep just the newest, started when the running one ends; a
// result of an older ask is dropped. The job itself lives on one thread (the
// UI's); the task runs on a worker over data it owns (capture a snapshot by
// value, never the live Store).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

template <class Result>
struct LatestJob {
  std::optional<Result> result;  // of the newest ask that has landed
  uint64_t result_key = 0;
  uint64_t asked_key = 0;
  bool asked = false;
  std::future<Result> running;
  uint64_t running_key = 0;
  std::function<Result()> next;  // the newest ask, waiting for the running one
  uint64_t next_key = 0;
};

// Runs the task on a thread of its own; on this thread when no thread can
// be had, rather than never.
template <class Result, class Task>
std::future<Result> background_start(Task task) {
  try {
    return std::async(std::launch::async, std::move(task));
  } catch (const std::system_error&) {
    std::promise<Result> done;
    if constexpr (std::is_void_v<Result>) {
      task();
      done.set_value();
    } else {
      done.set_value(task());
    }
    return done.get_future();
  }
}

template <class Result>
void latest_job_start_(LatestJob<Result>& job, uint64_t key, std::function<Result()> task) {
  job.running_key = key;
  job.running = background_start<Result>(std::move(task));
}

// Asks for the result of `key`; nothing happens when that key is already the
// newest ask. `task` must not throw.
template <class Result>
void latest_job_ask(LatestJob<Result>& job, uint64_t key, std::function<Result()> task) {
  if (job.asked && job.asked_key == key) return;
  job.asked = true;
  job.asked_key = key;
  if (job.running.valid()) {
    job.next = std::move(task);
    job.next_key = key;
    return;
  }
  job.next = nullptr;
  latest_job_start_(job, key, std::move(task));
}

// Takes a finished task's result and starts the waiting ask; true when the
// result of the newest ask landed in this call.
template <class Result>
bool latest_job_poll(LatestJob<Result>& job) {
  bool landed = false;
  if (job.running.valid() && job.running.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    Result r = job.running.get();
    if (job.running_key == job.asked_key) {
      job.result = std::move(r);
      job.result_key = job.running_key;
      landed = true;
    }
  }
  if (!job.running.valid() && job.next) {
    std::function<Result()> task = std::move(job.next);
    job.next = nullptr;
    latest_job_start_(job, job.next_key, std::move(task));
  }
  return landed;
}

// Waits for the newest ask's result (tests, quitting).
template <class Result>
void latest_job_wait(LatestJob<Result>& job) {
  while (job.running.valid()) {
    job.running.wait();
    latest_job_poll(job);
  }
}

// The newest ask has not landed yet (the shown result is older, or none).
template <class Result>
bool latest_job_busy(const LatestJob<Result>& job) {
  return job.asked && (!job.result || job.result_key != job.asked_key);
}
