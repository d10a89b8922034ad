// An opened document as plain records: pages, contents, facts, drawings and
// extracted text; its compact JSON form and small reads of it. Pure functions:
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

struct TocEntry {
  int level = 1;  // 1 is the top level
  std::string title;
  int page = 0;  // zero-based
  int at = 0;    // line number in the page; 0 for prose chapters
};

struct DocPage {
  std::string label;  // "Page 3", "Slide 2", "Lines 61-120"...
  std::string text;   // lines separated by "\n"
  std::vector<std::vector<std::string>> rows;  // table cells; the first row is the header
  bool code = false;
  int first_line = 1;                 // line number of the first text line
  std::vector<std::string> preview;   // text-art lines of a drawing
  std::vector<std::string> pictures;  // zip entry names in marker order; "" is the file itself
};

struct Document {
  std::string name;
  std::string kind;      // display text: "PDF", "Word", "EPUB book"...
  std::string language;  // of code; empty for prose
  std::vector<DocPage> pages;
  std::vector<TocEntry> toc;
  json info = json::object();  // facts, such as "size" in bytes
  std::vector<std::string> notes;
  std::string error;  // set when the file gave no document
};

struct DrawPoint {
  double x = 0;
  double y = 0;
};

struct DrawText {
  std::string text;
  DrawPoint at;
};

struct Drawing {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool y_up = false;
  std::vector<std::vector<DrawPoint>> polylines;
  std::vector<DrawText> texts;
};

struct ExtractedText {
  std::string text;
  int pages = 0;
  std::string kind;  // label of the kind that was read
  std::string error;
};

// Default members are left out; write it with json_dump(..., -1).
json doc_to_json(const Document& doc);
// Tolerant: a missing member or one of the wrong type keeps its default, info
// that is not an object gives an empty one, contents pages are held to the
// pages. Never throws.
Document doc_from_json(const json& j);

// Runs of ASCII letters and digits and bytes from 0x80 up, over every page's text.
int document_word_count(const Document& doc);

// The trimmed line is "[Picture]" or "[Picture: <name>]".
bool epub_is_picture_marker(std::string_view line);
