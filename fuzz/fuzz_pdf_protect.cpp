// Protected copies: the input read by the own PDF reader and, when it reads,
// written again as a protected copy. Every cross-reference entry of the copy
// is 20 bytes, and reading the copy gives the input's object numbers less
// those whose generation is above 65535, plus the encryption object (the
// largest number plus 1). An atom ending in "obj" (as in [5 %c\n0obj 7
// endobj]) may become an object header in the copy, where the comment that
// hid it is gone: with one, the copy may have more numbers, never fewer.
// Tables whose largest number is beyond 100,000 are read only: their copy is
// a cross-reference table of megabytes and nothing more.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "pdf/protect.h"

namespace {

constexpr int32_t kLargestWritten = 100000;

// The entries of the copy's table after checking each; aborts on a malformed one.
size_t check_xref(const std::string& copy) {
  const size_t at = copy.rfind("\nxref\n0 ");
  fuzz_check(at != std::string::npos);
  size_t pos = at + 8;
  const long count = std::atol(copy.c_str() + pos);
  pos = copy.find('\n', pos);
  fuzz_check(pos != std::string::npos && count > 0);
  ++pos;
  for (long i = 0; i < count; ++i, pos += 20) {
    fuzz_check(pos + 20 <= copy.size());
    const char* e = copy.data() + pos;
    bool ok = e[10] == ' ' && e[16] == ' ' && (e[17] == 'n' || e[17] == 'f') && e[18] == '\r' && e[19] == '\n';
    for (int d = 0; d < 16; ++d)
      if (d != 10) ok = ok && e[d] >= '0' && e[d] <= '9';
    fuzz_check(ok);
  }
  fuzz_check(copy.compare(pos, 8, "trailer\n") == 0);
  return size_t(count);
}

bool has_obj_atom(const PdfValuePtr& v) {
  if (!v) return false;
  if (v->kind == kPdfAtom) return v->text.size() >= 3 && v->text.compare(v->text.size() - 3, 3, "obj") == 0;
  for (const PdfValuePtr& item : v->items)
    if (has_obj_atom(item)) return true;
  for (const auto& [key, value] : v->entries)
    if (has_obj_atom(value)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PdfFile file = pdfw_read_pdf(bytes);
  if (!file.error.empty()) return 0;
  fuzz_check(file.trailer && file.trailer->kind == kPdfDict);
  int32_t largest = 0;
  std::set<int32_t> expected;
  bool may_gain = has_obj_atom(file.trailer);
  for (const auto& [number, object] : file.objects) {
    may_gain = may_gain || has_obj_atom(object.value);
    fuzz_check(number >= 1 && number <= kPdfMaxObjectNumber && object.value);
    fuzz_check(object.has_stream || object.stream.empty());
    largest = number;
    if (object.generation >= 0 && object.generation <= 65535) expected.insert(number);
  }
  if (largest > kLargestWritten) return 0;

  PdfPermissions permissions;
  permissions.print = (size & 1) != 0;
  const PdfEditResult copy = pdfw_write_protected_copy(bytes, "user", size & 2 ? "owner" : "", permissions);
  if (!copy.ok) {
    // Only what the reader didn't catch is refused here.
    fuzz_check(copy.bytes.empty());
    fuzz_check(copy.error == "That isn't a PDF." || copy.error == "This PDF already has a password - take it off first.");
    return 0;
  }
  const int32_t encryption = largest + 1;
  expected.insert(encryption);
  fuzz_check(check_xref(copy.bytes) == size_t(encryption) + 1);

  const PdfFile again = pdfw_read_pdf(copy.bytes);
  fuzz_check(again.error.empty());
  std::set<int32_t> numbers;
  for (const auto& [number, object] : again.objects) numbers.insert(number);
  if (may_gain)
    fuzz_check(std::includes(numbers.begin(), numbers.end(), expected.begin(), expected.end()));
  else
    fuzz_check(numbers == expected);
  return 0;
}
