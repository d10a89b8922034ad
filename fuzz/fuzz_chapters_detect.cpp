// Chapter detection over arbitrary page texts (pages split at form feeds)
// with a toc made of the lines that start with "#"; every source. A found
// list keeps its invariants: first pages strictly increase inside the book,
// each chapter ends where the next begins, the last ends on the last page,
// and chars are the bytes of the chapter's pages.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/material/chapters.h"

namespace {

// A list without chapters still needs a message and is checked no further. Page indexes count from
// 0, and pages before the first chapter may belong to none.
void check(const Document& doc, const ChapterList& r) {
  const int32_t count = static_cast<int32_t>(doc.pages.size());
  if (r.message.empty()) std::abort();
  if (r.chapters.empty()) return;
  if (r.source < 1 || r.source > 4) std::abort();
  for (size_t i = 0; i < r.chapters.size(); ++i) {
    const Chapter& c = r.chapters[i];
    if (c.first_page < 0 || c.first_page >= count || c.last_page < c.first_page) std::abort();
    // In a 10-page document with first pages 0 and 3, the chapters must end on pages 2 and 9. As
    // no chapter may end before it starts, this also forces first pages to increase strictly.
    const int32_t end = i + 1 < r.chapters.size() ? r.chapters[i + 1].first_page - 1 : count - 1;
    if (c.last_page != end) std::abort();
    int64_t chars = 0;
    for (int32_t p = c.first_page; p <= c.last_page; ++p) chars += static_cast<int64_t>(doc.pages[p].text.size());
    if (chars != c.chars) std::abort();
    if (c.title.find('\n') != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Bits 0 and 1 pick the document kind, bit 2 the bookmarks entry and bit 3 the request limits.
  const int mode = data[0];
  // The byte is read as signed, so the value runs from -640 to 635 and covers zero and negative
  // sizes.
  const int per_part = static_cast<int8_t>(data[1]) * 5;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  Document doc;
  doc.kind = (mode & 3) == 0 ? "PDF" : (mode & 3) == 1 ? "Word" : (mode & 3) == 2 ? "EPUB book" : "Text";
  if (mode & 4) doc.info["bookmarks"] = 1;
  size_t start = 0;
  // At least one page is pushed, even for empty text, which the use of pages[0] below relies on.
  // Text past the 2000th page is dropped.
  while (doc.pages.size() < 2000) {
    const size_t ff = text.find('\f', start);
    DocPage page;
    page.text = std::string(text.substr(start, ff == std::string_view::npos ? std::string_view::npos : ff - start));
    doc.pages.push_back(std::move(page));
    if (ff == std::string_view::npos) break;
    start = ff + 1;
  }
  const int pages = static_cast<int>(doc.pages.size());
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    for (const std::string& line : chapter_text_lines(doc.pages[p].text)) {
      if (line.empty() || line[0] != '#') continue;
      const size_t level = line.find_first_not_of('#');
      TocEntry e;
      // A line made only of "#" has no other character to find, so its whole length is the level.
      e.level = static_cast<int>(level == std::string::npos ? line.size() : level);
      e.title = line;
      // Gives -1 to pages + 1, so some entries point outside the book: with 4 pages, a 7-byte line
      // gives -1 and a 6-byte line gives 5.
      e.page = static_cast<int>(line.size() % static_cast<size_t>(pages + 3)) - 1;
      doc.toc.push_back(std::move(e));
    }
  }
  // Sources 0 and 5 may be asked for, but a list with chapters must report one from 1 to 4.
  for (int32_t source = 0; source <= 5; ++source) check(doc, chapters_detect(doc, source, per_part));
  check(doc, chapters_from_outline(doc));
  check(doc, chapters_from_contents_page(doc));
  check(doc, chapters_from_headings(doc));
  const ChapterList r = chapters_detect(doc, kChaptersPages, per_part);
  const ChapterRequestLimits limits = chapters_request_limits(mode & 8);
  for (const Chapter& c : r.chapters) {
    if (chapters_estimate_cards(doc, c, limits) < 0) std::abort();
    if (chapters_count_word_hits(doc, c, doc.pages[0].text.substr(0, 40)) < 0) std::abort();
  }
  for (const ChapterRequest& q : chapters_plan_requests(doc, r.chapters, {}, {}, limits)) {
    // Parts count from 0, so part must stay below parts.
    if (q.cards < 1 || q.cards > limits.cards_per_request || q.part >= q.parts) std::abort();
  }
  return 0;
}
