/*
 * Turns a book's chapters into the requests that ask the AI for cards. A chapter's pages are
 * joined, split into pieces and given a card estimate each; chapters_plan_requests scales these to
 * the number wanted and makes one request per piece that still has cards. chapters_estimate_cards
 * uses the same pieces and estimates, so its total matches the plan when the limits are the same.
 * chapters_card_prompt later words a single request.
 */
#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "ai/material/chapters.h"
#include "core/text.h"
#include "docs/fold.h"
#include "docs/text_split.h"

namespace {

// Cards one piece of request text can give.
int32_t piece_estimate(const std::string& piece, const ChapterRequestLimits& limits) {
  const size_t size = text_trim_view(piece).size();
  // Headings and scraps below 200 bytes get no cards, and so no request of their own.
  if (size < 200) return 0;
  const int64_t cards = static_cast<int64_t>(piece.size()) / 400;
  // A piece of 250 bytes still gives 1 card; one of 10000 bytes gives 25, or 20 when that is the
  // limit. The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  return static_cast<int32_t>(std::clamp<int64_t>(cards, 1, std::max(1, limits.cards_per_request)));
}

std::vector<std::string> chapter_pieces(const Document& doc, const Chapter& chapter,
                                        const ChapterRequestLimits& limits) {
  // doc_split_text is given an int, so the limit is brought into that range before the cast.
  const int max = static_cast<int>(std::clamp<int64_t>(limits.chunk_chars, 0, INT_MAX));
  return doc_split_text(chapters_pages_text(doc, chapter.first_page, chapter.last_page), max);
}

}  // namespace

ChapterRequestLimits chapters_request_limits(bool larger) {
  if (larger) return ChapterRequestLimits{25, 10000, 8000};
  return ChapterRequestLimits{20, 8000, 5000};
}

std::string chapters_pages_text(const Document& doc, int32_t first_page, int32_t last_page) {
  const int64_t first = std::max<int32_t>(first_page, 0);
  // The last page is included. Signed 64-bit numbers make an empty document give -1, so the loop
  // doesn't run, and p can't overflow.
  const int64_t last = std::min<int64_t>(last_page, static_cast<int64_t>(doc.pages.size()) - 1);
  std::string out;
  for (int64_t p = first; p <= last; ++p) {
    const std::string& text = doc.pages[static_cast<size_t>(p)].text;
    // Blank pages are passed over, so that they add no empty paragraphs.
    if (text_trim_view(text).empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += text;
  }
  return utf8_sanitize(out);
}

int32_t chapters_estimate_cards(const Document& doc, const Chapter& chapter, const ChapterRequestLimits& limits) {
  int64_t sum = 0;
  for (const std::string& piece : chapter_pieces(doc, chapter, limits)) sum += piece_estimate(piece, limits);
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t chapters_count_word_hits(const Document& doc, const Chapter& chapter, std::string_view subject) {
  const std::vector<std::string> keywords = chapters_title_keywords(subject, 8);
  if (keywords.empty()) return 0;
  const std::string text = search_fold(chapters_pages_text(doc, chapter.first_page, chapter.last_page));
  int64_t hits = 0;
  for (const std::string& k : keywords) {
    // Counts matches inside longer words too, so "cell" is also found in "cells"; matches of one
    // keyword don't overlap.
    for (size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + k.size())) ++hits;
  }
  return static_cast<int32_t>(std::min<int64_t>(hits, INT32_MAX));
}

// Plans requests in chapter order, with each chapter's parts side by side. A chapter beyond the
// end of chosen counts as chosen; a wanted number that is missing, 0 or not below the estimate
// means the full estimate.
std::vector<ChapterRequest> chapters_plan_requests(const Document& doc, const std::vector<Chapter>& chapters,
                                                   const std::vector<bool>& chosen,
                                                   const std::vector<int32_t>& wanted,
                                                   const ChapterRequestLimits& limits) {
  std::vector<ChapterRequest> out;
  for (size_t i = 0; i < chapters.size(); ++i) {
    if (i < chosen.size() && !chosen[i]) continue;
    std::vector<std::string> pieces = chapter_pieces(doc, chapters[i], limits);
    std::vector<int32_t> est(pieces.size());
    int64_t sum = 0;
    for (size_t j = 0; j < pieces.size(); ++j) {
      est[j] = piece_estimate(pieces[j], limits);
      sum += est[j];
    }
    if (sum == 0) continue;
    const int64_t w = i < wanted.size() ? wanted[i] : 0;
    std::vector<int32_t> cards = est;
    // Shares w out by largest remainder: estimates 20, 20, 5 with w = 10 give 4.44, 4.44, 1.11,
    // rounded down to 4, 4, 1; the one card left goes to the largest remainder, giving 5, 4, 1.
    if (w > 0 && w < sum) {
      std::vector<std::pair<double, size_t>> rest(pieces.size());
      int64_t total = 0;
      for (size_t j = 0; j < pieces.size(); ++j) {
        const double x = static_cast<double>(est[j]) * static_cast<double>(w) / static_cast<double>(sum);
        cards[j] = std::min<int32_t>(est[j], static_cast<int32_t>(x));
        rest[j] = {x - cards[j], j};
        total += cards[j];
      }
      // Stable, so that equal remainders favour the earlier piece.
      std::stable_sort(rest.begin(), rest.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (const auto& [r, j] : rest) {
        if (total >= w) break;
        // Keeps pieces with an estimate of 0 from being given a card.
        if (cards[j] < est[j]) {
          ++cards[j];
          ++total;
        }
      }
    }
    // Counts only pieces that kept cards, so the part numbers have no holes: cards 5, 0, 3 make
    // parts 0 and 1 of 2.
    const int32_t parts = static_cast<int32_t>(std::count_if(cards.begin(), cards.end(), [](int32_t c) { return c > 0; }));
    int32_t part = 0;
    for (size_t j = 0; j < pieces.size(); ++j) {
      if (cards[j] <= 0) continue;
      ChapterRequest r;
      // The index among all chapters, not just the chosen ones, so it can be used to look up the
      // title.
      r.chapter = static_cast<int32_t>(i);
      r.part = part++;
      r.parts = parts;
      r.text = std::move(pieces[j]);
      r.cards = cards[j];
      out.push_back(std::move(r));
    }
  }
  return out;
}

std::string chapters_card_prompt(const ChapterRequest& request, std::string_view book_title,
                                 std::string_view chapter_title, const CardPromptOptions& options,
                                 std::string_view focus_subject) {
  // A copy; the count and label are set for this request, while a focus already in the options
  // stays when focus_subject is blank.
  CardPromptOptions o = options;
  o.count = request.cards;
  o.material_label = "\"" + std::string(chapter_title) + "\" of the book \"" + std::string(book_title) + "\"";
  if (request.parts >= 2)
    o.material_label += ", part " + std::to_string(request.part + 1) + " of " + std::to_string(request.parts);
  const std::string subject = text_trim(focus_subject);
  // Asking for [] gives the AI a plain way to say that a part has nothing on the subject.
  if (!subject.empty())
    o.focus = "only what is about " + subject + " (fewer cards is fine; if nothing here is about it, reply with [])";
  return ai_prompt_flashcards(request.text, o);
}
