// A book split into chapters (its outline, a printed contents page, numbered
// headings at the tops of pages, or parts of so many pages), the heading and
// contents words of English and Arabic books, and the AI card requests planned
// from chosen chapters. Pure functions of their arguments; they never throw
// and never touch the Store. The word tables are built once, on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/prompts.h"
#include "docs/document.h"

// ---- chapter detection (chapters_detect.cpp, chapters_contents.cpp)
enum ChapterSource : int32_t {
  kChaptersNone = 0,  // in a result: nothing found
  kChaptersAuto = 0,
  kChaptersOutline = 1,
  kChaptersContents = 2,
  kChaptersHeadings = 3,
  kChaptersPages = 4,
};

struct Chapter {
  std::string title;       // one line, cut by text_one_line at 90 bytes
  int32_t first_page = 0;  // zero-based
  int32_t last_page = 0;   // inclusive
  int32_t chars = 0;       // bytes of the pages' texts
};

struct ChapterList {
  std::vector<Chapter> chapters;  // in page order
  int32_t source = kChaptersNone;
  std::string message;  // what was found, or why nothing was
};

struct ChapterCandidate {
  int32_t page = 0;  // zero-based; may lie outside the document
  std::string title;
};

struct ContentsEntry {
  std::string title;
  int32_t page = 0;  // the printed page number, 1..9999
};

// Any source outside 1..4 means Auto (outline, then contents page, then
// headings); pages_per_part is used only for Pages.
ChapterList chapters_detect(const Document& doc, int32_t source, int32_t pages_per_part);
ChapterList chapters_from_outline(const Document& doc);
ChapterList chapters_from_contents_page(const Document& doc);
ChapterList chapters_from_headings(const Document& doc);
// Sorted, inside the document, one per first page; each ends where the next begins.
std::vector<Chapter> chapters_build(const Document& doc, std::vector<ChapterCandidate> candidates);

// ---- heading words, ordinals and line pieces (chapter_words.cpp)
// A numbered heading ("Chapter 3", "Unit IV", "الفصل الحادي عشر"): its kind
// (0 chapter, 1 unit, 2 part, 3 bab, 4 lesson, 5 lecture, 6 module), its
// number 1..999 and the words the heading word and number take (2 or 3).
bool chapter_heading_match(std::string_view line, int& kind, int& number, uint64_t& words_used);
// 1..20 for a (folded) number word, else -1.
int chapter_ordinal_value(std::string_view text);
bool chapter_is_contents_title(std::string_view line);
// Cut at every line feed and trimmed; empty lines kept.
std::vector<std::string> chapter_text_lines(std::string_view text);
std::vector<std::string> chapter_first_lines(std::string_view text, size_t n);
// Split at blanks and tabs only.
std::vector<std::string> chapter_split_words(std::string_view text);
// Without the punctuation ( ) , - . : ; at either end.
std::string chapter_strip_punct(std::string_view text);
// Each run of dot leaders becomes one blank.
std::string chapter_replace_leaders(std::string_view line);
// The first n folded runs of letters and digits of 3 bytes or more that are
// not all digits.
std::vector<std::string> chapters_title_keywords(std::string_view text, size_t n);

// ---- card requests (chapter_requests.cpp)
struct ChapterRequestLimits {
  int32_t cards_per_request = 20;
  int64_t chunk_chars = 8000;  // bytes of text per request
  int32_t reply_tokens = 5000;
};

struct ChapterRequest {
  int32_t chapter = 0;  // index into the chapter list
  int32_t part = 0;     // among the chapter's requests, from 0
  int32_t parts = 1;
  std::string text;
  int32_t cards = 1;
};

// {25, 10000, 8000} for the own server, else {20, 8000, 5000}.
ChapterRequestLimits chapters_request_limits(bool larger);
// The non-blank page texts of the range, a blank line between them.
std::string chapters_pages_text(const Document& doc, int32_t first_page, int32_t last_page);
int32_t chapters_estimate_cards(const Document& doc, const Chapter& chapter, const ChapterRequestLimits& limits);
// Occurrences of the subject's keywords in the chapter's folded text.
int32_t chapters_count_word_hits(const Document& doc, const Chapter& chapter, std::string_view subject);
// Chapters past the end of `chosen` are planned; wanted <= 0 keeps the
// estimates, else they are scaled down to it by largest remainders.
std::vector<ChapterRequest> chapters_plan_requests(const Document& doc, const std::vector<Chapter>& chapters,
                                                   const std::vector<bool>& chosen,
                                                   const std::vector<int32_t>& wanted,
                                                   const ChapterRequestLimits& limits);
std::string chapters_card_prompt(const ChapterRequest& request, std::string_view book_title,
                                 std::string_view chapter_title, const CardPromptOptions& options,
                                 std::string_view focus_subject);
