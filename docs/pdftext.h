// The system's pdftotext program as a second way to read a PDF's text. Runs
// it with an argument vector (no shell) on a private temporary file, under
// time and output limits. Blocks while it runs: call it from a worker.
#pragma once

#include <string>
#include <string_view>

#include "docs/document.h"

// Writes the PDF bytes to a temporary file (mode 0600, removed afterwards) and
// runs "pdftotext -layout -enc UTF-8 <file> -". True, with out set to its
// text (pages separated by form feeds), when the program exits with success
// and gives text that isn't all blank; false otherwise, the program missing,
// timed out (60 s) or writing more than 256 MB included.
bool pdftext_read_with_tool(std::string_view pdf, std::string& out);

// The tool's output as a PDF's text: one page per form feed (the one that
// ends the last page starts none), each page trimmed, the pages joined by a
// blank line, invalid UTF-8 replaced. No process; any thread.
ExtractedText pdftext_extracted(std::string_view tool_text);
