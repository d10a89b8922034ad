/*
 * Removes records whose parent record was deleted, working through tables of parent links. The
 * sweep first handles the links that don't depend on subtasks, then repeats over tasks until no
 * deleted parent is left or the run limit is reached, and last handles what hangs on subjects,
 * topics and tasks. Removal leaves a tombstone, which is what lets the next link see that record
 * as a deleted parent.
 */
#include "core/records.h"

namespace {

// The child's key field holds the parent's id. With "id" as the key, as for qstate, child and
// parent share one id.
struct ParentLink {
  std::string_view child;
  std::string_view key;
  std::string_view parent;
  // Only children still "planned" go: past study time stays.
  bool planned_only = false;
};

// In this order, so that deletions cascade within one sweep.
constexpr ParentLink kBeforeSubtasks[] = {
    {"cards", "deck_id", "decks"},       {"cards", "note_id", "cardnotes"}, {"questions", "bank_id", "banks"},
    {"attempts", "bank_id", "banks"},    {"cases", "bank_id", "banks"},     {"qstate", "id", "questions"},
    {"tasks", "project_id", "projects"},
};
// Blocks must wait for the subtask runs, which may delete the tasks they point to, and topiclog
// must follow topics.
constexpr ParentLink kAfterSubtasks[] = {
    {"classes", "subject_id", "subjects"},
    {"topics", "subject_id", "subjects"},
    {"topiclog", "topic_id", "topics"},
    {"blocks", "task_id", "tasks", true},
};
// Each run removes one more level of subtasks.
constexpr int kMaxSubtaskRuns = 12;

int remove_orphans(Store& s, const ParentLink& l) {
  std::vector<std::string> orphans;
  auto c = s.collections.find(l.child);
  if (c == s.collections.end()) return 0;
  // Decide on the whole list before deleting anything.
  for (const auto& [id, child] : c->second) {
    if (!child.is_object() || json_get_bool(child, "deleted", false)) continue;
    if (l.planned_only && json_get_string(child, "status", "planned") != "planned") continue;
    // Only a parent with a tombstone counts; a child whose parent was never in the store stays.
    if (store_was_deleted(s, l.parent, json_get_string(child, l.key))) orphans.push_back(id);
  }
  for (const std::string& id : orphans) store_remove(s, l.child, id);
  return static_cast<int>(orphans.size());
}

}  // namespace

int records_remove_orphans(Store& s, std::string_view child_collection, std::string_view key,
                           std::string_view parent_collection) {
  return remove_orphans(s, {child_collection, key, parent_collection});
}

int records_sweep_orphans(Store& s) {
  int total = 0;
  for (const ParentLink& l : kBeforeSubtasks) total += remove_orphans(s, l);
  // With A deleted, B under A and C under B, run 1 removes B, run 2 removes C and run 3 finds
  // nothing and stops.
  for (int run = 0; run < kMaxSubtaskRuns; ++run) {
    const int n = records_remove_orphans(s, "tasks", "parent_id", "tasks");
    total += n;
    if (n == 0) break;
  }
  for (const ParentLink& l : kAfterSubtasks) total += remove_orphans(s, l);
  return total;
}
