// QTI 1.2 import: the input read as one XML document and as the only quiz
// file of a package. Nothing throws; every question returned passes
// validation and has valid UTF-8 text; a missing message list changes no
// question; the package reads as the document does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "exchange/questions/formats.h"

namespace {

void check(const std::vector<Question>& questions) {
  for (const Question& q : questions) {
    if (!question_validate(q).empty() || !q.id.empty() || !q.bank_id.empty()) std::abort();
    if (!utf8_is_valid(q.stem) || !utf8_is_valid(q.explanation)) std::abort();
    for (const std::string& o : q.options) {
      if (!utf8_is_valid(o)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages;
  const std::vector<Question> read = qti_import(bytes, &messages);
  check(read);
  if (qti_import(bytes, nullptr).size() != read.size()) std::abort();

  const std::string package = zip_write({{"quiz.xml", std::string(bytes)}}, false);
  if (package.empty()) std::abort();
  std::vector<std::string> package_messages;
  const std::vector<Question> from_package = qti_import(package, &package_messages);
  check(from_package);
  // A zip entry is read only when it holds an item tag.
  const bool has_item = bytes.find("<item") != std::string_view::npos || bytes.find(":item") != std::string_view::npos;
  const bool zip_itself = size > 4 && bytes.starts_with(std::string_view("PK\x03\x04", 4));
  if (!zip_itself && has_item && (from_package.size() != read.size() || package_messages != messages)) std::abort();
  if (!has_item && !from_package.empty()) std::abort();
  return 0;
}
