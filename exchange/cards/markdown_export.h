// Chosen cards as a Markdown text: deck headings, tag lines, two-way term
// lines, cloze lines and question/answer blocks, in the forms the text
// import reads back. Reads the Store only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Empty when no listed card has a live card and note.
std::string cardexport_markdown(Store& s, const std::vector<std::string>& card_ids);
// Plain text (HTML converted) with line breaks as blanks, trimmed.
std::string cardexport_one_line(std::string_view text);
// Plain text trimmed, carriage returns dropped, runs of line breaks as one.
std::string cardexport_block_text(std::string_view text);
