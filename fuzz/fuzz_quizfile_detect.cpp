// Telling a question file's format: the input's first byte picks one of a few
// names (with and without an extension), the rest is the content. The answer
// is always one of the seven names, a ".json" name is always "json", and the
// same input always gives the same answer.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "exchange/questions/quiz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPaths[] = {"", "quiz.txt", "quiz.json", "quiz.bin", "pasted.txt", "q.GIFT", "a/b.md", "x.tsv"};
  static const std::set<std::string> kNames = {"", "json", "qti", "gift", "csv", "markdown", "aiken"};
  if (size == 0) return 0;
  const char* path = kPaths[data[0] % 8];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string format = quizfile_detect_format(path, bytes);
  if (!kNames.count(format)) std::abort();
  if (std::string_view(path).ends_with(".json") && format != "json") std::abort();
  if (quizfile_detect_format(path, bytes) != format) std::abort();
  return 0;
}
