// Source-code files as Documents: the language of a file, its pages of lines,
// its outline of definitions, and the syntax tokens of one line. Pure: any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docs/document.h"

// A coloured run of one line: bytes start..start + length. Kinds: 'c'
// comment, 's' string, 'n' number, 'k' keyword, 'p' preprocessor line start,
// annotation or decorator (C "#include", Python "@cache", Rust "#[test]").
struct CodeToken {
  int32_t start = 0;
  int32_t length = 0;
  char kind = 'c';
};

inline constexpr int kCodeLinesPerPage = 60;
inline constexpr size_t kCodeOutlineCap = 2000;

// The language's short name ("cpp", "python", "shell"...) from the path's
// extension; empty when it isn't a source-code extension.
std::string code_language_from_extension(std::string_view path);

// Fills the Document from a source file's bytes: pages of kCodeLinesPerPage
// lines ("Lines 61-120"), each with the code flag and its first line number,
// the language, and the outline as the contents. The text is made valid UTF-8
// with "\r\n" and "\r" as "\n". A page whose last line is empty ends with
// "\n\n", so that splitting it at line feeds (a final empty piece dropped)
// gives back every line.
void code_read(Document& doc, std::string_view bytes, std::string_view language);

// Definitions found at the start of lines by simple patterns of the language:
// "class Parser", "def parse", "fn main", "parse()" for a C-style function.
// Level 1 unindented, 2 indented; `at` is the 1-based line number, `page` that
// line's page. Lines inside block comments and triple-quoted strings are
// skipped. At most kCodeOutlineCap entries.
std::vector<TocEntry> code_outline(std::string_view text, std::string_view language);

// The tokens of one line (no "\n"), in order, not overlapping, inside the
// line. `in_block_comment` carries a block comment (or a Python triple-quoted
// string, given as 's') from the line before and to the line after. An
// unknown language gives strings and numbers only.
std::vector<CodeToken> code_tokenize_line(std::string_view line, std::string_view language, bool& in_block_comment);
