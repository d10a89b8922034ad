// Cards and multiple-choice questions from the simplest spreadsheets: one
// item per line, read through csv_split_rows with separator detection. Pure
// functions of their arguments: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"

// A card read from a line or an AI reply: first the front, second the back
// (the pair deck_add_basic_cards takes).
using CardPair = std::pair<std::string, std::string>;

// One card per line: front, back, and later non-empty cells added to the back
// on lines of their own. A first line starting "front", "question", "term" or
// "q" is a header. `message` (may be null) is cleared, then gets
// "No cards found. ..." or "<n> line(s) skipped (...)." when it applies.
std::vector<CardPair> cardimport_csv_simple(std::string_view text, std::string* message);

// One question per line: question, options, answer letter, optional
// explanation; or, under a header naming an answer column ("key", "answer",
// "correct", "correct answer") and an explanation column after it ("why",
// "notes", "explanation"), by those columns. `message` as above.
std::vector<QuestionDraft> quizfile_import_csv_simple(std::string_view text, std::string* message);

// The option index a one-character answer names among n options: "a".."z"
// (either case) or "1".."9", trimmed; -1 for anything else.
int32_t quizfile_answer_letter(std::string_view text, int64_t n);
// The last option equal to the trimmed answer ignoring ASCII case; -1 when none.
int32_t quizfile_answer_by_text(const std::vector<std::string>& options, std::string_view answer);

// Drops labels such as "a)", "(B)", "3." or "c:" followed by a blank or the
// end, when every option (at least two) carries the next label of one
// sequence, letters tried before digits; otherwise changes nothing.
void quizfile_strip_option_letters(std::vector<std::string>& options);
