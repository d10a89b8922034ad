// Line and word comparison of two versions of a document: a line diff on
// whole-line hashes (common head and tail, unique-line anchors, then a
// longest-common-subsequence table), and a word diff of two lines. Plain
// functions without state that never fail; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docs/document.h"

// One step: '=' on both sides, '-' left only, '+' right only; the index of
// a side the op doesn't touch is 0 and means nothing.
struct DiffOp {
  char op = '=';
  int32_t a = 0;
  int32_t b = 0;
};

struct DiffLine {
  char op = '=';
  std::string text;  // the left line for '=' and '-', the right line for '+', untrimmed
  int32_t page_a = -1, page_b = -1;  // -1: not on that side
  int32_t line_a = -1, line_b = -1;
};

struct LineDiff {
  std::vector<DiffLine> lines;
  int32_t added = 0;
  int32_t removed = 0;
  int32_t same = 0;
};
using DiffLines = LineDiff;

// A run of words of one op, joined with single blanks.
struct WordSegment {
  char op = '=';
  std::string text;
};
using WordToken = WordSegment;

// The pieces between line feeds, empty ones kept ("a\n\nb\n" gives a, "", b, "").
std::vector<std::string> text_split_at_newlines(std::string_view text);
// The text cut at blanks and tabs, empty words dropped.
std::vector<std::string> text_split_words(std::string_view text);
// 64-bit hash of the trimmed line, a run of blanks, tabs and carriage
// returns inside it counting as one blank.
uint64_t diff_line_hash(std::string_view line);

struct FlatLines {
  std::vector<std::string> lines;
  std::vector<int32_t> pages;  // in step with lines
};
// Page by page: a table row is one line (cells joined with " | "), other
// text is cut at line feeds and blank lines dropped.
FlatLines doc_flatten_lines(const Document& doc);

// The left document is the older one.
LineDiff doc_diff_lines(const Document& left, const Document& right);
LineDiff diff_lines(const std::vector<std::string>& left, const std::vector<std::string>& right);
void diff_hashes(const std::vector<uint64_t>& left, int32_t a, int32_t a_end, const std::vector<uint64_t>& right,
                 int32_t b, int32_t b_end, std::vector<DiffOp>& out, int depth);
void diff_lcs(const std::vector<uint64_t>& left, int32_t a, int32_t a_end, const std::vector<uint64_t>& right,
              int32_t b, int32_t b_end, std::vector<DiffOp>& out);
std::vector<WordSegment> text_diff_words(std::string_view old_text, std::string_view new_text);

// The reader's names for the same comparison.
LineDiff marks_compare_marks(const Document& older, const Document& newer);
std::vector<WordToken> marks_diff_texts(std::string_view older_line, std::string_view newer_line);
