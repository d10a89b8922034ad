#!/usr/bin/env bash
# The Focus screen's Analytics tab in a window: a click on the tab, then on
# each period over a data folder whose focus sessions all lie 8 to 300 days
# back (so "7 days" shows the empty state and the others the figures). Checks
# that each period shows what it should, that no text is drawn cut, and in
# Arabic that every text has its entry. Runs: English light at text size 1.0
# and Arabic dark at 1.6; KEEP_SHOTS=DIR keeps the shots (wide 1280x820, top
# and scrolled down, and narrow 380x700) and then also runs English dark at
# 1.6 and Arabic light at 1.0, for looking at.
#   focus_analytics_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints and the student's courses and tags
# (whole, or cut to their column).
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|Physiology|Anatomy|#exam|#reading|#lab|(Phys|Anat|#exa|#rea)[a-z]*…)$'
WIDE="1280 820"

# seed DATA: two courses, sessions of many kinds 8 to 300 days back, and
# study blocks (missed ones left as they are: no replanning).
seed() {
  python3 - "$1/data.json" <<'PY'
import datetime, json, sys, time
today = (datetime.date.today() - datetime.date(1970, 1, 1)).days
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
def at(day, minute):
    d = datetime.date(1970, 1, 1) + datetime.timedelta(days=day)
    return int(time.mktime((d.year, d.month, d.day, minute // 60, minute % 60, 0, 0, 0, -1)) * 1000)
sessions = []
modes = ["pomodoro", "deep", "manual", "planned", "stopwatch"]
tags = ["exam", "reading", "lab"]
for i in range(120):
    day = today - 8 - (i * 7) % 293
    minute = 9 * 60 + (i * 53) % (10 * 60)
    s = rec(id="f%d" % i, day=day, minutes=20 + (i * 13) % 70, at=at(day, minute),
            subject_id=["s1", "s2", ""][i % 3], mode=modes[i % 5], tags=[tags[i % 3]])
    if modes[i % 5] in ("pomodoro", "deep", "stopwatch", "manual"):
        s["completed"] = i % 4 != 0
    if i % 2 == 0:
        s["score"] = 1 + i % 5
    if i % 9 == 0:
        s["blocked"] = 1
    if i % 18 == 0:
        s["permits"] = 1
    sessions.append(s)
blocks = [rec(id="b%d" % i, day=today - 8 - i * 5, start=600, end=660, subject_id=["s1", "s2"][i % 2],
              status=["done", "planned", "skipped"][i % 3]) for i in range(30)]
json.dump({"format": 1, "collections": {
    "subjects": [rec(id="s1", name="Physiology", code="PH", color=2, exam_day=-1),
                 rec(id="s2", name="Anatomy", code="AN", color=4, exam_day=-1)],
    "sessions": sessions, "blocks": blocks,
    "planprefs": [rec(id="planner", auto_reschedule=False)]}}, open(sys.argv[1], "w"), indent=1)
PY
}

# run NAME LANG MORE: one start of the program through the tab's periods.
run() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" script="$SCRATCH/$1.txt"
  mkdir -p "$data"
  write_settings "$data" "$lang" "\"daily_goal\": 45, $more"
  seed "$data"
  {
    echo "size $WIDE"
    echo "untranslated"
    echo "frames 10"
    echo "open focus"
    echo "frames 5"
    echo "clicktext =Analytics"
    echo "frames 5"
    echo "focus"
    echo "wait_text 5 =Focus score"
    echo "clipped"
    echo "shot $SCRATCH/$name-30.ppm"
    for period in "7 days" "90 days" "A year" "30 days"; do
      local tag=${period// /}
      echo "move 640 300"
      echo "wheel 30"
      echo "frames 3"
      echo "clicktext =$period"
      echo "frames 5"
      if [ "$period" = "7 days" ]; then
        echo "wait_text 5 =No focus time yet"
      else
        echo "wait_text 5 =Focus score"
      fi
      echo "clipped $period"
      echo "shot $SCRATCH/$name-$tag.ppm"
      echo "move 640 500"
      echo "wheel -30"
      echo "frames 5"
      echo "clipped $period, below"
      echo "shot $SCRATCH/$name-$tag-below.ppm"
    done
    echo "size 380 700"
    echo "frames 10"
    echo "clipped narrow"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "move 190 400"
    echo "wheel -15"
    echo "frames 5"
    echo "clipped narrow, below"
    echo "shot $SCRATCH/$name-narrow-below.ppm"
    echo "wheel -30"
    echo "frames 5"
    echo "clipped narrow, end"
    echo "shot $SCRATCH/$name-narrow-end.ppm"
    echo "size $WIDE"
    echo "frames 5"
    echo "untranslated"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$SCRATCH/$name.log" "$name"
  local log="$SCRATCH/$name.log"
  keep "$name"
  found "$log" "$name"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
  grep -q '^FOCUS .* tab=3$' "$log" || fail "$name: the Analytics tab wasn't chosen: $(grep '^FOCUS' "$log")"
  [ "$(grep -c '^WAIT_TEXT_AT .* =Focus score$' "$log")" = 4 ] || fail "$name: a period without its figures"
  grep -q '^WAIT_TEXT_AT .* =No focus time yet$' "$log" || fail "$name: no empty state over 7 days"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
run en10 en "$LIGHT"
run ar16 ar "$DARK, \"font_scale\": 1.6"
if [ -n "${KEEP_SHOTS:-}" ]; then
  run en16 en "$DARK, \"font_scale\": 1.6"
  run ar10 ar "$LIGHT"
fi
echo "focus analytics test passed"
