// Templates written into an Anki package: the input is a template text. The
// conversion must match replacing each pattern again and again from the
// start until none is left (checked on inputs short enough for that), and no
// line break may remain.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/cards/anki_parts.h"

namespace {

std::string replace_until_gone(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = anki_export_template(text);
  if (out.find('\n') != std::string::npos) std::abort();
  if (size <= 2048) {
    std::string slow =
        replace_until_gone(std::string(text), "{{FrontSide}}\n---\n", "{{FrontSide}}\n\n<hr id=answer>\n\n");
    slow = replace_until_gone(std::move(slow), "\n---\n", "<hr>");
    slow = replace_until_gone(std::move(slow), "\n", "<br>");
    if (slow != out) std::abort();
  }
  return 0;
}
