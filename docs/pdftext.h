// The system's pdftotext program as a second way to read a PDF's text. Runs
// it with an argument vector (no shell) on a private temporary file, under
// time and output limits. Blocks while it runs: call it from a worker.
#pragma once

#include <string>
#include <string_view>

// Writes the PDF bytes to a temporary file (mode 0600, removed afterwards) and
// runs "pdftotext -layout -enc UTF-8 <file> -". True, with out set to its
// text (pages separated by form feeds), when the program exits with success
// and gives text that isn't all blank; false otherwise, the program missing,
// timed out (60 s) or writing more than 256 MB included.
bool pdftext_read_with_tool(std::string_view pdf, std::string& out);
