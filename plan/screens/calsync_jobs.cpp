// Starting a sync run of other calendars on a worker, and applying what it
// hands back to the live Store, a slice per frame, with its notices. Main
// thread.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plan/detached.h"
#include "plan/screens/calendar_screen.h"
#include "ui/translate.h"

namespace {

const char* const kAppliedCollections[] = {"events", "calendars", "blocks"};
// The time a frame gives to writing a finished run's records.
constexpr std::chrono::milliseconds kSlice(5);
const char* const kRunFailed = "The calendar sync stopped on an unexpected error; nothing was changed.";

// Keys the field merge leaves to the live record. Without this, a run that differed only in
// updated_at would count as a change and touch the record.
bool not_merged(const std::string& key) {
  return key == "id" || key == "_ft" || key == "deleted" || key == "updated_at" || key == "created_at";
}

// One record of the run: the run's fields written over the live record's,
// but those it left as they were.
void apply_record(Store& live, const char* collection, const std::string& id, const json* b, const json& a) {
  // A deletion made by the run wins over live edits to that record. The lookup comes first because
  // the record may already have been removed while the run worked.
  if (json_get_bool(a, "deleted", false)) {
    if (store_get(live, collection, id)) store_remove(live, collection, id);
    return;
  }
  // A merge by field. If the run started from title "Lab" and ended with "Lab 2", only the title
  // is written, so a location edited here meanwhile survives. Where both sides changed the same
  // field, the run's value wins. A key absent from the run's record is not erased from the live
  // one.
  if (json* r = store_get(live, collection, id)) {
    bool set = false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (not_merged(it.key())) continue;
      // Without a before record there is nothing to compare with, so the run's fields count as its
      // own changes.
      if (b && b->is_object()) {
        auto old = b->find(it.key());
        if (old != b->end() && *old == it.value()) continue;
      }
      // A value the live record already holds doesn't set the flag, so a record that needs nothing
      // new is not touched.
      auto cur = r->find(it.key());
      if (cur != r->end() && *cur == it.value()) continue;
      (*r)[it.key()] = it.value();
      set = true;
    }
    if (set) store_touch(live, collection, id);
    return;
  }
  // Deleted here during the run: putting the run's copy back would undo that.
  if (store_was_deleted(live, collection, id)) return;
  json copy = a;
  store_put(live, collection, copy);
}

}  // namespace

void calsync_start(CalendarScreenState& st, App& app, const std::vector<std::string>& calendar_ids, bool silent) {
  // A run being applied also counts as running, so neither its task nor its half-written records
  // are replaced by a second start.
  if (calsync_running(st) || calendar_ids.empty()) return;
  st.sync.silent = silent;
  // Without a thread nothing runs here: every calendar is reported failed.
  CalSyncBatch none;
  for (const std::string& id : calendar_ids) {
    CalSyncResult failed;
    failed.error = kRunFailed;
    none.results.push_back({id, std::move(failed)});
  }
  // The handoff is built on the calling thread, while the closure is made; only calsync_request
  // and calsync_job run in the worker.
  st.sync.task = plan_start_detached<CalSyncBatch>(
      [h = calsync_handoff(app.store, app.settings.calendar_secrets, calendar_ids, app.today)] {
        return calsync_job(calsync_request(h));
      },
      std::move(none));
}

// Works in two phases held in st.sync.applying. The first call takes the batch and lists the
// records to write; that call and later ones write them until the slice is used up, and the call
// that finds none left shows the notices. Call it when the task is ready or applying is set, since
// get() waits for the worker.
void calsync_apply_results(CalendarScreenState& st, App& app) {
  if (!st.sync.applying) {
    auto applying = std::make_unique<CalSyncApplying>();
    // get() rethrows what the worker threw. No record has been written yet, and clearing the task
    // lets a new run start.
    try {
      applying->batch = st.sync.task.get();
    } catch (...) {
      st.sync.task = {};
      app_show_toast(app.toasts, kRunFailed, true, app.app_time);
      return;
    }
    st.sync.task = {};
    for (const char* collection : kAppliedCollections) {
      const std::map<std::string, const json*> before = calsync_index_collection(applying->batch.before, collection);
      for (const auto& [id, a] : calsync_index_collection(applying->batch.after, collection)) {
        if (id.empty() || !a->is_object()) continue;
        auto it = before.find(id);
        const json* b = it == before.end() ? nullptr : it->second;
        // Records the run left alone are not listed, so live edits to them are never compared or
        // overwritten.
        if (b && *b == *a) continue;
        // The pointers lead into applying's batch, so batch and list have to live and go together.
        applying->records.push_back({collection, id, b, a});
      }
    }
    st.sync.applying = std::move(applying);
  }

  // A run that changed many records is written over a few frames.
  CalSyncApplying& w = *st.sync.applying;
  const auto start = std::chrono::steady_clock::now();
  while (w.next < w.records.size()) {
    // next moves on before the write, so a call that resumes starts with the following record.
    const CalSyncApplying::Record& r = w.records[w.next++];
    apply_record(app.store, r.collection, r.id, r.before, *r.after);
    // Checked after a write, so a call with records left writes at least one. If the last record
    // overruns the slice, the notices wait for the next call.
    if (std::chrono::steady_clock::now() - start > kSlice) return;
  }

  std::string lines;
  for (const CalSyncEntry& entry : w.batch.results) {
    // Looked up after the records are written, so a calendar that is gone by now gets the general
    // name.
    const json* calendar = store_get(app.store, "calendars", entry.calendar_id);
    const std::string name = calendar ? json_get_string(*calendar, "name") : tr_string("A calendar");
    // Errors show even for a silent run, one toast per calendar; the other results share a single
    // toast.
    if (!entry.result.error.empty()) {
      app_show_toast(app.toasts, calsync_notice_line(name, entry.result), true, app.app_time);
    } else if (!st.sync.silent) {
      if (!lines.empty()) lines += '\n';
      lines += calsync_notice_line(name, entry.result);
    }
  }
  if (!lines.empty()) app_show_toast(app.toasts, lines, false, app.app_time);
  // Ends the run for calsync_running. The reference w is dead from here on.
  st.sync.applying.reset();
}

// With a translation active the line is put together from separately translated pieces. In
// English, 2 added, 1 changed and 3 sent for "Uni" would read "Uni: Its events: 2 new events, 1
// changed event; Vardel Dedur's sent: 3."
std::string calsync_notice_line(const std::string& name, const CalSyncResult& r) {
  if (!tr_is_active()) return name + ": " + calsync_summary(r);
  if (!r.error.empty()) return name + ": " + tr_string(r.error);
  const auto piece = [](const char* format, int n) {
    std::string english = format;
    // The number goes in before the text is translated. The format must hold "%d": without it find
    // gives npos and replace throws.
    english.replace(english.find("%d"), 2, std::to_string(n));
    return tr_string(english);
  };
  std::vector<std::string> counts;
  if (r.added > 0) counts.push_back(tr_count(r.added, "%d new event", "%d new events"));
  if (r.changed > 0) counts.push_back(tr_count(r.changed, "%d changed event", "%d changed events"));
  if (r.removed > 0) counts.push_back(tr_count(r.removed, "%d removed event", "%d removed events"));
  if (counts.empty()) counts.push_back(tr_string("no changes"));
  const std::string comma = tr_in_context("separator", ", ");
  const std::string semicolon = tr_in_context("separator", "; ");
  std::string line = name + ": " + tr_string("Its events:") + " ";
  for (size_t i = 0; i < counts.size(); ++i) line += (i ? comma : "") + counts[i];
  // Removals alone also open this part, which then reads "sent: 0, 2 taken off".
  if (r.sent > 0 || r.taken_off > 0) {
    line += semicolon + piece("Vardel Dedur's sent: %d", r.sent);
    if (r.taken_off > 0) line += comma + piece("%d taken off", r.taken_off);
  }
  if (r.edits_sent > 0) line += semicolon + piece("your edits sent: %d", r.edits_sent);
  if (r.blocks_moved > 0) line += semicolon + piece("study blocks moved there: %d", r.blocks_moved);
  return line + ".";
}

// The task covers the time on the worker and applying the frames after it, so a run counts until
// its notices are out.
bool calsync_running(const CalendarScreenState& st) { return st.sync.task.valid() || st.sync.applying; }
