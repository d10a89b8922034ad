// Small helpers shared by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Runs a shell command (its standard error dropped): its exit status, -1 when
// it couldn't run; its standard output into `out`.
int run_shell(const std::string& command, std::string* out = nullptr);

// Little-endian numbers at a byte offset of a file's bytes.
inline uint16_t le_u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline uint32_t le_u32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(le_u16(b, at)) | (static_cast<uint32_t>(le_u16(b, at + 2)) << 16);
}
