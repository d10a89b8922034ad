// Work on a detached thread: the result comes back through a promise, so
// letting go of the future never waits for the thread. Called on the main
// thread; the work runs on its own and must own what it reads.
#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// Runs `work` on a detached thread. Without a thread: `fallback` when
// given, else the work here. An exception of the work comes out of the
// future's get(), not out of the thread.
template <class T, class Work>
std::future<T> plan_start_detached(Work work, std::optional<T> fallback = std::nullopt) {
  auto promise = std::make_shared<std::promise<T>>();
  auto task = std::make_shared<Work>(std::move(work));
  std::future<T> result = promise->get_future();
  auto run = [promise, task] {
    try {
      promise->set_value((*task)());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    if (fallback)
      promise->set_value(std::move(*fallback));
    else
      run();
  }
  return result;
}

// A zero wait: true when the future holds a result to take.
template <class F>
bool plan_is_ready(const F& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
