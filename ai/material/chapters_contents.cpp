/*
 * Finds chapters from a book's printed contents page. Lines from the front pages are read as title
 * and page pairs, narrowed down to chapters, and then lined up with the document by searching page
 * tops for the titles' keywords. Each match votes for an offset between printed numbers and page
 * indices, and the winning offset turns the entries into candidates for chapters_build. A stage
 * that can't go on returns an empty list with a message, which the automatic search takes as a
 * sign to try the next method.
 */
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/material/chapters.h"
#include "core/text.h"
#include "docs/fold.h"

namespace {

constexpr const char* kNoContents = "No contents page was found in the first 40 pages.";
constexpr const char* kFewEntries = "The contents page didn't list at least two chapters with page numbers.";
constexpr const char* kNoMatch =
    "A contents page was found, but its page numbers couldn't be matched to the file's pages.";
constexpr const char* kOutside = "The contents page's chapters fall outside the file's pages.";

// Leaves the chapter list empty, which is how chapters_detect recognises failure, but still names
// the contents page as the source.
ChapterList fail(std::string message) {
  ChapterList out;
  out.source = kChaptersContents;
  out.message = std::move(message);
  return out;
}

// 1..9999 for a word of 1 to 5 ASCII digits once folded, else -1.
int page_number(std::string_view word) {
  const std::string f = search_fold(word);
  // The length cap keeps the sum below 100000, so it can't overflow. Leading zeros are accepted:
  // "00012" gives 12.
  if (f.empty() || f.size() > 5) return -1;
  int v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 9999 ? v : -1;
}

// Reads "Cell Cycle ..... 45" as the title "Cell Cycle" and page 45. The entry is filled in only
// on success.
bool read_entry(const std::string& line, ContentsEntry& entry) {
  const std::string lead = chapter_replace_leaders(line);
  const bool leaders = lead != line;
  const std::vector<std::string> words = chapter_split_words(lead);
  if (words.size() < 2) return false;
  size_t from = 0, to = words.size();
  int page = page_number(words.back());
  if (page > 0) {
    // A page number at the front is accepted only when leaders were replaced; without them, the 3
    // in "3 Cells and tissues" is as likely a chapter number.
    to = words.size() - 1;
  } else if (leaders && (page = page_number(words.front())) > 0) {
    from = 1;
  } else {
    return false;
  }
  std::string title;
  for (size_t i = from; i < to; ++i) {
    if (!title.empty()) title += ' ';
    title += words[i];
  }
  title = text_trim(title);
  int letters = 0;
  for (char c : title) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80) ++letters;
  }
  // Counts bytes, not characters, so a single two-byte Arabic letter isn't enough. This turns away
  // rows made of numbers alone.
  if (letters <= 2) return false;
  entry.title = std::move(title);
  entry.page = page;
  return true;
}

// "2.1" or "3-4": digits with a value above 0, a separator and a digit.
bool is_section_number(std::string_view word) {
  const size_t sep = word.find_first_of("-.");
  // At most five digits before the separator keep the value within int. "2." fails below because
  // no digit follows, and "0.5" because its value is 0.
  if (sep == std::string_view::npos || sep == 0 || sep > 5) return false;
  int v = 0;
  for (size_t i = 0; i < sep; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
  }
  return v > 0 && sep + 1 < word.size() && word[sep + 1] >= '0' && word[sep + 1] <= '9';
}

bool is_heading(const std::string& title) {
  int kind = 0, number = 0;
  uint64_t used = 0;
  return chapter_heading_match(title, kind, number, used);
}

}  // namespace

ChapterList chapters_from_contents_page(const Document& doc) {
  // Stage 1: the contents pages near the front and their entries.
  const size_t scan = std::min<size_t>(doc.pages.size(), 40);
  std::vector<ContentsEntry> entries;
  // Remembers the accepted pages so that the title search can leave them out later.
  std::vector<bool> contents_page(doc.pages.size(), false);
  long last_accepted = -1;
  for (size_t p = 0; p < scan; ++p) {
    const std::vector<std::string> lines = chapter_text_lines(doc.pages[p].text);
    int non_empty = 0;
    bool heading = false;
    std::vector<ContentsEntry> found;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      ++non_empty;
      // The title counts only among the first six non-empty lines, where a page's own heading
      // would stand.
      if (non_empty <= 6 && !heading && chapter_is_contents_title(line)) heading = true;
      ContentsEntry e;
      if (line.size() >= 4 && line.size() <= 200 && read_entry(line, e)) found.push_back(std::move(e));
    }
    const long h = static_cast<long>(found.size());
    const long L = non_empty;
    // A titled page needs three entries; an untitled one needs six that make up 40% of its
    // non-empty lines. With 20 lines that is 8 entries, since 10 * 8 >= 4 * 20.
    bool accept = (heading && h >= 3) || (h >= 6 && 10 * h >= 4 * L);
    // The page right after an accepted one gets an easier test, four entries and 30%, because a
    // continued list often has no title of its own: 6 entries in 20 lines are enough here.
    if (!accept && last_accepted >= 0)
      accept = h >= 4 && static_cast<long>(p) == last_accepted + 1 && 10 * h >= 3 * L;
    if (!accept) {
      // The contents pages must be consecutive, so the first refusal after an accepted page ends
      // the search.
      if (last_accepted >= 0) break;
      continue;
    }
    last_accepted = static_cast<long>(p);
    contents_page[p] = true;
    for (ContentsEntry& e : found) entries.push_back(std::move(e));
    if (entries.size() > 400) break;
  }

  // Stage 2.
  if (entries.size() < 2) return fail(kNoContents);

  // Stage 3: chapter entries, else everything but the sections; pages never go back.
  std::vector<const ContentsEntry*> chosen;
  for (const ContentsEntry& e : entries)
    if (is_heading(e.title)) chosen.push_back(&e);
  if (chosen.size() < 2) {
    chosen.clear();
    for (const ContentsEntry& e : entries) {
      const std::vector<std::string> words = chapter_split_words(e.title);
      if (!words.empty() && is_section_number(words.front())) continue;
      chosen.push_back(&e);
    }
  }
  std::vector<const ContentsEntry*> kept;
  // Pages 1, 15, 9, 30 become 1, 15, 30. Equal pages stay for now; chapters_build later keeps the
  // first of them.
  for (const ContentsEntry* e : chosen)
    if (kept.empty() || e->page >= kept.back()->page) kept.push_back(e);
  if (kept.size() < 2) return fail(kFewEntries);

  // Stage 4: the offset from printed page numbers to page indices.
  std::vector<std::string> keys(doc.pages.size());
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    // A contents page holds the titles themselves and would vote for wrong offsets, so its key
    // stays empty and is skipped below.
    if (contents_page[p]) continue;
    for (const std::string& line : chapter_first_lines(doc.pages[p].text, 12)) {
      keys[p] += search_fold(line);
      keys[p] += ' ';
    }
  }
  // Samples long lists evenly: 100 entries give a step of 2 and 50 titles to look up. Fewer than
  // 80 are ever checked.
  const size_t step = std::max<size_t>(1, kept.size() / 40);
  std::map<long, int> votes;
  int checked = 0;
  for (size_t i = 0; i < kept.size(); i += step) {
    const std::vector<std::string> keywords = chapters_title_keywords(kept[i]->title, 3);
    if (keywords.empty()) continue;
    ++checked;
    std::set<long> offsets;
    for (size_t p = 0; p < keys.size(); ++p) {
      if (keys[p].empty()) continue;
      bool all = true;
      for (const std::string& k : keywords) {
        if (keys[p].find(k) == std::string::npos) {
          all = false;
          break;
        }
      }
      // The offset is the page index minus the printed number plus 1: printed page 10 found at
      // index 17 gives 8. A title can vote for several offsets, as its keywords may also appear on
      // other pages.
      if (all) offsets.insert(static_cast<long>(p) - kept[i]->page + 1);
    }
    for (long o : offsets) ++votes[o];
  }
  if (votes.empty()) return fail(kNoMatch);
  long best = 0;
  int best_votes = 0;
  for (const auto& [offset, n] : votes) {
    // The map runs in ascending order and the test is strict, so a tie goes to the smallest
    // offset.
    if (n > best_votes) {
      best = offset;
      best_votes = n;
    }
  }
  // With 10 titles checked, at least 4 must agree on the offset. Two votes are the minimum, so one
  // chance match can't decide it.
  if (best_votes < 2 || 10 * best_votes < 4 * checked) return fail(kNoMatch);

  std::vector<ChapterCandidate> candidates;
  for (const ContentsEntry* e : kept) {
    // Reverses the vote formula: printed page 10 with offset 8 gives index 17.
    const long page = e->page + best - 1;
    // Clamping makes the narrowing to 32 bits harmless; pages before the document become -1, which
    // chapters_build drops.
    candidates.push_back({static_cast<int32_t>(std::clamp<long>(page, -1, INT32_MAX)), e->title});
  }
  ChapterList out;
  out.source = kChaptersContents;
  out.chapters = chapters_build(doc, std::move(candidates));
  if (out.chapters.size() < 2) return fail(kOutside);
  out.message = std::to_string(out.chapters.size()) + " chapters from the contents page (checked against " +
                std::to_string(best_votes) + " chapter titles)";
  return out;
}
