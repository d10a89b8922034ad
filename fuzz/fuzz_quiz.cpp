// One question record with an answer in the same object (typed outside text):
// read, validate, mark under several rules, write and read again (the written
// JSON must not change); the raw bytes also go through the typed-answer
// readers, the part before the first newline as typed, the rest as accepted.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quiz/marking.h"

namespace {

void check_mark(const Question& q, const StoredAnswer& a, const MarkingOptions& m) {
  const AnswerMark mark = answer_mark(q, a, m);
  if (!(mark.fraction >= 0 && mark.fraction <= 1)) std::abort();
  if (mark.correct != (mark.fraction >= 0.999)) std::abort();
  if (!std::isfinite(mark.points) || mark.points < -6 || mark.points > mark.max) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const json j = json_parse_safe(text);
  const Question q = question_from_json(j);
  const StoredAnswer a = answer_from_json(j);
  (void)question_validate(q);
  for (const MarkingOptions& m : {MarkingOptions{}, MarkingOptions{false, 0.25, false}, MarkingOptions{true, 1, true},
                                  marking_from_json(j.is_object() ? j.value("marking", json()) : json())}) {
    check_mark(q, a, m);
  }
  (void)question_answer_text(q);
  for (const std::string& o : q.options) (void)question_has_fixed_option_order(o);

  const json written = question_to_json(q);
  if (json_dump(question_to_json(question_from_json(written)), -1) != json_dump(written, -1)) std::abort();
  const json answer = answer_to_json(a);
  if (answer_to_json(answer_from_json(answer)) != answer) std::abort();

  double value = 0;
  std::string rest;
  if (answer_parse_number(text, &value, &rest) && !std::isfinite(value)) std::abort();
  (void)answer_normalize_text(text);
  const size_t cut = text.find('\n');
  if (cut != std::string_view::npos) {
    (void)answer_text_matches(text.substr(0, cut), text.substr(cut + 1));
  } else {
    (void)answer_text_matches(text, text);
  }
  return 0;
}
