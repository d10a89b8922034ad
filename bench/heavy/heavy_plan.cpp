/*
 * Fills a store with linked planning records, working from the records others point to down to
 * those that point at them: courses, projects, tasks, then blocks and sessions, with events,
 * classes and topics last. Each stage keeps the new ids in a list, and later stages draw from it,
 * so the stages can't be reordered freely. One random engine with a fixed seed serves them all; an
 * added or removed draw changes everything generated after it.
 */
#include "bench/heavy/heavy_plan.h"

#include <random>
#include <string>
#include <vector>

#include "cards/sched/topics.h"
#include "core/records.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/tasks.h"
#include "plan/timetable/classes.h"

namespace {

const char* const kWords[] = {"Anatomy", "Cell", "Renal", "Cardiac", "Neuro", "Lab", "Essay", "Review",
                              "Draft", "Poster", "Reading", "Problem set", "Chapter", "Lecture notes"};

std::string name(std::mt19937_64& rng, const char* what, int i) {
  return std::string(kWords[rng() % std::size(kWords)]) + " " + what + " " + std::to_string(i);
}

}  // namespace

void heavy_plan_build(Store& s, const HeavyPlan& spec, int today) {
  std::mt19937_64 rng(20261219);
  // Gives 0 to n - 1; an n of 0 or less counts as 1, which avoids a modulo by zero and still uses
  // up one draw.
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n > 0 ? n : 1)); };

  std::vector<std::string> courses;
  for (int i = 0; i < spec.courses; ++i) {
    // Every third course has an exam between today - 10 and today + 49; the others pass -1.
    json& c = records_add_subject(s, name(rng, "course", i), i % 3 == 0 ? today + pick(60) - 10 : -1);
    courses.push_back(json_get_string(c, "id"));
  }
  std::vector<std::string> projects;
  for (int i = 0; i < spec.projects; ++i) {
    const std::string course = courses.empty() ? "" : courses[pick(static_cast<int>(courses.size()))];
    json& p = task_create_project(s, name(rng, "project", i), course, i % 2 ? today + pick(40) - 5 : -1);
    projects.push_back(json_get_string(p, "id"));
  }

  // Two top-level tasks for each subtask; a subtask hangs under a recent
  // task, so trees grow a few levels deep.
  std::vector<std::string> tasks;
  for (int i = 0; i < spec.tasks; ++i) {
    TaskDraft d;
    d.title = name(rng, "task", i);
    if (i % 3 == 2 && !tasks.empty()) {
      // The parent is one of the newest 20 tasks: with 50 made, index 30 to 49.
      d.parent_id = tasks[tasks.size() - 1 - pick(std::min<int>(20, static_cast<int>(tasks.size())))];
      // A parent already at depth 4 or more is swapped once for a task from the whole list. If
      // that one is too deep as well, the task stays without parent, project or course, as the
      // branches below are skipped.
      if (task_depth(s, d.parent_id) >= 4) d.parent_id = tasks[pick(static_cast<int>(tasks.size()))];
      if (task_depth(s, d.parent_id) >= 4) d.parent_id.clear();
    } else if (!projects.empty() && pick(2) == 0) {
      // Of the tasks that aren't subtasks, about half get a project, two fifths a course directly
      // and a tenth neither.
      d.project_id = projects[pick(static_cast<int>(projects.size()))];
    } else if (!courses.empty() && pick(5) != 0) {
      d.subject_id = courses[pick(static_cast<int>(courses.size()))];
    }
    d.due_day = pick(4) == 0 ? -1 : today + pick(45) - 10;
    d.due_minute = pick(3) == 0 ? 17 * 60 : -1;
    // A quarter have no estimate; the rest get 15 to 240 minutes in quarter hours.
    d.minutes = pick(4) == 0 ? 0 : 15 * (1 + pick(16));
    d.priority = 1 + pick(4);
    if (pick(3) == 0) d.tags = {pick(2) ? "writing" : "reading"};
    json& t = task_create(s, d);
    tasks.push_back(json_get_string(t, "id"));
    if (pick(5) == 0) records_set_task_done(s, tasks.back(), true, today - pick(60));
  }

  std::vector<std::string> blocks;
  for (int i = 0; i < spec.blocks; ++i) {
    const int day = today - 90 + pick(120);
    // Starts fall on half hours from 8:00 to 19:30 and blocks last 30 to 75 minutes, so the latest
    // ends at 20:45.
    const int start = 8 * 60 + pick(24) * 30;
    const std::string task = tasks.empty() ? "" : tasks[pick(static_cast<int>(tasks.size()))];
    const json* t = store_get(s, "tasks", task);
    // Taken from the task, so block and task agree on the course; empty when there is no task.
    const std::string course = t ? json_get_string(*t, "subject_id") : "";
    json& b = plan_block_create(s, day, start, start + 30 + pick(4) * 15, task, course, pick(3) != 0,
                                pick(8) == 0 ? "review" : "study", {});
    const std::string id = json_get_string(b, "id");
    blocks.push_back(id);
    // Two thirds of the past blocks get an outcome, a quarter of those "skipped"; today's and
    // later ones keep the status they were created with.
    if (day < today && pick(3) != 0) plan_block_set_status(s, id, pick(4) == 0 ? "skipped" : "done", -1);
  }

  for (int i = 0; i < spec.sessions; ++i) {
    FocusSessionLog log;
    log.task_id = tasks.empty() ? "" : tasks[pick(static_cast<int>(tasks.size()))];
    const json* t = store_get(s, "tasks", log.task_id);
    log.subject_id = t ? json_get_string(*t, "subject_id") : "";
    log.minutes = 15 + pick(10) * 5;
    log.planned = log.minutes;
    log.mode = pick(3) == 0 ? "planned" : "pomodoro";
    log.completed = pick(4) != 0;
    if (pick(3) == 0) log.tags = {pick(2) ? "writing" : "exam"};
    records_save_focus_session(s, log, today - pick(90));
  }

  for (int i = 0; i < spec.events; ++i) {
    CalendarEvent ev;
    ev.title = name(rng, "event", i);
    ev.kind = event_kinds()[pick(static_cast<int>(event_kinds().size()))];
    ev.day = today - 60 + pick(120);
    if (pick(6) != 0) {
      ev.start = 8 * 60 + pick(24) * 30;
      ev.end = ev.start + 60;
    }
    // The first tenth repeat weekly, 5 to 14 times: 200 of 2,000.
    if (i < spec.events / 10) ev.rrule = "FREQ=WEEKLY;COUNT=" + std::to_string(5 + pick(10));
    event_save(s, ev);
  }

  std::vector<ClassEntry> classes;
  for (int i = 0; i < spec.classes; ++i) {
    ClassEntry c;
    c.title = courses.empty() ? "Class" : records_subject_name(s, courses[pick(static_cast<int>(courses.size()))]);
    c.kind = i % 5 == 0 ? "lab" : "lecture";
    c.weekday = i % 5;
    // Each run of five classes fills weekdays 0 to 4 at one hour, and the next run starts an hour
    // later: class 7 is on weekday 2 at 9:00. After 50 classes the hours begin again at 8:00.
    c.start = 8 * 60 + (i / 5 % 10) * 60;
    c.end = c.start + 90;
    c.location = "Room " + std::to_string(100 + i);
    classes.push_back(c);
  }
  TimetableSaveOptions options;
  options.source = "timetable.csv";
  options.replace = true;
  options.from_day = today - 60;
  options.to_day = today + 60;
  timetable_save_classes(s, classes, options);

  for (int i = 0; i < spec.topics; ++i) {
    const std::string course = courses.empty() ? "" : courses[pick(static_cast<int>(courses.size()))];
    json& topic = topic_add(s, course, name(rng, "topic", i), "");
    // Half the topics get one grade from 0 to 5, dated within the last 20 days, today included.
    if (pick(2) == 0) topic_grade(s, json_get_string(topic, "id"), pick(6), today - pick(20));
  }
}
