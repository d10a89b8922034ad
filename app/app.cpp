#include "app/app.h"

#include "core/files.h"
#include "core/timeid.h"

App::App() : clock(time_now_ms) {}

App::~App() {
  // A save still running finishes while the lock is held.
  store_saver_wait(saver);
  // Normally shutdown released the lock already; then this does nothing.
  lock_release(lock);
  while (!screens.empty()) screens.pop_back();  // last screen first
}


