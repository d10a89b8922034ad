// Simple card and question lines: the input read as cards and as questions.
// Every card has a trimmed, non-empty front and back; every question a stem,
// at least two non-empty options and an answer inside them; the message is
// the "No ... found" sentence exactly when nothing was read; valid UTF-8 in
// gives valid UTF-8 out. The input cut at 0x1F is also a list of options for
// the label stripper (same count, each option kept or a part of itself) and
// its first byte an option count for the answer letters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "exchange/simple_lines.h"
#include "fuzz_util.h"

namespace {

bool trimmed_non_empty(const std::string& s) { return !s.empty() && text_trim(s) == s; }

void check_text(const std::string& s, bool valid) {
  if (valid && !utf8_is_valid(s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = utf8_is_valid(text);

  std::string message = "left over";
  const std::vector<CardPair> cards = cardimport_csv_simple(text, &message);
  for (const CardPair& card : cards) {
    if (!trimmed_non_empty(card.first) || !trimmed_non_empty(card.second)) std::abort();
    check_text(card.first, valid);
    check_text(card.second, valid);
  }
  if (cards.empty() != (message == "No cards found. Each line needs: front,back")) std::abort();
  if (!cards.empty() && !message.empty() && message.find(" line(s) skipped (need at least front and back).") ==
                                                std::string::npos) {
    std::abort();
  }
  if (cardimport_csv_simple(text, nullptr) != cards) std::abort();

  message = "left over";
  const std::vector<QuestionDraft> questions = quizfile_import_csv_simple(text, &message);
  for (const QuestionDraft& q : questions) {
    if (!trimmed_non_empty(q.stem) || q.options.size() < 2) std::abort();
    if (q.answer < 0 || static_cast<size_t>(q.answer) >= q.options.size()) std::abort();
    check_text(q.stem, valid);
    check_text(q.explanation, valid);
    if (text_trim(q.explanation) != q.explanation) std::abort();
    for (const std::string& option : q.options) {
      if (!trimmed_non_empty(option)) std::abort();
      check_text(option, valid);
    }
  }
  if (questions.empty() !=
      (message == "No questions found. Each line needs: question,A,B,...,answer letter[,explanation]")) {
    std::abort();
  }
  if (!questions.empty() && !message.empty() &&
      message.find(" line(s) skipped (couldn't find an answer letter).") == std::string::npos) {
    std::abort();
  }

  std::vector<std::string> options;
  for (const std::string_view part : fuzz_split(data, size, '\x1f', 64)) options.emplace_back(part);
  std::vector<std::string> stripped = options;
  quizfile_strip_option_letters(stripped);
  if (stripped.size() != options.size()) std::abort();
  if (stripped != options) {
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i].find(stripped[i]) == std::string::npos || stripped[i].size() >= options[i].size()) std::abort();
      check_text(stripped[i], utf8_is_valid(options[i]));
    }
  }

  const int64_t n = size > 0 ? static_cast<int64_t>(static_cast<uint8_t>(text[0])) - 8 : 0;
  const int32_t index = quizfile_answer_letter(text.substr(size > 0 ? 1 : 0), n);
  if (index < -1 || index >= 26 || (index >= 0 && index >= n)) std::abort();
  return 0;
}
