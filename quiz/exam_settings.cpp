/*
 * Turns the settings held in a bank's JSON record into an ExamSettings and back, and boils a
 * question's stored state down to one status word. Reading defaults and clamps what it finds,
 * while writing stores the struct as given, so ranges are enforced on the way in to the program.
 * The marking part is left to marking_from_json and marking_to_json.
 */
#include "quiz/exam_settings.h"

#include <algorithm>
#include <cmath>

#include "core/json_util.h"

ExamSettings exam_settings_read(const json& bank) {
  ExamSettings out;
  // An empty object stands in for missing options, so the lookups below need no branch of their
  // own.
  static const json kEmpty = json::object();
  const json* options = &kEmpty;
  if (bank.is_object()) {
    auto it = bank.find("options");
    if (it != bank.end() && it->is_object()) options = &*it;
  }
  out.pass_mark = std::clamp(json_get_int(*options, "pass_mark", 50), 1, 100);
  out.exam_minutes = std::clamp(json_get_int(*options, "exam_minutes", 0), 0, 1440);
  out.exam_questions = std::clamp(json_get_int(*options, "exam_questions", 0), 0, 10000);

  auto blueprint = options->find("blueprint");
  if (blueprint != options->end() && blueprint->is_object()) {
    for (const auto& [tag, share] : blueprint->items()) {
      if (!share.is_number()) continue;
      double v = share.get<double>();
      // std::clamp would hand a NaN straight back, and converting that to an integer is undefined.
      if (std::isnan(v)) continue;
      // Truncating and clamping happen while the value is still a double, so a huge number can't
      // overflow the cast: 33.9 gives 33, 250 gives 100.
      out.blueprint[tag] = static_cast<int32_t>(std::clamp(std::trunc(v), 0.0, 100.0));
    }
  }
  auto marking = options->find("marking");
  if (marking != options->end() && marking->is_object()) out.marking = marking_from_json(*marking);
  out.subject_id = json_get_string(bank, "subject_id");
  return out;
}

void exam_settings_write(Store& s, std::string_view bank_id, const ExamSettings& settings) {
  json* bank = store_get(s, "banks", bank_id);
  if (!bank) return;
  json blueprint = json::object();
  for (const auto& [tag, share] : settings.blueprint) blueprint[tag] = share;
  (*bank)["options"] = {
      {"pass_mark", settings.pass_mark},
      {"exam_minutes", settings.exam_minutes},
      {"exam_questions", settings.exam_questions},
      {"blueprint", std::move(blueprint)},
      {"marking", marking_to_json(settings.marking)},
  };
  (*bank)["subject_id"] = settings.subject_id;
  store_touch(s, "banks", bank_id);
}

std::string question_status(Store& s, std::string_view question_id) {
  const json* q = store_get(s, "questions", question_id);
  // A flag outranks the answer history.
  if (q && json_get_bool(*q, "flagged", false)) return "flagged";
  const json* state = store_get(s, "qstate", question_id);
  if (state && json_get_int64(*state, "seen", 0) != 0) {
    return json_get_bool(*state, "last_ok", false) ? "right" : "wrong";
  }
  return "new";
}
