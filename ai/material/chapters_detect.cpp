/*
 * Picks a way to split a document into chapters and turns the resulting start pages into page
 * ranges. chapters_detect is the entry point: it refuses documents without text, runs the
 * requested method, or tries outline, contents page and headings in that order until one gives
 * chapters. The methods hand their candidates to chapters_build, which sorts them, drops unusable
 * ones and works out where each chapter ends. An empty chapter list means failure, and the message
 * then says why.
 */
#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/material/chapters.h"
#include "core/text.h"

namespace {

constexpr const char* kNoText = "This book has no text (scanned pages are pictures). Read its pages with the AI first.";
constexpr const char* kNoChapters =
    "This book has no clear chapters (no outline, contents page or numbered chapter headings were found). "
    "Switch to Pages to choose page ranges.";
constexpr const char* kNoOutline = "This file has no outline (bookmarks or a contents list of its own).";
constexpr const char* kOutlineFew = "The file's outline has fewer than two chapters.";
constexpr const char* kNoHeadings =
    "No numbered chapter headings (\"Chapter 1\", \"Unit 2\", \"\xD8\xA7\xD9\x84\xD9\x81\xD8\xB5\xD9\x84 "
    "\xD8\xA7\xD9\x84\xD8\xA3\xD9\x88\xD9\x84\"...) were found at the tops of pages.";

ChapterList fail(int32_t source, std::string message) {
  ChapterList out;
  out.source = source;
  out.message = std::move(message);
  return out;
}

// For a PDF the toc is used only if the info object has a "bookmarks" key, whatever its value.
// Kinds not named here count as having no outline even when their toc is filled.
bool has_outline(const Document& doc) {
  if (doc.kind == "PDF") return doc.info.is_object() && doc.info.contains("bookmarks");
  return doc.kind == "Word" || doc.kind == "Markdown" || doc.kind == "EPUB book";
}

ChapterList chapters_in_pages(const Document& doc, int32_t pages_per_part) {
  // At least 1, because a step of 0 or less would keep the loop below from moving forward.
  const int32_t n = std::clamp(pages_per_part, 1, 500);
  const int32_t count = static_cast<int32_t>(doc.pages.size());
  std::vector<ChapterCandidate> candidates;
  for (int32_t start = 0; start < count; start += n) {
    // The sum is taken in 64 bits before it is cut to the page count. With 25 pages and n = 10 the
    // titles are "Pages 1-10", "Pages 11-20" and "Pages 21-25".
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(start) + n, count);
    candidates.push_back({start, "Pages " + std::to_string(start + 1) + "-" + std::to_string(end)});
  }
  ChapterList out;
  out.chapters = chapters_build(doc, std::move(candidates));
  out.source = kChaptersPages;
  out.message = std::to_string(out.chapters.size()) + " parts of " + std::to_string(n) + " pages";
  return out;
}

struct Heading {
  int32_t page;
  int number;
  std::string title;
};

}  // namespace

std::vector<Chapter> chapters_build(const Document& doc, std::vector<ChapterCandidate> candidates) {
  // The sort is stable so that, of several candidates on one page, the one listed first comes
  // first and gives the chapter its title.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ChapterCandidate& a, const ChapterCandidate& b) { return a.page < b.page; });
  const int64_t count = static_cast<int64_t>(doc.pages.size());
  std::vector<Chapter> out;
  for (const ChapterCandidate& c : candidates) {
    if (c.page < 0 || c.page >= count) continue;
    // Unique start pages keep a chapter from ending before it begins, as the next start is always
    // at least one page later.
    if (!out.empty() && out.back().first_page == c.page) continue;
    Chapter ch;
    ch.title = text_one_line(c.title, 90);
    ch.first_page = c.page;
    out.push_back(std::move(ch));
  }
  for (size_t i = 0; i < out.size(); ++i) {
    // Starts 4 and 9 in a 20-page document give the ranges 4-8 and 9-19. Pages before the first
    // start belong to no chapter.
    out[i].last_page = i + 1 < out.size() ? out[i + 1].first_page - 1 : static_cast<int32_t>(count - 1);
    int64_t chars = 0;
    for (int32_t p = out[i].first_page; p <= out[i].last_page; ++p) chars += static_cast<int64_t>(doc.pages[p].text.size());
    // Added up in 64 bits and capped, since the field has 32.
    out[i].chars = static_cast<int32_t>(std::min<int64_t>(chars, INT32_MAX));
  }
  return out;
}

// Uses the lowest level number that has at least two entries. If level 0 holds just the book's
// title and level 1 holds twelve entries, level 1 supplies the chapters.
ChapterList chapters_from_outline(const Document& doc) {
  if (!has_outline(doc) || doc.toc.empty()) return fail(kChaptersOutline, kNoOutline);
  std::map<int, int> per_level;
  for (const TocEntry& e : doc.toc) ++per_level[e.level];
  int level = 0;
  // A separate flag is needed because 0 can itself be the level that was found.
  bool found = false;
  for (const auto& [lv, n] : per_level) {
    if (n >= 2) {
      level = lv;
      found = true;
      break;
    }
  }
  if (!found) return fail(kChaptersOutline, kOutlineFew);
  std::vector<ChapterCandidate> candidates;
  for (const TocEntry& e : doc.toc)
    if (e.level == level) candidates.push_back({e.page, e.title});
  ChapterList out;
  out.source = kChaptersOutline;
  out.chapters = chapters_build(doc, std::move(candidates));
  // Checked again because entries outside the document or sharing a page are gone by now.
  if (out.chapters.size() < 2) return fail(kChaptersOutline, kOutlineFew);
  out.message = std::to_string(out.chapters.size()) + " chapters from the file's outline";
  return out;
}

// Collects at most one heading per page from its first six non-blank lines, then looks for the
// longest series of rising numbers within one kind. Kinds are kept apart so that a "Part 2"
// between two chapters doesn't break the chapter series.
ChapterList chapters_from_headings(const Document& doc) {
  std::map<int, std::vector<Heading>> by_kind;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    const std::vector<std::string> lines = chapter_first_lines(doc.pages[p].text, 6);
    for (size_t i = 0; i < lines.size(); ++i) {
      int kind = 0, number = 0;
      uint64_t used = 0;
      if (!chapter_heading_match(lines[i], kind, number, used)) continue;
      std::string title = text_trim(lines[i]);
      const std::vector<std::string> words = chapter_split_words(lines[i]);
      std::string rest;
      // Skips the heading word and its number, two or three words, to see whether the line carries
      // a title of its own.
      for (size_t w = static_cast<size_t>(used); w < words.size(); ++w) {
        if (!rest.empty()) rest += ' ';
        rest += words[w];
      }
      rest = chapter_strip_punct(text_trim(rest));
      // A bare "Chapter 3" followed by the line "The Cell" becomes "Chapter 3: The Cell". The
      // 80-byte limit keeps a long line of body text out of the title.
      if (rest.empty() && i + 1 < lines.size() && lines[i + 1].size() <= 80) title += ": " + lines[i + 1];
      by_kind[kind].push_back({static_cast<int32_t>(p), number, std::move(title)});
      break;
    }
  }
  const std::vector<Heading>* best_kind = nullptr;
  std::vector<size_t> best;
  for (const auto& [kind, heads] : by_kind) {
    for (size_t s = 0; s < heads.size(); ++s) {
      // A heading repeated at the top of later pages needs no new start: the run from the earlier
      // copy is at least as long.
      if (s > 0 && heads[s].number == heads[s - 1].number) continue;
      std::vector<size_t> run{s};
      for (size_t t = s + 1; t < heads.size(); ++t) {
        const Heading& last = heads[run.back()];
        // Takes the next number on a later page and passes over everything else. Numbers 1, 1, 2,
        // 2, 3 on successive pages give the run at indices 0, 2 and 4. A run may start at a number
        // other than 1.
        if (heads[t].number == last.number + 1 && heads[t].page > last.page) run.push_back(t);
      }
      // On equal length the earlier run stays, and with it the lower kind, as the map is walked in
      // ascending order.
      if (run.size() > best.size()) {
        best = std::move(run);
        best_kind = &heads;
      }
    }
  }
  if (best.size() < 2 || best_kind == nullptr) return fail(kChaptersHeadings, kNoHeadings);
  std::vector<ChapterCandidate> candidates;
  for (size_t i : best) candidates.push_back({(*best_kind)[i].page, (*best_kind)[i].title});
  ChapterList out;
  out.source = kChaptersHeadings;
  // The run's pages rise strictly and lie inside the document, so no candidate is dropped here and
  // the size needs no second check.
  out.chapters = chapters_build(doc, std::move(candidates));
  out.message = std::to_string(out.chapters.size()) + " chapters from their headings";
  return out;
}

ChapterList chapters_detect(const Document& doc, int32_t source, int32_t pages_per_part) {
  // Blank text stops every method, page ranges included, and the result then has no source.
  bool any_text = false;
  for (const DocPage& p : doc.pages) {
    if (!text_trim_view(p.text).empty()) {
      any_text = true;
      break;
    }
  }
  if (!any_text) return fail(kChaptersNone, kNoText);
  switch (source) {
    case kChaptersOutline: return chapters_from_outline(doc);
    case kChaptersContents: return chapters_from_contents_page(doc);
    case kChaptersHeadings: return chapters_from_headings(doc);
    case kChaptersPages: return chapters_in_pages(doc, pages_per_part);
    default: break;
  }
  // The three methods return either at least two chapters or none, so testing for empty is enough.
  // Their own failure messages are replaced by one general message when all of them fail.
  ChapterList found = chapters_from_outline(doc);
  if (found.chapters.empty()) found = chapters_from_contents_page(doc);
  if (found.chapters.empty()) found = chapters_from_headings(doc);
  if (found.chapters.empty()) return fail(kChaptersNone, kNoChapters);
  return found;
}
