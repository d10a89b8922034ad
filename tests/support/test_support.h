// Small helpers shared by the tests.
#pragma once

#include <functional>
#include <string>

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
