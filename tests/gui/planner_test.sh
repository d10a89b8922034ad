#!/usr/bin/env bash
# The Planner through clicks, drags and typing only, over three courses with
# classes, blocks and exams from next week on, a task with a subtask that has
# subtasks of its own, a project, three topics and a month of focus sessions.
# One run per language and size:
# - it opens on an empty Week ("This week", hours 08 to 17, "Nothing planned
#   this week yet.");
# - in Tasks, a subtask dragged onto another course becomes a top-level task
#   there, its own subtasks with it; "Lab report @Anatomy fri 5pm 2h" with
#   "Make a course" ticked adds the task and the course ("Added: Lab report")
#   and opens it in the editor; "+ Attach" a web page typed "example.org";
#   "Break it into steps" with three steps ("Add 3 steps"); a line with
#   "+Other" typed into a project's field lands in that project; a deleted
#   course leaves its task and project under "Without a course";
# - a due topic rated 2 ("<title>: next review in 1 day");
# - "Plan the next days" shows its report, the analytics over 30 days, the
#   next week with classes, blocks and exams; "Clear the planned blocks"
#   ("Removed N planned blocks.");
# - the Calendar's "Open the task" of the task's deadline lands on the Tasks
#   tab with the task open.
# data.json is checked after each run. Runs: English (dark, text size 1.0),
# Arabic (light, 1.6, with the miss recorder on) and a narrow window (the
# course combo, the editor in place of the lists, "Back to the list"). Each
# run shoots every tab wide (1280x820) and narrow (380x700); KEEP_SHOTS=DIR
# keeps the shots, and then the walk also runs in English light at 1.0 and
# 1.6, English dark at 1.6 and Arabic dark at 1.0, for looking at.
#   planner_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the program's name, the UI
# library's hidden window and the end of the plan's report that the script
# looks for (which looks it up too); the student's own texts are taken out
# with own_texts.py.
ALLOWED='^(Vardel Dedur|Debug|of them reviews\.)$'
WIDE="1280 820"
NARROW_W=380
NARROW_H=700

# Days: today T, the first day W of this week (weeks start on Saturday, the
# settings' default), the first day N of the next week, and the Friday FRI
# that "fri" names (the first one after today).
read -r T W N FRI < <(python3 -c '
import datetime
d = datetime.date.today()
t = (d - datetime.date(1970, 1, 1)).days
wd = (t + 3) % 7  # Monday 0; day 0 was a Thursday
w = t - (wd + 7 - 5) % 7
r = (4 - wd + 7) % 7
print(t, w, w + 7, t + (r if r else 7))')

# The student's data: nothing in this week, so the Week tab opens empty; the
# classes start next week.
make_data() {
  local data=$1 lang=$2 more=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$more"
  python3 - "$data/data.json" "$T" "$W" "$N" <<'PY'
import datetime, json, sys
path, t, w, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
def at_ms(day, hour, minute=0):
    d = datetime.date(1970, 1, 1) + datetime.timedelta(days=day)
    return int(datetime.datetime.combine(d, datetime.time(hour, minute)).timestamp() * 1000)
subjects = [rec(id="s1", name="Physiology", color=2, exam_day=n + 2, exam_minute=-1),
            rec(id="s2", name="Biochemistry", color=5, exam_day=n + 4, exam_minute=600),
            rec(id="s3", name="Statistics", color=8, exam_day=-1)]
def cls(id, sid, title, kind, weekday, start, end, room):
    return rec(id=id, subject_id=sid, title=title, code="", kind=kind, weekday=weekday, start=start, end=end,
               location=room, teacher="", from_day=n, to_day=-1, source="")
classes = [cls("c1", "s1", "Physiology", "lecture", 0, 540, 630, "Hall A"),
           cls("c2", "s2", "Biochemistry", "lab", 2, 840, 960, "Lab 2"),
           cls("c3", "s3", "Statistics", "seminar", 3, 660, 720, "Room 5"),
           cls("c4", "s1", "Physiology", "tutorial", 4, 1080, 1170, "Room 9")]
projects = [rec(id="p1", title="Poster", subject_id="s1", due_day=n + 5, done=False),
            rec(id="p3", title="Survey", subject_id="s3", due_day=-1, done=False)]
def task(id, title, sid, **kw):
    base = dict(id=id, title=title, subject_id=sid, project_id="", parent_id="", due_day=-1, due_minute=-1,
                minutes=0, priority=3, done=False, notes="", in_order=False)
    base.update(kw)
    return rec(**base)
tasks = [task("t1", "Essay", "s1", due_day=n + 3, minutes=180, priority=2),
         task("t2", "Sources", "s1", parent_id="t1", minutes=60, order=1),
         task("t3", "Find papers", "s1", parent_id="t2", minutes=30, order=1),
         task("t4", "Read papers", "s1", parent_id="t2", minutes=60, order=2),
         task("t5", "Problem set", "s3", due_day=w - 2, minutes=45, priority=1),
         task("t6", "Design the layout", "s1", project_id="p1", due_day=n + 4, minutes=90),
         task("t7", "Lab notes", "s2", minutes=30),
         task("t8", "Quiz prep", "s2", minutes=60, done=True, done_day=t - 2),
         task("t9", "Reading log", "s1", minutes=30, done=True, done_day=t - 5)]
def block(id, day, start, end, sid, tid="", kind="study", status="planned", done=0):
    return rec(id=id, day=day, start=start, end=end, task_id=tid, subject_id=sid, auto=False, kind=kind,
               status=status, minutes_done=done)
blocks = [block("b1", n + 1, 600, 690, "s1", "t1"),
          block("b2", n + 3, 900, 960, "s2", kind="review")]
# Past blocks for the analytics, all before this week.
for k in range(1, 9):
    status = ["done", "done", "skipped", "planned"][k % 4]
    blocks.append(block("pb%d" % k, w - k, 540 + 60 * (k % 3), 600 + 60 * (k % 3), ["s1", "s2"][k % 2],
                        status=status, done=60 if status == "done" else 0))
events = [rec(id="e1", title="Study group", kind="event", day=n + 1, start=1140, end=1230, priority=3, exdates=[])]
# A month of focus sessions, some of them for the finished tasks (Quiz prep
# took 66 minutes of its 60, Reading log 33 of its 30: 10% longer).
sessions = []
for k in range(0, 28):
    if k % 3 == 2:
        continue
    day = t - k
    hour = [9, 10, 15, 20][k % 4]
    minutes = [25, 50, 40, 30][k % 4]
    s = dict(id="f%d" % k, subject_id=["s1", "s2", "s3"][k % 3], minutes=minutes, day=day,
             at=at_ms(day, hour, minutes % 60), mode="pomodoro", completed=k % 5 != 0)
    if k % 2 == 0:
        s["tags"] = ["reading"] if k % 4 == 0 else ["problems"]
    sessions.append(rec(**s))
sessions.append(rec(id="q1", subject_id="s2", task_id="t8", minutes=66, day=t - 2, at=at_ms(t - 2, 17)))
sessions.append(rec(id="q2", subject_id="s1", task_id="t9", minutes=33, day=t - 5, at=at_ms(t - 5, 11)))
topics = [rec(id="o1", subject_id="s1", title="Cardiac cycle", task_id="", ease=2.5, interval=3, reps=2,
              lapses=0, due=t, last_review=t - 3),
          rec(id="o2", subject_id="s1", title="Renal filtration", task_id="", ease=2.3, interval=2, reps=1,
              lapses=0, due=t - 3, last_review=t - 5),
          rec(id="o3", subject_id="s2", title="Enzyme kinetics", task_id="", ease=2.5, interval=0, reps=0,
              lapses=0, due=-1, last_review=-1)]
# No replanning by itself: the blocks stay where the test puts them.
prefs = [rec(id="planner", auto_reschedule=False)]
json.dump({"format": 1, "collections": {"subjects": subjects, "classes": classes, "projects": projects,
                                        "tasks": tasks, "blocks": blocks, "events": events,
                                        "sessions": sessions, "topics": topics, "planprefs": prefs}},
          open(path, "w"), indent=1)
PY
}

say() { printf '%s\n' "$@" >> "$SCRIPT"; }
# toasted: a notice is on show. The next shots kept for looking at wait for
# it to go, so that it hides nothing.
TOASTED=0
toasted() { TOASTED=1; }
# shots WHAT: the window wide, then narrow, then wide again.
shots() {
  if [ -n "${KEEP_SHOTS:-}" ] && [ "$TOASTED" = 1 ]; then say "idle 4"; fi
  TOASTED=0
  say "frames 3" "shot $SCRATCH/$NAME-$1-wide.ppm" "size $NARROW_W $NARROW_H" "frames 6" \
      "shot $SCRATCH/$NAME-$1-narrow.ppm" "size $WIDE" "frames 6"
}

# The walk of a wide window.
walk() {
  say "frames 10" "open planner" "frames 5" "planner"
  say "# an empty week: This week, the hours from 08 (at text size 1.0 all of them"
  say "# to 17 and the notice below them are in sight)"
  say "wait_text 2 =This week" "wait_text 1 =08" "wait_text 1 =07"
  [ "$SCALE" != 1.0 ] || say "wait_text 2 Nothing planned this week yet." "wait_text 1 =17"
  shots week-empty
  say "# Tasks: Due soon; Sources (a subtask of Essay) dragged onto Biochemistry"
  say "clicktext =Tasks" "frames 3" "planner"
  shots due-soon
  say "dragtext =Sources => =Biochemistry" "frames 5" "planner"
  say "# the quick-add line with Make a course ticked"
  say "clicktext Quick add: Lab report @Anatomy +Practicals fri 5pm 2h !high #writing"
  say "type Lab report @Anatomy fri 5pm 2h" "frames 3" "wait_text 2 Make a course \"Anatomy\""
  shots quick-add
  say "key Enter" "frames 5" "toasts" "planner"
  toasted
  say "# the editor scrolled to its links (the mouse over a label of its own)"
  say "clicktext =Estimate (min)" "wheel -10" "frames 3" "wait_text 2 Files & links"
  say "# + Attach: a web page typed without its scheme"
  say "clicktext + Attach" "frames 3" "clicktext =A note" "frames 3" "clicktext =A web page" "frames 3"
  say "clicktext https://..." "type example.org" "clicktext =Attach" "frames 3" "wait_text 2 example.org"
  say "# Break it into steps: three steps, one after another"
  say "wheel -10" "frames 3"
  say "clicktext Break it into steps" "frames 3" "wheel -10" "frames 3"
  say "clicknear 0 $STEPS_DY e.g. Literature review 3h -> Draft 5h -> Peer review 1h"
  say "type Outline 1h -> Draft 2h -> Proofread 30m" "frames 3" "wheel -10" "frames 3"
  say "shot $SCRATCH/$NAME-steps-wide.ppm"
  say "clicktext =Add 3 steps" "frames 5" "toasts"
  toasted
  say "wheel 20" "frames 3"
  shots editor
  say "# the course page of Physiology: a line with +Other in the Poster project's field"
  say "# (the editor closed first: with large text it stands in the lists' place)"
  say "clicktext =Close" "frames 3" "clicktext =Physiology" "frames 3" "planner"
  shots course
  say "clicktext + Task in this project (quick add works here)" "type Print the poster +Other" "key Enter" "frames 5"
  say "planner"
  say "# Statistics deleted: its task and project stay, without a course"
  say "clicktext =Close" "frames 3" "clicktext =Statistics" "frames 3" "planner" "clicktext Delete the course" "frames 3" "clicktext =Delete"
  say "frames 5" "planner" "clicktext =Without a course" "frames 3" "planner" "wait_text 2 =Problem set" \
      "wait_text 2 Survey"
  shots without-course
  say "clicktext =Timetable" "frames 3" "planner"
  shots timetable
  say "# Revision topics: Cardiac cycle (due today, after Renal filtration) rated 2"
  say "clicktext Revision topics" "frames 3" "planner" "clicktext =No subject" "frames 3" "clicktext =Physiology"
  say "frames 3"
  shots topics
  say "clicktext =$GRADE_2" "frames 3" "toasts"
  toasted
  say "# Plan: the next days planned; the analytics over 30 days"
  say "clicktext Plan & analytics" "frames 3" "planner" "clicktext =Plan the next days" "frames 5"
  say "wait_text 2 See it on the calendar" "wait_text 2 of them reviews."
  say "clicktext =Last 7 days" "frames 3" "clicktext =Last 30 days" "frames 3" "planner"
  shots plan
  say "# the next week: classes, blocks, exams"
  say "clicktext =Week" "frames 3" "clicktext $LATER" "frames 3" "planner"
  shots week-next
  say "clicktext =This week" "frames 3" "planner"
  shots week-planned
  say "clicktext Plan & analytics" "frames 3" "clicktext =Clear the planned blocks" "frames 3" "toasts"
  toasted
  say "# the Calendar's agenda: the task's deadline at 17:00, Open the task (the"
  say "# Calendar's own texts are its test's: the Planner's misses are printed first)"
  say "untranslated" "screen" "open calendar" "frames 5" "clicktext =Agenda" "frames 3" "clicktext =17:00" "frames 3"
  say "clicktext =Open the task" "frames 5" "screen" "planner"
  shots calendar-task
}

# run NAME LANG MORE: the walk on a fresh data folder.
run() {
  NAME=$1
  local lang=$2 more=$3 data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$1.txt"
  SCALE=$(sed -n 's/.*"font_scale": *\([0-9.]*\).*/\1/p' <<< "$more")
  SCALE=${SCALE:-1.0}
  # The steps field lies below its example line.
  STEPS_DY=$(python3 -c "print(round(30 * $SCALE))")
  # The Week tab's "Later" (its glyph points the other way when mirrored),
  # and the rating button of grade 2 (the grade before the translated word).
  LATER=$'\xee\x81\xb3'
  GRADE_2="2 Wrong (familiar)"
  if [ "$lang" = ar ]; then
    LATER=$'\xee\x81\xb2'
    GRADE_2="2 خطأ (مألوف)"
  fi
  make_data "$data" "$lang" "$more"
  : > "$SCRIPT"
  say "size $WIDE" "untranslated"
  walk
  say "untranslated" "frames 30" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$1.log" "$1" 240
  keep "$1"
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" data="$SCRATCH/$1/data.json"
  clicks_found "$log" "$name"
  local missing
  missing=$(grep '^WAIT_TEXT_MISSING' "$log" | grep -v '^WAIT_TEXT_MISSING =07$' || true)
  [ -z "$missing" ] || fail "$name: never shown: $missing"
  grep -q '^WAIT_TEXT_AT [0-9.]* [0-9.]* =07$' "$log" && fail "$name: the empty week starts before 08"
  mapfile -t states < <(grep '^PLANNER ' "$log")
  local want=(
    "PLANNER tab=4 course=due task=- week=$W analytics_days=7"  # opened on Week
    "PLANNER tab=0 course=due task=- "                          # Tasks
    "PLANNER tab=0 course=due task=- "                          # after the drag
    "PLANNER tab=0 course=due task="                            # the new task open
    "PLANNER tab=0 course=s1 task=- "                           # Physiology
    "PLANNER tab=0 course=s1 task="                             # the project's new task
    "PLANNER tab=0 course=s3 task=- "                           # Statistics
    "PLANNER tab=0 course=due task=- "                          # deleted
    "PLANNER tab=0 course=- task=- "                            # Without a course
    "PLANNER tab=1 "                                            # Timetable
    "PLANNER tab=2 "                                            # topics
    "PLANNER tab=3 "                                            # plan
    "PLANNER tab=3 course=- task=- week=$W analytics_days=30"   # 30 days
    "PLANNER tab=4 course=- task=- week=$N "                    # the next week
    "PLANNER tab=4 course=- task=- week=$W "                    # This week
    "PLANNER tab=0 course=due task="                            # from the Calendar
  )
  [ "${#states[@]}" = "${#want[@]}" ] || { printf '%s\n' "${states[@]}"; fail "$name: ${#states[@]} PLANNER lines"; }
  local i
  for i in "${!want[@]}"; do
    [[ "${states[$i]}" == "${want[$i]}"* ]] || { printf '%s\n' "${states[@]}"; fail "$name: step $((i + 1)): ${states[$i]}"; }
  done
  local lab poster
  lab=$(sed -n 's/.* task=\([^ ]*\) .*/\1/p' <<< "${states[3]}")
  poster=$(sed -n 's/.* task=\([^ ]*\) .*/\1/p' <<< "${states[5]}")
  [ "$lab" != - ] && [ "$poster" != - ] || fail "$name: no new task open"
  [[ "${states[15]}" == *" task=$lab "* ]] || fail "$name: the Calendar opened ${states[15]}, not $lab"
  [ "$(grep '^SCREEN ' "$log" | tail -n 1)" = "SCREEN planner" ] || fail "$name: Open the task didn't show the Planner"
  local toast
  for toast in 'Added: Lab report' 'Added\. Plan my study time puts them on the calendar in order\.' \
               'Cardiac cycle: next review in 1 day' 'Removed [1-9][0-9]* planned blocks\.'; do
    grep -q "^TOAST info [0-9.-]*: $toast\$" "$log" || { grep '^TOAST' "$log"; fail "$name: no toast '$toast'"; }
  done
  if [ "$lang" = ar ]; then
    local misses
    misses=$(sed '/^SCREEN /q' "$log" | grep '^UNTRANSLATED ' | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$data" Anatomy example.org https://example.org || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi
  python3 - "$data" "$T" "$FRI" "$lab" "$poster" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
t, fri, lab_id, poster_id = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
live = lambda name: {r["id"]: r for r in data.get(name, []) if not r.get("deleted")}
subjects, tasks, projects = live("subjects"), live("tasks"), live("projects")
# The quick-add line: the course made, the task with its time and estimate.
anatomy = [s for s in subjects.values() if s.get("name") == "Anatomy"]
assert len(anatomy) == 1, anatomy
lab = tasks[lab_id]
assert lab["title"] == "Lab report" and lab["subject_id"] == anatomy[0]["id"], lab
assert lab["due_day"] == fri and lab["due_minute"] == 1020 and lab["minutes"] == 120, lab
# The web page, with its scheme put in front.
assert [(l.get("kind"), l.get("ref")) for l in lab.get("links", [])] == [("url", "https://example.org")], lab
# Three ordered steps.
steps = sorted((r for r in tasks.values() if r.get("parent_id") == lab_id), key=lambda r: r.get("order", 0))
assert [(r["title"], r.get("minutes")) for r in steps] == [("Outline", 60), ("Draft", 120), ("Proofread", 30)], steps
assert len({r.get("order") for r in steps}) == 3 and lab.get("in_order") is True, (steps, lab)
# The dragged subtask: top-level in Biochemistry, its subtasks along.
src = tasks["t2"]
assert not src.get("parent_id") and not src.get("project_id") and src["subject_id"] == "s2", src
for sub in ("t3", "t4"):
    assert tasks[sub]["parent_id"] == "t2" and tasks[sub]["subject_id"] == "s2", tasks[sub]
assert tasks["t1"]["subject_id"] == "s1" and not tasks["t1"].get("parent_id"), tasks["t1"]
# The project's field: in Poster, no project "Other".
poster = tasks[poster_id]
assert poster["title"] == "Print the poster" and poster["project_id"] == "p1" and poster["subject_id"] == "s1", poster
assert not [p for p in projects.values() if p.get("title") == "Other"], projects
# The deleted course: its task and project keep their course id.
assert "s3" not in subjects, subjects["s3"]
assert tasks["t5"]["subject_id"] == "s3" and projects["p3"]["subject_id"] == "s3", (tasks["t5"], projects["p3"])
# The topic rated 2: back tomorrow.
topic = live("topics")["o1"]
assert topic["interval"] == 1 and topic["due"] == t + 1, topic
# The planned blocks cleared; the student's own stay.
blocks = live("blocks")
assert "b1" in blocks and "b2" in blocks, blocks.keys()
# Clearing keeps a block that had already begun: one planned to start at
# the minute of planning has begun when the clock turns over before the clear.
import datetime
now = datetime.datetime.now()
begun = lambda b: b["day"] == t and b["start"] <= now.hour * 60 + now.minute
assert not [b for b in blocks.values() if b.get("auto") and b["day"] >= t and not begun(b)], \
    [b for b in blocks.values() if b.get("auto")]
PY
}

# The narrow window: the course combo, a course page, a task in place of the
# lists and back; every tab shot.
narrow() {
  NAME=narrow
  local data="$SCRATCH/narrow"
  SCRIPT="$SCRATCH/narrow.txt"
  make_data "$data" en ''
  : > "$SCRIPT"
  say "size $NARROW_W $NARROW_H" "frames 10" "open planner" "frames 5" "planner"
  say "frames 3" "shot $SCRATCH/narrow-week.ppm"
  say "clicktext =Tasks" "frames 3" "wait_text 2 Add a task: Lab report fri 5pm 2h"
  say "shot $SCRATCH/narrow-due-soon.ppm"
  say "clicktext =Due soon (1)" "frames 3" "shot $SCRATCH/narrow-combo.ppm" "clicktext =Physiology" "frames 3" "planner"
  say "shot $SCRATCH/narrow-course.ppm"
  say "clicktext =Design the layout" "frames 3" "planner" "shot $SCRATCH/narrow-editor.ppm"
  say "clicktext Back to the list" "frames 3" "planner"
  say "clicktext Topics (" "frames 3" "planner" "shot $SCRATCH/narrow-topics.ppm"
  say "clicktext =Plan" "frames 3" "planner" "shot $SCRATCH/narrow-plan.ppm"
  say "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/narrow.log" narrow 120
  keep narrow
  local log="$SCRATCH/narrow.log"
  clicks_found "$log" narrow
  grep -q '^WAIT_TEXT_MISSING' "$log" && fail "narrow: no short hint in the quick-add box"
  mapfile -t states < <(grep '^PLANNER ' "$log")
  local want=(
    "PLANNER tab=4 course=due task=- week=$W "
    "PLANNER tab=0 course=s1 task=- "
    "PLANNER tab=0 course=s1 task=t6 "
    "PLANNER tab=0 course=s1 task=- "
    "PLANNER tab=2 "
    "PLANNER tab=3 "
  )
  local i
  for i in "${!want[@]}"; do
    [[ "${states[$i]}" == "${want[$i]}"* ]] || { printf '%s\n' "${states[@]}"; fail "narrow: step $((i + 1)): ${states[$i]}"; }
  done
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
run en en "$DARK"
check en en
run ar ar "$LIGHT, \"font_scale\": 1.6"
check ar ar
narrow
if [ -n "${KEEP_SHOTS:-}" ]; then
  # Only for looking at: the other themes and sizes.
  for look in "en_light10 en $LIGHT" "en_light16 en $LIGHT, \"font_scale\": 1.6" \
              "en_dark16 en $DARK, \"font_scale\": 1.6" "ar_dark10 ar $DARK"; do
    read -r name lang more <<< "$look"
    run "$name" "$lang" "$more"
    check "$name" "$lang"
  done
fi
echo "planner test passed"
