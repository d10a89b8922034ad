#!/usr/bin/env bash
# The Planner's Timetable tab through clicks and typing only:
# - on an empty data folder the tab says "No classes yet..."; "+ Add a class"
#   opens "Class", whose Save does nothing for an empty name nor for 10:00 to
#   10:00; "Anatomy" from 09:15 to 10:30 is stored (and its course made);
#   a click on its block opens "Class" again and "Delete" removes it;
#   "+ Busy time (work, sports...)" stores "Job" from 17:00 to 20:00;
# - over a seeded week of classes the grid, the narrow list and the editor
#   of a class are shot.
# data.json is checked after each walk. Runs: English dark, English light and
# Arabic light (with the miss recorder on). Each shoots wide (1280x820) and
# narrow (380x700); KEEP_SHOTS=DIR keeps the shots.
#   timetable_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

# Course badges are the courses' own initials.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|PH|BI|ST)$'
WIDE="1280 820"
NARROW="380 700"

say() { printf '%s\n' "$@" >> "$SCRIPT"; }
# shots WHAT: the window wide, then narrow, then wide again.
shots() {
  say "frames 3" "shot $SCRATCH/$NAME-$1-wide.ppm" "size $NARROW" "frames 6" \
      "shot $SCRATCH/$NAME-$1-narrow.ppm" "size $WIDE" "frames 6"
}
# A time field of the editor, beside its "to": before it (-1) or after (1).
set_time() {
  local dx=$(($1 * TIME_DX))
  say "clicknear $dx 0 =to" "frames 2" "key CtrlA" "type $2" "key Enter" "frames 3"
}

# The student's week for the full grid: three courses, a busy time and a
# class without a weekday (listed under Monday when narrow, not in the grid).
seed() {
  python3 - "$1/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
subjects = [rec(id="s1", name="Physiology", color=2, exam_day=-1),
            rec(id="s2", name="Biochemistry", color=5, exam_day=-1),
            rec(id="s3", name="Statistics", color=8, exam_day=-1)]
def cls(id, sid, title, kind, weekday, start, end, room, teacher=""):
    r = rec(id=id, subject_id=sid, title=title, code="", kind=kind, start=start, end=end, location=room,
            teacher=teacher, from_day=-1, to_day=-1, source="")
    if weekday is not None:
        r["weekday"] = weekday
    return r
classes = [cls("c1", "s1", "Physiology", "lecture", 0, 540, 630, "Hall A", "Dr Amal"),
           cls("c2", "s2", "Biochemistry", "lab", 2, 840, 960, "Lab 2"),
           cls("c3", "s3", "Statistics", "seminar", 3, 660, 720, "Room 5"),
           cls("c4", "s1", "Physiology", "tutorial", 4, 600, 690, "Room 9"),
           cls("c5", "s2", "Biochemistry", "lecture", 1, 480, 570, "Hall B"),
           cls("c6", "", "Shift", "busy", 5, 1020, 1200, ""),
           cls("c7", "s3", "Statistics", "lecture", None, 780, 840, "Room 1")]
json.dump({"format": 1, "collections": {"subjects": subjects, "classes": classes}}, open(sys.argv[1], "w"), indent=1)
PY
}

# begin NAME LANG MORE: a fresh data folder and a script that opens the tab
# (the miss recorder on).
begin() {
  NAME=$1
  SCRIPT="$SCRATCH/$1.txt"
  mkdir -p "$SCRATCH/$1"
  write_settings "$SCRATCH/$1" "$2" "$3"
  : > "$SCRIPT"
  say "size $WIDE" "untranslated" "frames 10" "open planner" "frames 5" "clicktext =Timetable" "frames 3"
}
# finish LANG: the script run; no text to click or wait for missing, and in
# Arabic every drawn text translated but the student's own (which the
# script's searches look up too).
finish() {
  say "untranslated" "frames 10" "quit"
  local log="$SCRATCH/$NAME.log" data="$SCRATCH/$NAME/data.json"
  run_program "$SCRATCH/$NAME" "$SCRIPT" "$log" "$NAME" 120
  keep "$NAME"
  found "$log" "$NAME"
  [ "$1" = ar ] || return 0
  local misses
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
    python3 "$(dirname "$0")/own_texts.py" "$data" || true)
  [ -z "$misses" ] || fail "$NAME: drawn without an Arabic entry: $misses"
}

# walk NAME LANG MORE: the empty tab, adding, the Save rules, deleting and a
# busy time, on a fresh data folder.
walk() {
  local lang=$2
  begin "$@"
  say "wait_text 2 No classes yet. Import your timetable or add classes - the planner keeps their time free and plans study around them."
  shots empty
  say "# Save with an empty name does nothing"
  say "clicktext =+ Add a class" "frames 5" "wait_text 2 =Class" "clicktext =Save" "frames 3"
  local hint=Anatomy
  [ "$lang" != ar ] || hint="علم التشريح"
  say "clicktext =$hint" "type Anatomy" "frames 2"
  say "# 10:00 to 10:00: Save does nothing"
  set_time -1 10:00
  say "clicktext =Save" "frames 3" "wait_text 2 =Class"
  set_time -1 09:15
  set_time 1 10:30
  say "clicktext =Save" "frames 5" "wait_text 2 =09:15-10:30"
  shots one-class
  say "# the class clicked: Class with Delete"
  say "clicktext =Anatomy" "frames 5" "wait_text 2 =Delete"
  shots editor
  say "clicktext =Delete" "frames 5"
  say "clicktext =+ Busy time (work, sports...)" "frames 5" "clicktext =Work, gym..." "type Job" "frames 2"
  shots busy-editor
  say "clicktext =Save" "frames 5"
  finish "$lang"
  python3 - "$SCRATCH/$NAME/data.json" <<'PY' || fail "$NAME: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
classes = data.get("classes", [])
live = [c for c in classes if not c.get("deleted")]
gone = [c for c in classes if c.get("deleted")]
subjects = [s for s in data.get("subjects", []) if not s.get("deleted")]
# Nothing stored by the disabled Saves: one class, deleted, and the busy time.
assert len(classes) == 2, classes
assert len(gone) == 1 and len(live) == 1, classes
# The course made for the deleted class stays.
assert [s["name"] for s in subjects] == ["Anatomy"], subjects
job = live[0]
assert (job["title"], job["kind"], job["weekday"], job["start"], job["end"]) == ("Job", "busy", 0, 1020, 1200), job
assert not job.get("subject_id"), job
PY
}

# look NAME LANG MORE: the full grid, the narrow list and a class's editor.
look() {
  begin "$@"
  seed "$SCRATCH/$1"
  say "wait_text 2 =Physiology"
  shots grid
  say "clicktext =Biochemistry" "frames 5" "wait_text 2 =Delete"
  shots class-editor
  say "clicktext =Cancel" "frames 3" "size $NARROW" "frames 6" "wait_text 2 =08:00-09:30  Biochemistry  Hall B"
  finish "$2"
  python3 - "$SCRATCH/$NAME/data.json" <<'PY' || fail "$NAME: data.json"
import json, sys
classes = json.load(open(sys.argv[1]))["collections"]["classes"]
# Cancel stores nothing.
assert len(classes) == 7 and all(c["updated_at"] == 1 for c in classes), classes
PY
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
TIME_DX=50
walk en_dark en "$DARK"
look en_dark_full en "$DARK"
walk en_light en "$LIGHT"
look en_light_full en "$LIGHT"
walk ar ar "$LIGHT"
look ar_full ar "$LIGHT"
echo "timetable test passed"
