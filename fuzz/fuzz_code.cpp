// Source code: every line of the input through the tokenizer for several
// languages with the block-comment flag carried (tokens inside the line, in
// order, not overlapping, not empty), and the input opened as a code file
// (valid UTF-8 pages of at most 60 lines, labelled by their lines, an outline
// whose lines and pages fall inside the document).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "docs/code.h"
#include "docs/open.h"

namespace {

void check_tokens(std::string_view text, const char* language) {
  bool in_block = false;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    int64_t last_end = 0;
    for (const CodeToken& t : code_tokenize_line(line, language, in_block)) {
      if (t.start < last_end || t.length <= 0 || static_cast<uint64_t>(t.start) + t.length > line.size()) std::abort();
      last_end = t.start + t.length;
    }
    at = end + 1;
  }
}

void check_open(std::string_view bytes, const char* name) {
  const Document doc = doc_open(bytes, name, 80);
  // An empty file is refused; bytes that show another kind (a PDF or zip
  // header) go to that kind's reader, which may refuse them.
  if (bytes.empty() && doc.error != "The file is empty.") std::abort();
  if (!doc.error.empty()) {
    if (!doc.pages.empty()) std::abort();
    return;
  }
  if (doc.kind != "Code") return;
  if (!doc.error.empty() || doc.pages.empty() || doc.language.empty()) std::abort();
  int line = 1;
  for (const DocPage& p : doc.pages) {
    if (!p.code || p.text.empty() || p.first_line != line || !utf8_is_valid(p.text)) std::abort();
    size_t lines = 1;
    for (const char c : p.text) lines += c == '\n';
    if (p.text.back() == '\n') --lines;  // an empty last line
    if (lines > static_cast<size_t>(kCodeLinesPerPage)) std::abort();
    const int last = line + static_cast<int>(lines) - 1;
    if (p.label != "Lines " + std::to_string(line) + "-" + std::to_string(last)) std::abort();
    line = last + 1;
  }
  if (doc.toc.size() > kCodeOutlineCap) std::abort();
  for (const TocEntry& e : doc.toc) {
    if (e.at < 1 || e.at >= line || e.page != (e.at - 1) / kCodeLinesPerPage || e.title.empty()) std::abort();
    if (e.level != 1 && e.level != 2) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* language : {"cpp", "python", "rust", "xml", "lua", "shell", "sql", "none"}) {
    check_tokens(text, language);
  }
  const char* names[] = {"a.cpp", "a.py", "a.go", "a.rb", "a.sql"};
  check_open(text, names[size % 5]);
  return 0;
}
