// Printable quizzes: a paper exam laid out once as typed lines
// (quizprint_layout), then written as one HTML page (quizprint_html) or as a
// PDF 1.4 file with an embedded TrueType font (quizprint_pdf). Every call
// reads the Store and shares nothing else, so it may run on any thread that
// owns the Store it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct PrintOptions {
  std::string title = "Practice exam";  // also the HTML page's title and the key's heading
  std::string subtitle;                 // one line under the title; none when empty
  bool answer_key = true;
  bool explanations = true;  // only with answer_key
  bool shuffle = false;      // questions (cases kept together) and options
  int32_t seed = 0;          // 0: a fresh seed from the system's random source
};

enum class PrintLineKind : int32_t { title, subtitle, group, paragraph, option, answer_line, key, page_break };

struct PrintLine {
  PrintLineKind kind = PrintLineKind::paragraph;
  std::string text;       // may hold line feeds
  int32_t level = 0;      // option: 1, or 2 for a matching question's right column
  bool emphasis = false;  // paragraph: a question line (bold)
};

// ---- layout and HTML (layout.cpp, html.cpp)
// The paper: head, the questions numbered in order (ids with no live, valid
// question passed over) and, when asked, the answer key after a page break.
std::vector<PrintLine> quizprint_layout(Store& s, const std::vector<std::string>& question_ids,
                                        const PrintOptions& options);
// One self-contained page (inline style, no script); never empty.
std::string quizprint_html(Store& s, const std::vector<std::string>& question_ids, const PrintOptions& options);
// Per byte: line feed "<br>", '"' "&quot;", "&" "&amp;", "<" "&lt;", ">" "&gt;".
std::string quizprint_escape(std::string_view text);

// ---- PDF (pdf.cpp)
// The whole PDF file; never empty. `warning` (may be null) is cleared, then
// told of a missing TrueType font, characters the font lacks and
// right-to-left text.
std::string quizprint_pdf(Store& s, const std::vector<std::string>& question_ids, const PrintOptions& options,
                          std::string* warning);
