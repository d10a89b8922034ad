// Text of marked-up documents (Markdown, HTML) as it is built: blocks as line
// breaks and blank lines, tables as pipe-table lines, headings with where they
// start, page breaks, notes at the end of their page, a cap on the size; and
// that text cut into a Document's pages and contents. Pure: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "docs/document.h"

// Text past this many bytes is dropped, with a note in the Document.
inline constexpr size_t kMarkupTextCap = size_t{64} << 20;

struct MarkupHeading {
  int level = 1;  // 1..6
  std::string title;
  size_t at = 0;  // byte offset of its text in MarkupText::text
};

struct MarkupText {
  std::string text;
  std::vector<MarkupHeading> headings;
  std::vector<size_t> breaks;  // offsets where a new page starts
  std::string title;           // the HTML <title>
  bool cut = false;            // text was dropped at kMarkupTextCap
  bool nesting_cut = false;    // the HTML parser stopped at its depth: the rest is missing
};

// Builds a MarkupText. Blocks ask for a line break or a blank line before the
// next text; inline text is appended as given or with white space collapsed.
struct MarkupWriter {
  MarkupText out;
  int pending = 0;          // 1: line break, 2: blank line before the next text
  bool space = false;       // a collapsed blank before the next text
  std::string prefix;       // written before the next text ("- " of a list item)
  int heading = 0;          // level of the open heading, 0 when none
  size_t heading_at = std::string::npos;
  std::string heading_text;
  int table_depth = 0;      // tables inside the first are flattened into its cells
  std::vector<std::vector<std::string>> rows;  // of the open table
  bool in_cell = false;
  size_t table_bytes = 0;  // cell text of the open table, held to the cap too
  std::vector<unsigned> numbers;  // next number of each open list; 0 for bullets
  std::vector<std::string> notes;  // "[1] text" of the page's notes, written at its end
  size_t notes_bytes = 0;          // their size, held to the cap with the text
};

// "\r\n" and a lone "\r" become "\n".
std::string doc_unix_lines(std::string_view s);
// White space runs as one blank, trimmed; with escape_bars a "|" becomes
// "\|" (a table cell's text).
std::string doc_one_line(std::string_view s, bool escape_bars = false);

void markup_break(MarkupWriter& w, int lines);  // 1 or 2
// Lists: `first` is the first item's number, 0 for a bulleted list. Items are
// "- item" or "3. item", two blanks of indent per level inside another list.
void markup_list_begin(MarkupWriter& w, unsigned first);
void markup_list_end(MarkupWriter& w);
void markup_item(MarkupWriter& w);
// An item with the label its document shows ("a)", "iv."), indented as
// markup_item's; an empty label gives markup_item's.
void markup_item_label(MarkupWriter& w, std::string_view label);
// `n` written in a list or note numbering style: '1' (1, 2...), 'a', 'A'
// (a... z, aa...), 'i', 'I' (roman up to 3999, then decimal).
std::string markup_counter(unsigned n, char style);
// A foot- or endnote: "[mark]" where it is referred to (not in a heading's
// contents title), and "[mark] text" on a line of its own at the end of the
// page, which markup_page_break and markup_notes_end write.
void markup_note(MarkupWriter& w, std::string_view mark, std::string_view text);
// Writes the notes still waiting; outside tables and headings only.
void markup_notes_end(MarkupWriter& w);
// Appends inline text; `collapse` turns runs of white space into one blank.
void markup_text(MarkupWriter& w, std::string_view s, bool collapse);
void markup_line_feed(MarkupWriter& w);  // a hard line break
void markup_page_break(MarkupWriter& w);
void markup_heading_begin(MarkupWriter& w, int level);
void markup_heading_end(MarkupWriter& w);
void markup_table_begin(MarkupWriter& w);
void markup_row_begin(MarkupWriter& w);
void markup_cell_begin(MarkupWriter& w);
void markup_cell_end(MarkupWriter& w);
void markup_table_end(MarkupWriter& w);  // writes the pipe-table lines

// Pages of the text into doc: "Page N" at the breaks when there are any, else
// about every kDocTextPageBytes at paragraph ends; contents from the headings;
// a note when the text was cut. Always at least one page.
void markup_to_document(Document& doc, const MarkupText& m);
