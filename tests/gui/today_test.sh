#!/usr/bin/env bash
# The Today screen in a real window. A new data folder starts on Today with
# the sample deck's cards waiting ("... cards to review", "Start review"
# opens the Cards review). Then, on a student's day put into data.json (a
# course with an exam in five days, a class and a busy hour later today, a
# review block running now and a study block after it, an overdue task, a
# revision topic due and a quiz question last answered wrong): the card shows
# the block now, "Later today", "Also waiting" and "This week" are drawn,
# nothing is cut ("clipped" prints nothing), ticking the overdue task marks it
# done today in data.json, and "Revise" opens the Planner's topics tab. Runs:
# English (dark, 1.0) and Arabic (light, 1.6, the miss recorder on), each
# shot wide (1280x820) and narrow (380x700); KEEP_SHOTS=DIR keeps the shots,
# and then English light at 1.6 and Arabic dark at 1.0 are shot as well.
#   today_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
read -r T NOW < <(python3 -c '
import datetime
n = datetime.datetime.now()
print((n.date() - datetime.date(1970, 1, 1)).days, n.hour * 60 + n.minute)')
# The blocks need room before midnight: late in the day they would cross it.
if [ "$NOW" -gt $((20 * 60)) ] || [ "$NOW" -lt 20 ]; then
  echo "SKIP: the day's blocks don't fit at this hour ($NOW)"
  exit 0
fi

# A first start: the sample deck and quiz.
SEED="$SCRATCH/seed"
mkdir -p "$SEED"
write_settings "$SEED" en
: > "$SCRATCH/seed.txt"
printf '%s\n' "size 1280 820" "frames 10" "screen" "today" "wait_text 2 to review" "shot $SCRATCH/seed-first-wide.ppm" \
  "clicktext Start review" "frames 5" "screen" "cards" "quit" > "$SCRATCH/seed.txt"
run_program "$SEED" "$SCRATCH/seed.txt" "$SCRATCH/seed.log" "first start"
keep seed
grep -q '^WAIT_TEXT_MISSING' "$SCRATCH/seed.log" && fail "first start: no cards to review on Today"
clicks_found "$SCRATCH/seed.log" "first start"
mapfile -t screens < <(grep '^SCREEN ' "$SCRATCH/seed.log")
[ "${screens[*]}" = "SCREEN dashboard SCREEN flashcards" ] || fail "first start: screens ${screens[*]}"
grep -q '^TODAY greeting=Good [a-z]* card=none item=- later=0 waiting=0,0,0 week_minutes=0$' "$SCRATCH/seed.log" ||
  { grep '^TODAY' "$SCRATCH/seed.log"; fail "first start: the Today line"; }
grep -q '^CARDS page=2 ' "$SCRATCH/seed.log" || fail "first start: Start review did not open the review"

# The student's day on top of the samples (the cards as the first start left
# them, before the review above).
python3 - "$SEED/data.json" "$SCRATCH/day.json" "$T" "$NOW" <<'PY'
import json, sys
src, out, t, now = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = json.load(open(src))
c = data["collections"]
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
wd = (t + 3) % 7  # Monday 0; day 0 was a Thursday
c["subjects"] = [rec(id="s1", name="Physiology and pathophysiology", code="PHY", color=2, exam_day=t + 5,
                     exam_minute=-1)]
c["classes"] = [rec(id="c1", subject_id="s1", title="Physiology lecture", code="", kind="lecture", weekday=wd,
                    start=now + 200, end=now + 230, location="Hall A", teacher="", from_day=t - 30, to_day=-1,
                    source=""),
                rec(id="c2", subject_id="", title="Shift at the pharmacy", code="", kind="busy", weekday=wd,
                    start=now + 100, end=now + 130, location="", teacher="", from_day=t - 30, to_day=-1, source="")]
c["blocks"] = [rec(id="b1", day=t, start=now - 10, end=now + 40, task_id="", subject_id="s1", auto=False,
                   kind="review", status="planned", minutes_done=0),
               rec(id="b2", day=t, start=now + 50, end=now + 80, task_id="", subject_id="s1", auto=False,
                   kind="study", status="planned", minutes_done=0)]
c["tasks"] = [rec(id="t1", title="Essay", subject_id="s1", due_day=t - 1, minutes=60, priority=2, done=False)]
c["topics"] = [rec(id="o1", subject_id="s1", title="Cardiac cycle", task_id="", ease=2.5, interval=3, reps=2,
                   lapses=0, due=t, last_review=t - 3)]
qid = next(q["id"] for q in c["questions"] if not q.get("deleted"))
c["qstate"] = [rec(id=qid, stab=1.0, diff=5.0, last_review=t - 1, due=t + 3, interval=4, state=2, reps=1,
                   lapses=1, seen=1, right=0, last_ok=False)]
c["planprefs"] = [rec(id="planner", auto_reschedule=False)]
json.dump(data, open(out, "w"))
PY

say() { printf '%s\n' "$@" >> "$SCRIPT"; }
shots() {
  say "frames 3" "shot $SCRATCH/$NAME-$1-wide.ppm" "clipped @$1-wide" "size 380 700" "frames 6" \
      "shot $SCRATCH/$NAME-$1-narrow.ppm" "move 190 400" "wheel -30" "frames 4" "shot $SCRATCH/$NAME-$1-narrow-end.ppm" \
      "clipped @$1-narrow" "wheel 60" "size 1280 820" "frames 6" "move 640 400"
}

# run NAME LANG MORE [look]: the walk on a copy of the day; "look" only shoots.
run() {
  NAME=$1
  local lang=$2 more=$3 data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$1.txt"
  mkdir -p "$data"
  cp "$SCRATCH/day.json" "$data/data.json"
  write_settings "$data" "$lang" "\"account_name\": \"sara\", \"daily_goal\": 30${more:+, $more}"
  : > "$SCRIPT"
  say "size 1280 820" "untranslated" "frames 10" "screen" "today" "clipped"
  say "move 640 400" "wait_text 2 =Later today"
  say "wheel -30" "frames 4" "wait_text 2 =Also waiting" "wait_text 2 =This week" "wheel 60" "frames 4"
  shots day
  if [ "${4:-}" != look ]; then
    say "# a tall window, so that the whole page is in sight at text size 1.6"
    say "size 1280 1180" "frames 6" "move 640 400" "wheel 60" "frames 4" "shot $SCRATCH/$NAME-tall.ppm"
    say "# the overdue task ticked from the box left of its title"
    say "clicknear -45 0 =Essay" "frames 5" "today"
    say "# Revise opens the Planner's topics"
    say "clicktext =Revise" "frames 5" "screen" "planner"
    say "open dashboard" "frames 5" "clicktext Start review" "frames 5" "screen" "cards"
  fi
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$1.log" "$1" 120
  keep "$1"
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  local missing
  missing=$(grep '^WAIT_TEXT_MISSING' "$log" || true)
  [ -z "$missing" ] || fail "$name: never shown: $missing"
  local cut
  cut=$(grep '^CLIPPED' "$log" || true)
  [ -z "$cut" ] || fail "$name: cut texts: $cut"
  mapfile -t lines < <(grep '^TODAY ' "$log")
  [[ "${lines[0]}" =~ ^TODAY\ greeting=Good\ [a-z]+,\ Sara\ card=now\ item=b1\ later=([0-9]+)\ waiting=0,1,1\ week_minutes=0$ ]] ||
    fail "$name: the first Today line: ${lines[0]}"
  # Later today: the study block, the busy hour, the class and the task.
  [ "${BASH_REMATCH[1]}" -ge 4 ] || fail "$name: later=${BASH_REMATCH[1]}"
  local later=${BASH_REMATCH[1]}
  [[ "${lines[1]}" == *" later=$((later - 1)) "* ]] || fail "$name: after the tick: ${lines[1]}"
  mapfile -t screens < <(grep '^SCREEN ' "$log")
  [ "${screens[*]}" = "SCREEN dashboard SCREEN planner SCREEN flashcards" ] || fail "$name: screens ${screens[*]}"
  grep -q '^PLANNER tab=2 ' "$log" || fail "$name: Revise did not open the topics tab"
  grep -q '^CARDS page=2 ' "$log" || fail "$name: Start review did not open the review"
  python3 - "$SCRATCH/$name/data.json" "$T" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
t = int(sys.argv[2])
task = next(r for r in data["tasks"] if r["id"] == "t1")
assert task["done"] is True and task["done_day"] == t, task
PY
  ALLOWED='^(Vardel Dedur|Debug|Essay|Cardiac cycle|Physiology and pathophysiology|Physiology lecture|Shift at the pharmacy|PHY|Hall A)$'
  # Today's own texts: those drawn before the walk leaves it.
  sed '/^SCREEN planner/q' "$log" > "$SCRATCH/$name-today.log"
  no_misses "$SCRATCH/$name-today.log" "$name"
}

run en en "$DARK"
check en
run ar ar "$LIGHT, \"font_scale\": 1.6"
check ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  run en-light-16 en "$LIGHT, \"font_scale\": 1.6" look
  run ar-dark ar "$DARK" look
fi
echo "PASS"
