// The exams page's replies applied to any JSON: the "mine" list and its
// lines, a "results" reply and every row of its card, and a "take" reply
// turned into the run store; nothing may crash, and every question the
// options run is in the store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json_util.h"
#include "core/store.h"
#include "quiz/screens/exams_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json reply = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size), 200);

  const json mine = exams_mine_from_reply(reply);
  if (!mine.is_array()) std::abort();
  if (!exams_mine_empty(mine))
    for (const json& row : mine) (void)exams_mine_line(row);
  (void)exams_created_toast(reply);

  const json results = exams_results_from_reply(reply, "ABC");
  if (!results.is_object() || json_get_string(results, "code") != "ABC") std::abort();
  const ExamResultsView view = exams_results_view(results);
  if (view.stats.size() > 15) std::abort();
  if (view.owner && !view.items.empty()) std::abort();

  const json taken = exams_taken_from_reply(reply);
  (void)exams_start_message(taken);
  Store store;
  const QuizOptions options = exams_taken_to_store(taken, store);
  for (const std::string& id : options.question_ids)
    if (!store_get(store, "questions", id)) std::abort();
  if (options.time_limit < 0) std::abort();
  return 0;
}
