// What the on-device runner shares with the rest of the program: its working
// and stop flags, its status text and the model it has loaded. Any thread.
// Held in one object that is never freed, so a download or request thread
// still running at exit never touches a destroyed lock.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

struct LocalAiRunner {
  std::atomic<bool> working{false};  // a request is being answered
  std::atomic<bool> stop{false};     // the request being answered should end
  std::mutex status_lock;
  std::string status;  // guarded by status_lock; empty when idle
  // Held for the whole of one request; taken with try_lock by a deletion.
  std::mutex model_lock;
  std::string loaded_id;         // guarded by model_lock; empty when none is loaded
  std::function<void()> unload;  // guarded by model_lock: frees the projector, the context and the model
};

LocalAiRunner& localai_runner();
