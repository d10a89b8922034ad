// Long texts cut into pieces of a bounded size for the AI and for reading.
// Pure: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Pieces of at most `max` bytes (below 200 counts as 200), trimmed and not
// empty. Paragraphs (separated by "\n\n") are gathered into one piece, joined
// by "\n\n", while it fits; a longer paragraph is cut after the last full stop
// followed by a blank when that lies in the last two thirds of the size, else
// at the last blank, else at the size, never inside a UTF-8 character.
std::vector<std::string> doc_split_text(std::string_view text, int max);
