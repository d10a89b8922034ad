// The readers and writers of the common question-file forms: CSV/TSV, Aiken,
// GIFT, Markdown and IMS QTI 1.2, and the small text helpers they share.
//
// A reader takes the file's bytes as read (it decodes or unpacks them itself)
// and a message list (may be null) that gets one text per item it rejects; it
// returns usable questions without id or bank, a case study's text standing
// in `case_id`, and writes nothing into the Store. A writer takes the Store
// and question ids (live ones written in their order) and returns the file;
// those that can't hold every kind count what they left out.
// Readers are pure functions (any thread); writers read the Store (main
// thread). Numbers are read and written without the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store.h"
#include "exchange/csv.h"
#include "quiz/question.h"

// ---- shared helpers (question_text.cpp)

// The parts of the text between separators, trimmed, empty ones left out.
std::vector<std::string> quizfile_split_list(std::string_view text, std::string_view separator);
// A single letter a..z (either case) gives 0..25; otherwise a whole number
// (optional sign, leading digits) minus one; -1 when there is none.
int32_t quizfile_option_index(std::string_view text);
// "9.81 +- 0.1 m/s2", "9.81 m/s2 +- 0.1", "100 +- 5% kg": value, tolerance or
// percentage, unit. False (q untouched) when no number leads.
bool quizfile_parse_numeric_answer(std::string_view text, Question& q);
// The answer of q as the CSV, Markdown and other exports write it, with the
// options and stems cells (empty unless the kind writes them).
std::string quizfile_answer_cells(const Question& q, std::string* options_text, std::string* stems_text);
// The text of q's live case study; empty without one.
std::string quizfile_case_text(Store& s, const Question& q);
// Lines at "\n", one "\r" before it dropped; a last line without "\n" is kept
// (with any "\r") when not empty.
std::vector<std::string> quizfile_split_lines(std::string_view text);
// A stored number in the shortest form that reads back to the same double.
std::string quizfile_number_text(double value);
// A derived number (a margin, a bound) with 15 significant digits.
std::string quizfile_number_text15(double value);

// ---- CSV and TSV (csv_questions.cpp)

using CsvHeader = std::unordered_map<std::string, size_t>;
// The trimmed cell of the named column; empty when missing or short.
std::string quizfile_csv_cell(const CsvHeader& header, const CsvRow& row, std::string_view column);
std::vector<Question> quizfile_import_csv(std::string_view bytes, std::vector<std::string>* messages);
std::string quizfile_export_csv(Store& s, const std::vector<std::string>& question_ids);

// ---- Aiken (aiken.cpp)

std::vector<Question> aiken_import(std::string_view bytes, std::vector<std::string>* messages);
std::string aiken_export(Store& s, const std::vector<std::string>& question_ids, int32_t* left_out);

// ---- GIFT (gift.cpp)

std::vector<Question> gift_import(std::string_view bytes, std::vector<std::string>* messages);
std::string gift_export(Store& s, const std::vector<std::string>& question_ids, int32_t* left_out);
std::string gift_escape(std::string_view text);
// Unescaped and trimmed.
std::string gift_unescape(std::string_view text);
// The first position at or after start holding c that no backslash escapes.
std::optional<size_t> gift_find_unescaped(std::string_view text, char c, size_t start);
// The text before the first unescaped "#", unescaped; `feedback` gets the
// rest, unescaped, when there is such a "#".
std::string gift_split_feedback(std::string_view text, std::string& feedback);
// Trimmed, a leading "[html]", "[moodle]", "[markdown]" or "[plain]" dropped,
// HTML made plain text.
std::string gift_clean_text(std::string_view text);

// ---- Markdown (markdown_questions.cpp)

std::vector<Question> quizfile_import_markdown(std::string_view bytes, std::vector<std::string>* messages);
std::string quizfile_export_markdown(Store& s, const std::vector<std::string>& question_ids);
// The line after its first n bytes, trimmed.
std::string markdown_line_value(std::string_view line, size_t n);

// ---- IMS QTI 1.2 (qti_import.cpp, qti_export.cpp; the XML reader in qti_xml.h)

// A zip package (its quiz files) or one XML document.
std::vector<Question> qti_import(std::string_view bytes, std::vector<std::string>* messages);
// A content package: "imsmanifest.xml" and one assessment file. Empty only
// when the zip can't be built.
std::string qti_export(Store& s, const std::vector<std::string>& question_ids, std::string_view title,
                       int32_t* left_out);
