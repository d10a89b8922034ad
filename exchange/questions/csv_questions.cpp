// CSV and TSV question files: one question per row under a header naming
// the columns; a file without that header is read as simple question lines.
#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "cards/tags.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "exchange/simple_lines.h"

namespace {

// The columns read, "stem" standing in for an empty "question"; the export
// writes all but "stem", in this order.
enum Column { kType, kQuestion, kOptions, kAnswer, kExplanation, kTags, kDifficulty, kCase, kTheme, kStems, kStem };
const char* const kColumns[] = {"type",       "question", "options", "answer", "explanation", "tags",
                                "difficulty", "case",     "theme",   "stems",  "stem"};
constexpr size_t kWritten = kStem;

// A row's cells by column, looked up in the header once per file.
struct Cells {
  size_t at[std::size(kColumns)];
  const CsvRow* row = nullptr;

  explicit Cells(const CsvHeader& header) {
    for (size_t c = 0; c < std::size(kColumns); ++c) {
      const auto it = header.find(kColumns[c]);
      at[c] = it == header.end() ? std::string::npos : it->second;
    }
  }
  std::string_view operator[](Column c) const {
    return at[c] < row->size() ? text_trim_view((*row)[at[c]]) : std::string_view();
  }
};

std::string known_kind(std::string_view cell) {
  std::string kind = text_lower(cell);
  const auto& ids = question_kind_ids();
  return std::find(ids.begin(), ids.end(), kind) != ids.end() ? kind : "mcq";
}

int32_t difficulty_of(std::string_view cell) {
  const std::string d = text_lower(cell);
  if (d == "easy" || d == "1") return 1;
  if (d == "medium" || d == "2") return 2;
  if (d == "hard" || d == "3") return 3;
  return 0;
}

// The options, answer, theme and stems cells, each read as the kind reads it.
void read_kind_cells(Question& q, std::string_view options, std::string_view answer, std::string_view theme,
                     std::string_view stems) {
  const std::string& k = q.type;
  if (k == "mcq" || k == "multi" || k == "emq") q.options = quizfile_split_list(options, "|");
  if (k == "mcq") {
    q.answer = quizfile_option_index(answer);
  } else if (k == "tf" || k == "tfr") {
    q.answer = !answer.empty() && (answer[0] == 'f' || answer[0] == 'F') ? 1 : 0;
    if (const size_t colon = answer.find(':'); colon != std::string::npos) {
      q.model = text_trim(answer.substr(colon + 1));
    }
    q.options = {"True", "False"};
  } else if (k == "fill") {
    for (const std::string& blank : quizfile_split_list(answer, ";")) {
      q.blanks.push_back(quizfile_split_list(blank, "|"));
    }
  } else if (k == "multi") {
    // An unreadable part stays as -1, so validation names the row.
    for (const std::string& part : quizfile_split_list(answer, ",")) q.answers.push_back(quizfile_option_index(part));
  } else if (k == "short") {
    q.model = std::string(answer);
    q.keywords = quizfile_split_list(options, ";");
  } else if (k == "match") {
    for (const std::string& part : quizfile_split_list(options, "|")) {
      const size_t arrow = part.find("->");
      if (arrow == std::string::npos) continue;
      q.pairs.emplace_back(text_trim(std::string_view(part).substr(0, arrow)),
                           text_trim(std::string_view(part).substr(arrow + 2)));
    }
  } else if (k == "order") {
    q.items = quizfile_split_list(options, "|");
  } else if (k == "emq") {
    q.theme = std::string(theme);
    for (const std::string& part : quizfile_split_list(stems, "|")) {
      const size_t arrow = part.rfind("=>");
      if (arrow == std::string::npos) continue;
      q.stems.push_back({text_trim(std::string_view(part).substr(0, arrow)),
                         quizfile_option_index(std::string_view(part).substr(arrow + 2))});
    }
  } else if (k == "numeric") {
    if (!quizfile_parse_numeric_answer(answer, q)) q.value = std::numeric_limits<double>::quiet_NaN();
  }
}

// A file without the named columns: its simple lines as mcq questions. One
// that the question record can't use (more options than it allows) is left
// out with a message, as a row would be.
std::vector<Question> import_simple_lines(const std::string& text, std::vector<std::string>* messages) {
  std::string message;
  std::vector<Question> out;
  for (QuestionDraft& d : quizfile_import_csv_simple(text, &message)) {
    Question q;
    q.stem = std::move(d.stem);
    q.options = std::move(d.options);
    q.answer = d.answer;
    q.explanation = std::move(d.explanation);
    if (std::string problem = question_validate(q); !problem.empty()) {
      if (messages) messages->push_back(problem + ": " + text_one_line(q.stem, 50));
      continue;
    }
    out.push_back(std::move(q));
  }
  if (messages && !message.empty()) messages->push_back(std::move(message));
  return out;
}

}  // namespace

std::string quizfile_csv_cell(const CsvHeader& header, const CsvRow& row, std::string_view column) {
  const auto it = header.find(std::string(column));
  if (it == header.end() || it->second >= row.size()) return "";
  return text_trim(row[it->second]);
}

std::vector<Question> quizfile_import_csv(std::string_view bytes, std::vector<std::string>* messages) {
  const std::string text = text_decode_file_bytes(bytes);
  const std::vector<CsvRow> rows = csv_split_rows(text, 0);
  if (rows.empty()) return {};

  CsvHeader header;
  for (size_t i = 0; i < rows[0].size(); ++i) header[text_lower(text_trim(rows[0][i]))] = i;
  if (!header.count("type") || (!header.count("question") && !header.count("stem"))) {
    return import_simple_lines(text, messages);
  }

  std::vector<Question> out;
  Cells cell(header);
  for (size_t r = 1; r < rows.size(); ++r) {
    cell.row = &rows[r];
    Question q;
    q.type = known_kind(cell[kType]);
    q.stem = std::string(cell[kQuestion].empty() ? cell[kStem] : cell[kQuestion]);
    q.explanation = std::string(cell[kExplanation]);
    q.tags = tag_parse_list(cell[kTags]);
    q.difficulty = difficulty_of(cell[kDifficulty]);
    q.case_id = std::string(cell[kCase]);
    read_kind_cells(q, cell[kOptions], cell[kAnswer], cell[kTheme], cell[kStems]);

    if (std::string problem = question_validate(q); !problem.empty()) {
      // The header is row 1; the splitter has already dropped blank rows.
      if (messages) messages->push_back("Row " + std::to_string(r + 1) + ": " + problem);
      continue;
    }
    out.push_back(std::move(q));
  }
  return out;
}

std::string quizfile_export_csv(Store& s, const std::vector<std::string>& question_ids) {
  std::vector<CsvRow> rows;
  rows.emplace_back(std::begin(kColumns), std::begin(kColumns) + kWritten);
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    std::string options;
    std::string stems;
    std::string answer = quizfile_answer_cells(q, &options, &stems);
    std::string tags;
    for (const std::string& tag : q.tags) {
      if (!tags.empty()) tags += ' ';
      tags += tag;
    }
    rows.push_back({q.type, q.stem, std::move(options), std::move(answer), q.explanation, std::move(tags),
                    q.difficulty ? std::to_string(q.difficulty) : std::string(), quizfile_case_text(s, q), q.theme,
                    std::move(stems)});
  }
  return csv_join_rows(rows);
}
