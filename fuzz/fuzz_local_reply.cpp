// The on-device runner's reply writer over any bytes, cut into tokens and
// channel markers by the input: nothing written inside a thinking part and no
// spelled-out marker reaches the reply, and the clean-up leaves clean text as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/local/runner_text.h"

namespace {

bool has_marker(std::string_view s) {
  for (std::string_view m : {"<|channel>", "<channel|>", "<|turn>", "<turn|>"})
    if (s.find(m) != std::string_view::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Each byte below 3 is a control: 0 opens a thinking part, 1 closes it, 2 ends a token.
  LocalReplyWriter w;
  std::string shown;  // what the writer should keep, before the clean-up
  std::string token;
  bool hidden = false;
  auto flush = [&] {
    if (w.add(LocalReplyWriter::Kind::text, token) != !hidden) std::abort();
    if (!hidden) shown += token;
    token.clear();
  };
  for (char c : in) {
    if (c == 0 || c == 1) {
      flush();
      w.add(c == 0 ? LocalReplyWriter::Kind::channel_open : LocalReplyWriter::Kind::channel_close, {});
      hidden = c == 0;
      if (w.thinking() != hidden) std::abort();
    } else if (c == 2) {
      flush();
    } else {
      token += c;
    }
  }
  flush();
  const std::string out = w.text();
  if (has_marker(out) || out.size() > shown.size()) std::abort();
  if (out != localai_strip_markers(shown)) std::abort();
  if (!has_marker(shown) && out != shown) std::abort();
  if (localai_strip_markers(out) != out) std::abort();
  return 0;
}
