// Line and word comparison: the input cut at its first 0x00 byte into an
// older and a newer text, each cut into pages at 0x0C and, on a page whose
// first byte is 0x01, into table rows at line feeds and cells at tabs. The
// '=' and '-' rows give back the older document's lines and the '=' and '+'
// rows the newer one's, with their pages; the word diff of the two texts
// gives back each side's words the same way, unless it fell back to the two
// whole texts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "docs/diff.h"

namespace {

std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(at, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

Document document_of(std::string_view text) {
  Document doc;
  for (std::string& page_text : split(text, '\f')) {
    DocPage page;
    if (!page_text.empty() && page_text[0] == '\x01') {
      for (const std::string& row : split(std::string_view(page_text).substr(1), '\n'))
        page.rows.push_back(split(row, '\t'));
    } else {
      page.text = std::move(page_text);
    }
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

void check_lines(const LineDiff& d, const FlatLines& left, const FlatLines& right) {
  size_t l = 0, r = 0;
  int32_t added = 0, removed = 0, same = 0;
  for (const DiffLine& row : d.lines) {
    if (row.op != '+') {
      if (row.line_a != static_cast<int32_t>(l) || l >= left.lines.size()) std::abort();
      if (row.page_a != left.pages[l] || row.text != left.lines[l]) std::abort();
      ++l;
    } else if (row.line_a != -1 || row.page_a != -1) {
      std::abort();
    }
    if (row.op != '-') {
      if (row.line_b != static_cast<int32_t>(r) || r >= right.lines.size()) std::abort();
      if (row.page_b != right.pages[r]) std::abort();
      if (row.op == '+' && row.text != right.lines[r]) std::abort();
      if (row.op == '=' && diff_line_hash(left.lines[l - 1]) != diff_line_hash(right.lines[r])) std::abort();
      ++r;
    } else if (row.line_b != -1 || row.page_b != -1) {
      std::abort();
    }
    added += row.op == '+';
    removed += row.op == '-';
    same += row.op == '=';
  }
  if (l != left.lines.size() || r != right.lines.size()) std::abort();
  if (d.added != added || d.removed != removed || d.same != same) std::abort();
}

void check_words(std::string_view old_text, std::string_view new_text) {
  const std::vector<WordSegment> segs = text_diff_words(old_text, new_text);
  const std::vector<std::string> ow = text_split_words(old_text), nw = text_split_words(new_text);
  if (ow.size() * nw.size() > 250000) {
    if (segs.size() != 2 || segs[0].op != '-' || segs[0].text != old_text || segs[1].op != '+' ||
        segs[1].text != new_text)
      std::abort();
    return;
  }
  std::vector<std::string> o, n;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i > 0 && segs[i].op == segs[i - 1].op) std::abort();
    for (const std::string& w : text_split_words(segs[i].text)) {
      if (segs[i].op != '+') o.push_back(w);
      if (segs[i].op != '-') n.push_back(w);
    }
  }
  if (o != ow || n != nw) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view old_text = input.substr(0, cut);
  const std::string_view new_text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const Document older = document_of(old_text), newer = document_of(new_text);
  check_lines(doc_diff_lines(older, newer), doc_flatten_lines(older), doc_flatten_lines(newer));
  check_words(old_text, new_text);
  return 0;
}
