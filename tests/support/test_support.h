// Small helpers shared by the tests.
#pragma once

#include <functional>
#include <string>

// Time budgets in tests are multiplied by this: the checked build runs
// several times slower. A budget still catches work that grows by the square.
#if defined(__SANITIZE_ADDRESS__) || defined(VD_SANITIZED)
inline constexpr int kTimeScale = 10;
#else
inline constexpr int kTimeScale = 1;
#endif

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to a file as they are (no atomic write, for fixtures).
void write_file_raw(const std::string& path, const std::string& bytes);
std::string read_file_raw(const std::string& path);

// Runs fn on a thread of its own and waits at most `seconds` for it: false
// when it is still running then (the thread is left behind, blocked).
bool finishes_within(double seconds, std::function<void()> fn);
