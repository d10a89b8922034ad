/*
 * Sorts the unsettled blocks into missed, shortened and overrun, marks them settled and plans
 * again from the given moment. Collecting only reads the store; the settled flag written
 * afterwards keeps the same block from setting off a second replan. The counts travel in the
 * result to the summary, which turns them into one sentence.
 */
#include "plan/replan.h"

#include <string>

#include "plan/blocks.h"
#include "plan/day_text.h"

namespace {

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

}  // namespace

MissReport plan_collect_misses(Store& s, int day, int minute) {
  MissReport report;
  store_for_each_live(s, "blocks", [&](const json& block) {
    if (json_get_bool(block, "settled", false)) return;
    const int length = json_get_int(block, "end", 0) - json_get_int(block, "start", 0);
    if (plan_block_is_over(block, day, minute)) {
      // A flashcard block left undone never asks for a replan.
      if (json_get_string(block, "kind") == "cards") return;
      report.missed += 1;
    } else if (json_get_string(block, "status", "planned") == "done") {
      // Without minutes_done a finished block counts as having run its full length, so it lands in
      // neither group.
      const int done = json_get_int(block, "minutes_done", length);
      // A 60-minute block is shortened below 55 minutes and overrun above 70; from 55 to 70 it is
      // on plan and isn't reported.
      if (done < length - 5) {
        report.shortened += 1;
      } else if (done > length + 10) {
        report.overrun += 1;
      } else {
        return;
      }
    } else {
      return;
    }
    report.block_ids.push_back(json_get_string(block, "id"));
  });
  return report;
}

ReplanResult plan_replan_after_misses(Store& s, int day, int minute, const PlanPrefs& prefs) {
  const MissReport report = plan_collect_misses(s, day, minute);
  ReplanResult result;
  result.missed = report.missed;
  result.shortened = report.shortened;
  result.overrun = report.overrun;
  result.block_ids = report.block_ids;
  // With rescheduling off the counts still go back, but the blocks stay unsettled, so the next
  // call finds them again.
  if (!prefs.auto_reschedule || report.block_ids.empty()) return result;
  for (const std::string& id : report.block_ids) {
    json* block = store_get(s, "blocks", id);
    if (!block) continue;
    (*block)["settled"] = true;
    store_touch(s, "blocks", id);
  }
  result.plan = plan_run(s, day, minute, prefs);
  result.ran = true;
  return result;
}

std::string plan_replan_summary(const ReplanResult& result) {
  if (!result.ran) return {};
  // A replan runs only with a collected block, and each of those raised one count, so this list
  // gets at least one entry.
  std::vector<std::string> causes;
  if (result.missed > 0) causes.push_back(counted(result.missed, " missed block", " missed blocks"));
  if (result.shortened > 0) causes.push_back(counted(result.shortened, " shortened session", " shortened sessions"));
  if (result.overrun > 0) {
    causes.push_back(counted(result.overrun, " session that ran over", " sessions that ran over"));
  }
  std::string text = "After ";
  for (size_t i = 0; i < causes.size(); ++i) {
    // Three causes read "a, b and c", two read "a and b".
    if (i > 0) text += i + 1 == causes.size() ? " and " : ", ";
    text += causes[i];
  }
  text += ", planned the rest again: " + counted(result.plan.blocks_placed, " block", " blocks") + " (" +
          plan_format_minutes(result.plan.minutes_placed) + ")";
  if (!result.plan.unplaced.empty()) {
    text += "; " + std::to_string(result.plan.unplaced.size()) + " won't fit before their deadline";
  }
  return text + ".";
}
