#!/usr/bin/env bash
# The Stats screen opened by a click on the sidebar: on a new data folder
# (nothing studied: "0-day streak", no course rows, no retention) and on one
# with some study (focus sessions today and yesterday, one of them without a
# course, and ten review answers today, eight of them passed). Checks the
# `stats` line, that no text is drawn cut (`clipped` prints nothing), and in
# Arabic that every text has its entry. Runs: English light at text size 1.0,
# Arabic dark at 1.6; KEEP_SHOTS=DIR keeps the shots (wide 1280x820 and
# narrow 380x700) and then also runs English dark at 1.6 and Arabic light at
# 1.0, for looking at.
#   stats_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints and the student's course.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Physiology|PH)$'
WIDE="1280 820"
# Today and the first day of its week (weeks start on Monday here).
read -r T W < <(python3 -c '
import datetime
t = (datetime.date.today() - datetime.date(1970, 1, 1)).days
print(t, t - (t + 3) % 7)')

# study DATA: sessions of 45 minutes today (Physiology) and 30 yesterday (no
# course), reviews today; ten review answers today, eight passed.
study() {
  python3 - "$1/data.json" "$T" <<'PY'
import json, sys, time
path, t = sys.argv[1], int(sys.argv[2])
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
now = int(time.time() * 1000)
subjects = [rec(id="s1", name="Physiology", color=2, exam_day=-1)]
sessions = [rec(id="f1", subject_id="s1", minutes=45, day=t), rec(id="f2", subject_id="", minutes=30, day=t - 1)]
revlog = [rec(id="r%d" % i, card="c%d" % i, deck="d", note="n", at=now - 60000, day=t, grade=3 if i < 8 else 1,
              state=2, ivl=5, lastivl=3, dur=5000, kind=1) for i in range(10)]
daystats = [rec(id="d1", day=t, reviews=10)]
json.dump({"format": 1, "collections": {"subjects": subjects, "sessions": sessions, "revlog": revlog,
                                        "daystats": daystats}}, open(path, "w"), indent=1)
PY
}

# run NAME LANG KIND MORE: Stats on a data folder, empty or with study.
run() {
  local name=$1 lang=$2 kind=$3 more=$4 data="$SCRATCH/$1" script="$SCRATCH/$1.txt"
  mkdir -p "$data"
  # The sidebar: at the left, mirrored to the right in Arabic.
  SIDEBAR_X=100
  [ "$lang" != ar ] || SIDEBAR_X=1180
  write_settings "$data" "$lang" "\"week_start\": 0, \"daily_goal\": 60${more:+, $more}"
  [ "$kind" = empty ] || study "$data"
  {
    echo "size $WIDE"
    echo "untranslated"
    echo "frames 10"
    echo "clipped"
    # the sidebar scrolled to its end first: at text size 1.6 Stats is below
    echo "move $SIDEBAR_X 400"
    echo "wheel -20"
    echo "frames 3"
    echo "clicktext =Stats"
    echo "move 640 810"
    echo "frames 10"
    echo "screen"
    echo "stats"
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
  keep "$name"
  local log="$SCRATCH/$name.log"
  clicks_found "$log" "$name"
  grep -q '^SCREEN stats$' "$log" || fail "$name: the sidebar click didn't open Stats: $(grep '^SCREEN' "$log")"
  local want="STATS streak=0 best=0 week=0 rows=0 retention=-1"
  if [ "$kind" != empty ]; then
    local week=$((45 + (T - 1 >= W ? 30 : 0)))
    want="STATS streak=2 best=2 week=$week rows=$((T - 1 >= W ? 2 : 1)) retention=80"
  fi
  local got
  got=$(grep '^STATS ' "$log" | tail -n 1)
  [ "$got" = "$want" ] || fail "$name: '$got', not '$want'"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
for kind in empty study; do
  run "en-$kind" en $kind "$LIGHT"
  run "ar-$kind" ar $kind "$DARK, \"font_scale\": 1.6"
  if [ -n "${KEEP_SHOTS:-}" ]; then
    run "en16-$kind" en $kind "$DARK, \"font_scale\": 1.6"
    run "ar10-$kind" ar $kind "$LIGHT"
  fi
done
echo "stats test passed"
