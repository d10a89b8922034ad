// A heavy student's plan for the Planner's benchmarks: courses with exams,
// projects, tasks with subtasks, study blocks, focus sessions, events,
// weekly classes and revision topics, made through the planner, timetable,
// topic and record functions. Any thread; deterministic for a size (ids and
// stamps aside).
#pragma once

#include "core/store.h"

struct HeavyPlan {
  int courses = 60;
  int projects = 100;
  int tasks = 1000;  // a third of them subtasks
  int blocks = 3000;
  int sessions = 2000;
  int events = 2000;
  int classes = 60;
  int topics = 400;
};

// Fills the store around `today`: blocks and sessions over the 90 days
// before it and the 30 after, due days and exams over the weeks around it.
void heavy_plan_build(Store& s, const HeavyPlan& spec, int today);
