// Network work on detached threads: each result comes back through a
// promise, so dropping its future never waits for the thread.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Threads started by net_start_worker that haven't ended yet, abandoned ones
// included.
int net_workers_running();
void net_worker_count(int delta);

// Runs fn on a detached thread and hands its result over through a promise.
// A thread that can't start, or work that throws, gives T{}.
template <class T, class Fn>
std::future<T> net_start_worker(Fn fn) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  net_worker_count(1);
  try {
    std::thread([promise, fn = std::move(fn)]() mutable {
      T value;
      try {
        value = fn();
      } catch (...) {
        value = T{};
      }
      promise->set_value(std::move(value));
      net_worker_count(-1);
    }).detach();
  } catch (const std::system_error&) {
    net_worker_count(-1);
    promise->set_value(T{});
  }
  return result;
}

// A zero wait: true when the future holds a result to take.
template <class T>
bool net_is_ready(const std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
