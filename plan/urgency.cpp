/*
 * Supplies the numbers and slot operations for planning study time: how urgent a task is on a day,
 * how many minutes that day may take, which parts of free slots lie inside or outside the peak
 * windows, and which automatic blocks to clear. The functions don't call one another; those that
 * need tasks, subjects or blocks read them from the Store.
 */
#include "plan/urgency.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "plan/tasks.h"
#include "plan/timetable/classes.h"

namespace {

int exam_day_of(Store& s, std::string_view subject_id) {
  const json* subject = store_get(s, "subjects", subject_id);
  return subject ? json_get_int(*subject, "exam_day", -1) : -1;
}

bool block_is_planned(const json& block) { return json_get_string(block, "status", "planned") == "planned"; }

}  // namespace

double plan_task_score(Store& s, const json& task, int day, int today) {
  static constexpr double kWeights[] = {40, 25, 12, 4};
  // The priority must be 1 to 4, as it indexes the table directly.
  double score = kWeights[task_priority(task) - 1];
  const int due = task_due_day(s, task);
  // A task overdue as of today gets a flat 60. Otherwise the bonus is 40 on the due day and about
  // 14.7 three days before, and it keeps growing for days after the due day.
  if (due >= 0) score += due < today ? 60.0 : 40.0 * std::exp((day - due) / 3.0);
  const int exam = exam_day_of(s, json_get_string(task, "subject_id"));
  if (exam >= day) score += 15.0 * std::exp((day - exam) / 7.0);
  return score;
}

int plan_day_budget(Store& s, const PlanPrefs& prefs, int day) {
  double ramp = 0;
  if (prefs.ramp_days > 0 && prefs.ramp_pct > 0) {
    // Courses whose exam lies in the ramp, with their ramp; whether they
    // still have work is asked only when there is one.
    std::vector<std::pair<std::string, double>> near;
    store_for_each_live(s, "subjects", [&](const json& subject) {
      const int exam = json_get_int(subject, "exam_day", -1);
      if (exam < day + 1 || exam > day + prefs.ramp_days) return;
      const int n = exam - day;
      // The ramp is 1 on the day before the exam and falls evenly with distance: with ramp_days 5,
      // an exam five days off gives 0.2. The exam day itself is outside the ramp.
      const double r = std::clamp(1.0 - (n - 1) / static_cast<double>(prefs.ramp_days), 0.0, 1.0);
      near.emplace_back(json_get_string(subject, "id"), r);
    });
    if (!near.empty()) {
      std::set<std::string, std::less<>> with_work;
      store_for_each_live(s, "tasks", [&](const json& task) {
        if (!json_get_bool(task, "done", false)) with_work.insert(json_get_string(task, "subject_id"));
      });
      store_for_each_live(s, "topics", [&](const json& topic) { with_work.insert(json_get_string(topic, "subject_id")); });
      for (const auto& [id, r] : near) {
        // The strongest ramp counts; several exams don't add up.
        if (with_work.count(id)) ramp = std::max(ramp, r);
      }
    }
  }
  const int cap = static_cast<int>(std::lround(prefs.daily_max * (1.0 + prefs.ramp_pct * ramp / 100.0)));
  int classes = 0;
  for (const json* cls : timetable_classes_on_day(s, day)) {
    if (json_get_string(*cls, "kind") == "busy") continue;
    classes += std::max(0, json_get_int(*cls, "end", 0) - json_get_int(*cls, "start", 0));
  }
  // Classes use up load_max, while the cap limits study alone. With load_max 480, 300 minutes of
  // classes and a cap of 264, the budget is 180.
  return std::max(0, std::min(prefs.load_max - classes, cap));
}

// Expects the peak windows in order of start. A slot of 480 to 720 with a peak of 540 to 600 gives
// 540 to 600 inside, or 480 to 540 and 600 to 720 outside; parts under 10 minutes are dropped.
std::vector<FreeSlot> plan_split_peak(const std::vector<FreeSlot>& slots, const PlanPrefs& prefs, bool inside) {
  std::vector<FreeSlot> parts;
  auto add = [&](int day, int start, int end) {
    if (end - start >= 10) parts.push_back(FreeSlot{day, start, end});
  };
  for (const FreeSlot& slot : slots) {
    int cut = slot.start;
    for (const auto& [wstart, wend] : prefs.peak) {
      const int from = std::max(slot.start, wstart);
      const int to = std::min(slot.end, wend);
      if (from >= to) continue;
      if (inside) {
        // Windows may overlap; a part never starts inside the one before.
        add(slot.day, std::max(from, cut), to);
      } else if (cut < from) {
        add(slot.day, cut, from);
      }
      cut = std::max(cut, to);
    }
    if (!inside && cut < slot.end) add(slot.day, cut, slot.end);
  }
  return parts;
}

int plan_remove_auto_blocks(Store& s, int day, int minute) {
  std::vector<std::string> ids;
  store_for_each_live(s, "blocks", [&](const json& block) {
    if (!json_get_bool(block, "auto", false) || !block_is_planned(block)) return;
    const int bday = json_get_int(block, "day", 0);
    // Compares start times, so a block that began before the given minute stays even if it runs
    // past it.
    if (bday > day || (bday == day && json_get_int(block, "start", 0) >= minute)) {
      ids.push_back(json_get_string(block, "id"));
    }
  });
  // Removal waits until the walk is over, so the blocks don't change while they are being visited.
  for (const std::string& id : ids) store_remove(s, "blocks", id);
  return static_cast<int>(ids.size());
}
