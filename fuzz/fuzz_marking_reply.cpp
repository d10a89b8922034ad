// The AI's reply to a marking request: a mark is read only with a score in
// 0..1 that is 0, 1 or strictly between 0.2 and 0.8, and a refused reply
// leaves the out values as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/material/questions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  double score = -7;
  std::string feedback = "untouched";
  if (!aigen_marking_reply(reply, score, feedback)) {
    if (score != -7 || feedback != "untouched") std::abort();
    return 0;
  }
  if (!(score == 0 || score == 1 || (score > 0.2 && score < 0.8))) std::abort();
  if (reply.find('{') == std::string_view::npos || reply.rfind('}') == std::string_view::npos) std::abort();
  return 0;
}
