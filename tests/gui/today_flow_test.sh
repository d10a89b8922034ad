#!/usr/bin/env bash
# A student's first day through the screens only, from a new data folder
# (Today with the sample deck's cards waiting): an event later today in the
# Calendar's week grid; in the Planner an overdue task typed into the
# quick-add line (due yesterday, with "Make a course" ticked), the course's
# exam set on its page, a revision topic and "Plan the next days" (its blocks
# kept clear of the event); the sample quiz answered wrong in a Quizzes run.
# Then Today shows the now-or-next card (a planned block: the day's timeline
# holds classes and blocks, not events), "Later today", "Also waiting" (the
# mistake) and "This week"; ticking the overdue task marks it done today in
# data.json; Stats, opened from the sidebar, shows the week's line and bars
# and no course rows (no focus time).
#   today_flow_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Today T, the minute NOW, yesterday as YYYY-MM-DD, today's column TC in the
# week grid (weeks start on Saturday), and the event's minute E: between one
# and one and a half hours ahead, ten minutes past a half hour.
read -r T NOW YESTERDAY TC E < <(python3 -c '
import datetime
n = datetime.datetime.now()
d = n.date()
now = n.hour * 60 + n.minute
e = (now + 60) // 30 * 30 + 40
print((d - datetime.date(1970, 1, 1)).days, now, (d - datetime.timedelta(days=1)).isoformat(),
      (d.weekday() - 5) % 7, e)')
# The event and the blocks need room before midnight.
if [ "$NOW" -gt $((20 * 60)) ] || [ "$NOW" -lt 20 ]; then
  echo "SKIP: the day's items don't fit at this hour ($NOW)"
  exit 0
fi
# The week grid opens at 07:30 with nine hours or more in sight: scrolled to
# its top or its end when the event's minute lies outside them.
GRID_WHEEL=
if [ "$E" -lt 480 ]; then GRID_WHEEL=30; elif [ "$E" -gt 900 ]; then GRID_WHEEL=-30; fi

DATA="$SCRATCH/flow"
SCRIPT="$SCRATCH/flow.txt"
LOG="$SCRATCH/flow.log"
mkdir -p "$DATA"
write_settings "$DATA" en
say() { printf '%s\n' "$@" >> "$SCRIPT"; }
: > "$SCRIPT"
say "size 1280 820" "frames 10" "screen" "today" "wait_text 2 cards to review"
say "# the Calendar: an event later today, by a double-click on today's column"
say "clicktext =Calendar" "frames 5" "screen" "calendar"
[ -z "$GRID_WHEEL" ] || say "move 640 500" "wheel $GRID_WHEEL" "frames 3"
say "grid_dclick $TC $E" "frames 5" "calendar"
say "clicktext Clinic shift, dentist, study group..." "type Lab meeting" "clicktext =Add" "frames 3"
say "# the Planner: the overdue task and its course"
say "clicktext =Planner" "frames 5" "screen" "planner" "clicktext =Tasks" "frames 3"
say "clicktext Quick add: Lab report @Anatomy +Practicals fri 5pm 2h !high #writing"
say "type Essay @Anatomy $YESTERDAY 1h" "frames 3" "wait_text 2 Make a course \"Anatomy\"" "key Enter" "frames 5"
say "planner"
say "# the course's page: its exam next week"
say "clicktext =Close" "frames 3" "clicktext =Anatomy" "frames 3" "planner"
say "clicktext =No date" "frames 3" "clicktext =Next week" "frames 3"
say "# a revision topic of the course"
say "clicktext Revision topics" "frames 3" "clicktext =No subject" "frames 3" "clicktext =Anatomy" "frames 3"
say "clicktext + Topic (Enter)" "type Cardiac cycle" "key Enter" "frames 3" "planner"
say "# the study blocks"
say "clicktext Plan & analytics" "frames 3" "clicktext =Plan the next days" "frames 5"
say "wait_text 2 See it on the calendar" "planner"
say "# the sample quiz, answered wrong"
say "clicktext =Quizzes" "frames 5" "screen" "clicktext Sample quiz" "frames 3" "clicktext Take a quiz" "frames 3"
say "clicktext More options" "frames 3" "clicktext =Custom" "frames 3" "move 700 500" "wheel -30" "frames 3"
say "clicktext =Start" "frames 3" "quizzes" "clicktext =Cramming" "clicktext =Check answer" "frames 3"
say "clicktext =Finish" "frames 3" "quizzes"
say "# Today"
say "clicktext =Today" "frames 5" "screen" "today" "move 640 400" "wait_text 2 =Later today"
say "wheel -30" "frames 4" "wait_text 2 =Also waiting" "wait_text 2 =This week" "wheel 60" "frames 4"
say "shot $SCRATCH/flow-today.ppm" "wait_text 2 =Essay" "clicknear -45 0 =Essay" "frames 5" "today"
say "# Stats from the sidebar (scrolled to its end first)"
say "move 100 400" "wheel -20" "frames 3" "clicktext =Stats" "move 640 810" "frames 10" "screen" "stats"
say "wait_text 2 goal met on" "wait_text 2 The dashed line is your" "wait_text 2 No focus time this week yet."
say "shot $SCRATCH/flow-stats.ppm" "frames 30" "quit"
run_program "$DATA" "$SCRIPT" "$LOG" flow 120
keep flow

clicks_found "$LOG" flow
grep '^GRID_MISSING' "$LOG" && fail "no grid on show in the Calendar"
missing=$(grep '^WAIT_TEXT_MISSING' "$LOG" || true)
[ -z "$missing" ] || fail "never shown: $missing"
mapfile -t screens < <(grep '^SCREEN ' "$LOG")
[ "${screens[*]}" = "SCREEN dashboard SCREEN calendar SCREEN planner SCREEN quizzes SCREEN dashboard SCREEN stats" ] ||
  fail "screens: ${screens[*]}"
grep -q '^TODAY greeting=Good [a-z]* card=none item=- later=0 waiting=0,0,0 week_minutes=0$' "$LOG" ||
  { grep '^TODAY' "$LOG"; fail "first start: the Today line"; }
# The double-click opens the editor on the half hour, for an hour.
start=$(((E - 10) / 30 * 30))
grep -q "^CALENDAR .* editor_open=1 editor_id=- editor_day=$T editor_start=$start editor_end=$((start + 60)) " "$LOG" ||
  { grep '^CALENDAR' "$LOG"; fail "the event editor"; }
grep -q '^QUIZ_RESULT correct=0 questions=1 mistakes=1 ' "$LOG" || { grep '^QUIZ' "$LOG"; fail "the quiz run"; }
mapfile -t lines < <(grep '^TODAY ' "$LOG" | tail -n 2)
# The card: a block running now, else the next block or the event; Later
# today holds at least the event or the task; one mistake waiting.
[[ "${lines[0]}" =~ ^TODAY\ greeting=Good\ [a-z]+\ card=(now|next)\ item=([^-\ ][^\ ]*)\ later=([0-9]+)\ waiting=0,1,[01]\ week_minutes=0$ ]] ||
  fail "Today: ${lines[0]}"
item=${BASH_REMATCH[2]} later=${BASH_REMATCH[3]}
[ "$later" -ge 1 ] || fail "Later today: $later rows"
[[ "${lines[1]}" == *" later=$((later - 1)) "* ]] || fail "after the tick: ${lines[1]}"
grep -q '^STATS streak=0 best=0 week=0 rows=0 retention=-1$' "$LOG" || { grep '^STATS' "$LOG"; fail "the stats line"; }
python3 - "$DATA/data.json" "$T" "$item" <<'PY' || fail "data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
t, item = int(sys.argv[2]), sys.argv[3]
live = lambda name: [r for r in data.get(name, []) if not r.get("deleted")]
course = [s for s in live("subjects") if s["name"] == "Anatomy"]
assert len(course) == 1 and t < course[0]["exam_day"] <= t + 7, course
sid = course[0]["id"]
task = [r for r in live("tasks") if r["title"] == "Essay"]
assert len(task) == 1 and task[0]["subject_id"] == sid, task
assert task[0]["done"] is True and task[0]["done_day"] == t, task
events = [e for e in live("events") if e["title"] == "Lab meeting"]
assert len(events) == 1 and events[0]["day"] == t, events
topics = [o for o in live("topics") if o["title"] == "Cardiac cycle"]
assert len(topics) == 1 and topics[0]["subject_id"] == sid, topics
blocks = [b for b in live("blocks") if b.get("auto")]
assert blocks, "no planned blocks"
ev = events[0]
clash = [b for b in blocks if b["day"] == t and b["start"] < ev["end"] and ev["start"] < b["end"]]
assert not clash, (ev, clash)
# The card shows one of today's planned blocks.
assert any(b["id"] == item and b["day"] == t for b in blocks), item
wrong = [q for q in live("qstate") if q["id"] == "sample-question-1"]
assert len(wrong) == 1 and wrong[0]["last_ok"] is False, wrong
PY
echo "PASS"
