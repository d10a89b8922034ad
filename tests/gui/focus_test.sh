#!/usr/bin/env bash
# The Focus screen opened by a click on the sidebar: a course and a task are
# picked, tags typed, the timer started (the full-screen view opens and is
# left with "Leave full screen") and seen running; a second run of the
# program on the same data folder finds it still running. A third folder holds a block running
# for five minutes: Stop & log writes its session, the reflection dialog
# opens and is saved with a score and a note, and 30 minutes are logged by
# hand. The Calendar's "Start focusing" on a study block and the Planner's on
# a task start planned blocks that the Focus screen shows. Checks the `focus`
# lines, data.json and settings.json, that no text is drawn cut, and in
# Arabic that every text has its entry. Runs: English light at text size 1.0, Arabic dark
# at 1.6; KEEP_SHOTS=DIR keeps the shots (wide 1280x820, narrow 380x700) of
# the running clock, a paused stopwatch and the phase-done prompt, and then
# also runs English dark at 1.6 and Arabic light at 1.0, for looking at.
#   focus_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints, the Settings page passed on the way
# (the language's own name, the version, the data folder) and the student's
# course, task and tags.
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|English|/.*|Physiology|PH|Read chapter 3|Physiology: Read chapter 3|#reading|#practice|(Phys[a-z]*(:[A-Za-z0-9 ]*)?|Read[a-z0-9 ]*)…)$'
WIDE="1280 820"
T=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1970, 1, 1)).days)')

# seed DATA: a course and a task of it.
seed() {
  python3 - "$1/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
json.dump({"format": 1, "collections": {
    "subjects": [rec(id="s1", name="Physiology", code="PH", color=2, exam_day=-1)],
    "tasks": [rec(id="t1", title="Read chapter 3", subject_id="s1", done=False, due=-1)]}},
    open(sys.argv[1], "w"), indent=1)
PY
}

# state JSON: a "focus_state" member whose times are counted from now (ms):
# the words ENDS and STARTED stand for now plus the numbers after them.
state() {
  python3 -c '
import json, sys, time
now = int(time.time() * 1000)
s = json.loads(sys.argv[1])
for k in ("ends_at", "started_at"):
    if k in s: s[k] = now + s[k] * 1000
print("\"focus_state\": " + json.dumps(s))' "$1"
}

# settings_of RUN: settings.json of a run's data folder, parsed.
check_py() { python3 - "$@"; }

# focus_line LOG: the last FOCUS line.
focus_line() { grep '^FOCUS ' "$1" | tail -n 1; }

# finish RUN LANG: the checks every run makes of its log.
finish() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log"
  keep "$name"
  clicks_found "$log" "$name"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
}

# flow NAME LANG MORE: the timer run on its own data folder.
flow() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" script="$SCRATCH/$1.txt"
  mkdir -p "$data"
  SIDEBAR_X=100
  [ "$lang" != ar ] || SIDEBAR_X=1180
  write_settings "$data" "$lang" "\"daily_goal\": 60, $more"
  seed "$data"
  {
    echo "size $WIDE"
    echo "untranslated"
    echo "frames 10"
    echo "clipped"
    # away from Today, whose own "Focus" button would take the click
    echo "open settings"
    echo "frames 5"
    echo "move $SIDEBAR_X 400"
    echo "wheel 20"
    echo "frames 3"
    echo "clicktext =Focus"
    echo "move 640 810"
    echo "frames 10"
    echo "screen"
    echo "clicktext Choose what it's for"
    echo "frames 3"
    echo "clicktext =Physiology"
    echo "frames 3"
    echo "clicktext =No task"
    echo "frames 3"
    echo "clicktext =Read chapter 3"
    echo "frames 3"
    echo "clicktext #reading #practice"
    echo "type #reading #Practice"
    echo "key Enter"
    echo "frames 3"
    echo "clicktext =Start"
    echo "frames 5"
    echo "clipped"
    echo "shot $SCRATCH/$name-fullview.ppm"
    # the way back: the button in English, Escape in Arabic
    if [ "$lang" = en ]; then echo "clicktext Leave full screen"; else echo "key Escape"; fi
    echo "idle 2"
    echo "frames 5"
    echo "focus"
    echo "clipped"
    echo "shot $SCRATCH/$name-wide.ppm"
    echo "size 380 700"
    echo "frames 10"
    echo "clipped"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "size $WIDE"
    echo "frames 5"
    echo "untranslated"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$SCRATCH/$name.log" "$name"
  finish "$name" "$lang"
  local log="$SCRATCH/$name.log"
  grep -q '^SCREEN focus$' "$log" || fail "$name: the sidebar click didn't open Focus: $(grep '^SCREEN' "$log")"
  local got
  got=$(focus_line "$log")
  [[ "$got" =~ ^FOCUS\ phase=0\ running=1\ remaining=([0-9]+)\ pomos=0\ tab=0$ ]] || fail "$name: '$got'"
  [ "${BASH_REMATCH[1]}" -lt 1500 ] && [ "${BASH_REMATCH[1]}" -gt 1400 ] || fail "$name: '$got'"
  check_py "$data/settings.json" <<'PY' || fail "$name: the saved focus state"
import json, sys
s = json.load(open(sys.argv[1]))["focus_state"]
assert s["running"] is True and s["phase"] == 0 and s["total"] == 1500, s
assert s["subject"] == "s1" and s["task"] == "t1" and s["tags"] == ["reading", "practice"], s
assert s["ends_at"] > 0 and s["mode"] == "pomodoro", s
PY

  # The second run of the program on the same folder: still running.
  printf 'frames 10\nfocus\nquit\n' > "$SCRATCH/$name-again.txt"
  run_program "$data" "$SCRATCH/$name-again.txt" "$SCRATCH/$name-again.log" "$name again"
  got=$(focus_line "$SCRATCH/$name-again.log")
  [[ "$got" =~ ^FOCUS\ phase=0\ running=1\ remaining=1[34][0-9][0-9]\ pomos=0\ tab=0$ ]] ||
    fail "$name: after a restart '$got'"
}

# stop NAME LANG MORE: a block running for five minutes, stopped and logged.
stop() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" script="$SCRATCH/$1.txt"
  mkdir -p "$data"
  write_settings "$data" "$lang" "\"daily_goal\": 60, $more, $(state \
    '{"phase": 0, "running": true, "remaining": 1200, "total": 1500, "subject": "s1", "task": "t1",
      "tags": ["reading"], "mode": "pomodoro", "ends_at": 1200}')"
  seed "$data"
  {
    echo "size $WIDE"
    echo "untranslated"
    echo "frames 10"
    echo "open focus"
    echo "frames 10"
    echo "clipped"
    echo "focus"
    echo "clicktext Stop & log"
    echo "frames 5"
    echo "focus"
    echo "toasts"
    echo "wait_text 5 How did that go?"
    echo "clipped"
    echo "clicktext =4"
    echo "clicktext a few words (optional)"
    echo "type Read half"
    echo "frames 2"
    echo "shot $SCRATCH/$name-reflect-wide.ppm"
    echo "size 380 700"
    echo "frames 10"
    echo "clipped"
    echo "shot $SCRATCH/$name-reflect-narrow.ppm"
    echo "size $WIDE"
    echo "frames 5"
    echo "clicktext =Save"
    echo "frames 5"
    # the manual log is below the fold at text size 1.6
    echo "move 700 500"
    echo "wheel -20"
    echo "frames 3"
    echo "clicktext =Log"
    echo "frames 5"
    echo "frames 5"
    echo "clipped"
    echo "shot $SCRATCH/$name-wide.ppm"
    echo "size 380 700"
    echo "frames 10"
    echo "move 190 400"
    echo "wheel -30"
    echo "frames 5"
    echo "clipped"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "untranslated"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$SCRATCH/$name.log" "$name"
  finish "$name" "$lang"
  local got
  got=$(focus_line "$SCRATCH/$name.log")
  [ "$got" = "FOCUS phase=0 running=0 remaining=1500 pomos=0 tab=0" ] || fail "$name: after Stop & log '$got'"
  grep -q '^TOAST info .*: Logged 5 min$' "$SCRATCH/$name.log" || fail "$name: no 'Logged 5 min' toast"
  grep -q '^WAIT_TEXT_AT .* How did that go?$' "$SCRATCH/$name.log" || fail "$name: no reflection dialog"
  check_py "$data/data.json" "$data/settings.json" "$T" <<'PY' || fail "$name: the logged session"
import json, sys
data = json.load(open(sys.argv[1]))
sessions = [s for s in data["collections"]["sessions"] if not s.get("deleted")]
assert len(sessions) == 2, sessions
s = [s for s in sessions if s.get("mode") == "pomodoro"][0]
manual = [s for s in sessions if s.get("mode") == "manual"][0]
assert manual["minutes"] == 30 and manual["subject_id"] == "s1" and manual["completed"] is True, manual
assert s["minutes"] == 5 and s["completed"] is False and s["planned"] == 25, s
assert s["subject_id"] == "s1" and s["task_id"] == "t1" and s["tags"] == ["reading"], s
assert s["day"] == int(sys.argv[3]) and s["mode"] == "pomodoro", s
assert s["score"] == 4 and s["note"] == "Read half", s
st = json.load(open(sys.argv[2]))["focus_state"]
assert st["running"] is False and st["remaining"] == 1500, st
PY
}

# looks NAME LANG MORE: shots of a paused stopwatch and of the phase-done
# prompt (a block whose end passed half a minute ago).
looks() {
  local name=$1 lang=$2 more=$3
  local watch="$SCRATCH/$name-watch" done="$SCRATCH/$name-done"
  mkdir -p "$watch" "$done"
  write_settings "$watch" "$lang" "$more, \"focus_prefs\": {\"mode\": \"stopwatch\"}, $(state \
    '{"phase": 0, "running": false, "stopwatch": true, "elapsed": 754, "subject": "s1", "mode": "stopwatch"}')"
  # no reflection first: the prompt opens at once
  write_settings "$done" "$lang" "$more, \"focus_prefs\": {\"reflect\": false}, $(state \
    '{"phase": 0, "running": true, "remaining": 0, "total": 1500, "subject": "s1", "mode": "pomodoro", "ends_at": -30}')"
  seed "$watch"
  seed "$done"
  local kind
  for kind in watch done; do
    {
      echo "size $WIDE"
      echo "untranslated"
      echo "frames 10"
      echo "open focus"
      echo "frames 10"
      if [ $kind = watch ]; then
        # below the fold at text size 1.6
        echo "move 700 500"
        echo "wheel -10"
        echo "frames 3"
        echo "clicktext Mode and details"
        echo "frames 5"
      fi
      echo "focus"
      echo "clipped"
      echo "shot $SCRATCH/$name-$kind-wide.ppm"
      echo "size 380 700"
      echo "frames 10"
      echo "clipped"
      echo "shot $SCRATCH/$name-$kind-narrow.ppm"
      echo "untranslated"
      echo "quit"
    } > "$SCRATCH/$name-$kind.txt"
    run_program "$SCRATCH/$name-$kind" "$SCRATCH/$name-$kind.txt" "$SCRATCH/$name-$kind.log" "$name $kind"
    finish "$name-$kind" "$lang"
  done
  local got
  got=$(focus_line "$SCRATCH/$name-watch.log")
  [ "$got" = "FOCUS phase=0 running=0 remaining=754 pomos=0 tab=0" ] || fail "$name: the stopwatch '$got'"
  got=$(focus_line "$SCRATCH/$name-done.log")
  [ "$got" = "FOCUS phase=1 running=0 remaining=300 pomos=1 tab=0" ] || fail "$name: the phase done '$got'"
}

# handoffs NAME: the Calendar's "Start focusing" on a study block and the
# Planner's on a task start planned blocks that the Focus screen shows.
handoffs() {
  local name=$1 data="$SCRATCH/$1" script="$SCRATCH/$1.txt"
  mkdir -p "$data"
  write_settings "$data" en "$LIGHT"
  seed "$data"
  python3 - "$data/data.json" "$T" <<'PY'
import json, sys
path, t = sys.argv[1], int(sys.argv[2])
data = json.load(open(path))
data["collections"]["blocks"] = [{"id": "b9", "day": t, "start": 360, "end": 405, "task_id": "t1",
    "subject_id": "s1", "auto": False, "kind": "study", "status": "planned", "minutes_done": 0,
    "created_at": 1, "updated_at": 1, "deleted": False}]
data["collections"]["planprefs"] = [{"id": "planner", "auto_reschedule": False, "created_at": 1,
    "updated_at": 1, "deleted": False}]
json.dump(data, open(path, "w"), indent=1)
PY
  {
    echo "size $WIDE"
    echo "frames 10"
    echo "open calendar"
    echo "frames 5"
    echo "clicktext =Agenda"
    echo "frames 3"
    echo "clicktext 06:00"
    echo "frames 3"
    echo "clicktext Start focusing (45"
    echo "frames 5"
    echo "screen"
    echo "focus"
    echo "open planner"
    echo "frames 5"
    echo "clicktext =Tasks"
    echo "frames 3"
    echo "clicktext =Read chapter 3"
    echo "frames 3"
    echo "clicktext =Start focusing"
    echo "frames 5"
    echo "screen"
    echo "focus"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$SCRATCH/$name.log" "$name"
  clicks_found "$SCRATCH/$name.log" "$name"
  local lines
  mapfile -t lines < <(grep -E '^(SCREEN|FOCUS) ' "$SCRATCH/$name.log" | tail -n 4)
  [ "${lines[0]}" = "SCREEN focus" ] && [ "${lines[2]}" = "SCREEN focus" ] || fail "$name: ${lines[*]}"
  [[ "${lines[1]}" =~ ^FOCUS\ phase=0\ running=1\ remaining=(2[67][0-9][0-9])\ pomos= ]] || fail "$name: ${lines[1]}"
  # the task's length follows what is left of it at this hour: 10 minutes at least
  [[ "${lines[3]}" =~ ^FOCUS\ phase=0\ running=1\ remaining=([0-9]+)\ pomos= ]] && [ "${BASH_REMATCH[1]}" -gt 590 ] ||
    fail "$name: ${lines[3]}"
  check_py "$data/settings.json" <<'PY' || fail "$name: the saved planned block"
import json, sys
s = json.load(open(sys.argv[1]))["focus_state"]
assert s["mode"] == "planned" and s["subject"] == "s1" and s["task"] == "t1" and "block" not in s, s
assert s["running"] is True and s["total"] >= 600, s
PY
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
flow en-flow en "$LIGHT"
flow ar-flow ar "$DARK, \"font_scale\": 1.6"
stop en-stop en "$LIGHT"
stop ar-stop ar "$DARK, \"font_scale\": 1.6"
handoffs en-handoffs
if [ -n "${KEEP_SHOTS:-}" ]; then
  for run in "en10 en $LIGHT" "ar16 ar $DARK, \"font_scale\": 1.6" "en16 en $DARK, \"font_scale\": 1.6" \
    "ar10 ar $LIGHT"; do
    read -r name lang more <<< "$run"
    looks "$name" "$lang" "$more"
  done
  flow en16-flow en "$DARK, \"font_scale\": 1.6"
  flow ar10-flow ar "$LIGHT"
fi
echo "focus test passed"
