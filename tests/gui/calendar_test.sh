#!/usr/bin/env bash
# The Calendar screen through clicks and keys only, over a week with a
# weekly lab meeting, two study blocks, an all-day field trip and two open
# tasks: it opens in the Week view; a double-click at 10:40 on Wednesday opens
# "Event" on 10:30-11:30, saved as "Every week"; one occurrence of the lab
# meeting dragged to 16:30 ("Moved this one only - ..."); "I did it - log the
# minutes" on a block; a 60-minute block dragged to 23:30 lands at 23:00-24:00;
# in the Month view a task dragged from the tray onto the field trip's cell
# ("On the calendar: ..."); "Plan my study time"; the load slider set to
# 7.9 h. data.json is checked after the run. Run in English and in Arabic
# (with the miss recorder on), and once in a narrow window (Month view,
# "Earlier" to the first of the previous month). At text size 1.6 in English
# and Arabic, in a 1280x820 and a 340x480 window: the week shows its seven
# days where they fit, the three-day form where they don't, and no calendar
# text is cut without "…" (the cut-text recorder).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own (with the short
# label Today's card makes of a course's name) and the program's name.
ALLOWED='^(Vardel Dedur|Debug|Lab meeting|Field trip|Read chapter 3|Essay draft|Physiology|PH|Study group)$'

# Days: today T, the first day W of its week (weeks start on Saturday, the
# settings' default), the field trip's day F (tomorrow when it is in this
# month, else today), today's column TC and Wednesday's column WC in the week.
read -r T W F TC WC < <(python3 -c '
import datetime
d = datetime.date.today()
t = (d - datetime.date(1970, 1, 1)).days
nxt = d + datetime.timedelta(days=1)
f = t + 1 if nxt.month == d.month else t
tc = (d.weekday() - 5) % 7
print(t, t - tc, f, tc, (2 - 5) % 7)')

make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang" "${THEME:-}"
  python3 - "$data/data.json" "$T" "$F" <<'PY'
import json, sys
path, t, f = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
codes = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
weekday = (t + 3) % 7  # day 0 was a Thursday
subjects = [rec(id="s1", name="Physiology", color=2)]
events = [rec(id="e1", title="Lab meeting", kind="event", day=t - 14, start=780, end=840,
              rrule="FREQ=WEEKLY;BYDAY=" + codes[weekday], priority=3, exdates=[]),
          rec(id="e2", title="Field trip", kind="event", day=f, start=-1, end=-1, priority=3, exdates=[])]
tasks = [rec(id="t1", title="Read chapter 3", subject_id="s1", due_day=t + 10, minutes=120, priority=2, done=False),
         rec(id="t2", title="Essay draft", subject_id="s1", due_day=t + 5, minutes=60, priority=3, done=False)]
blocks = [rec(id="b1", day=t, start=900, end=960, task_id="t2", subject_id="s1", auto=False, kind="study",
              status="planned", minutes_done=0),
          rec(id="b2", day=t, start=540, end=600, task_id="t2", subject_id="s1", auto=False, kind="study",
              status="planned", minutes_done=0)]
# No replanning by itself: the blocks stay where the test puts them.
prefs = [rec(id="planner", auto_reschedule=False)]
json.dump({"format": 1, "collections": {"subjects": subjects, "events": events, "tasks": tasks,
                                        "blocks": blocks, "planprefs": prefs}}, open(path, "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "open calendar"
    echo "frames 5"
    echo "calendar"
    echo "shot $SCRATCH/$name-week.ppm"
    echo "# a double-click at 10:40 on Wednesday"
    echo "grid_dclick $WC 640"
    echo "frames 5"
    echo "calendar"
    echo "shot $SCRATCH/$name-editor.ppm"
    echo "clicktext Clinic shift, dentist, study group..."
    echo "type Study group"
    echo "clicktext Doesn't repeat"
    echo "frames 2"
    echo "clicktext =Every week"
    echo "frames 2"
    echo "clicktext =Add"
    echo "frames 3"
    echo "toasts"
    echo "# today's lab meeting, 13:00, dragged to 16:30"
    echo "grid_drag $TC 785 $TC 990"
    echo "frames 3"
    echo "toasts"
    echo "# the month: a task from the tray onto the field trip's day"
    echo "clicktext =Month"
    echo "frames 3"
    echo "calendar"
    echo "shot $SCRATCH/$name-month.ppm"
    echo "dragtext Read chapter 3 => Field trip"
    echo "frames 3"
    echo "toasts"
    echo "# back in the week, the 09:00 block: the item panel, then logged"
    echo "clicktext =Week"
    echo "frames 3"
    echo "grid_click $TC 570"
    echo "frames 3"
    echo "calendar"
    echo "shot $SCRATCH/$name-panel.ppm"
    echo "clicktext I did it - log the minutes"
    echo "frames 3"
    echo "toasts"
    echo "# the day's end in view, the 15:00 block to 23:30"
    echo "move 600 600"
    echo "wheel -30"
    echo "frames 3"
    echo "grid_drag $TC 905 $TC 1410"
    echo "frames 3"
    echo "toasts"
    echo "clicktext Plan my study time"
    echo "frames 3"
    echo "toasts"
    echo "clicktext =Agenda"
    echo "frames 3"
    echo "shot $SCRATCH/$name-agenda.ppm"
    echo "clicktext =Settings"
    echo "frames 3"
    echo "ctrlclicktext 8.0 h"
    echo "frames 2"
    echo "key CtrlA"
    echo "type 7.9"
    echo "key Enter"
    echo "frames 3"
    echo "shot $SCRATCH/$name-settings.ppm"
    echo "clicktext =Close"
    echo "frames 3"
    echo "clicktext Workload"
    echo "frames 3"
    echo "shot $SCRATCH/$name-workload.ppm"
    echo "clicktext =Close"
    echo "frames 3"
    echo "clicktext =Day"
    echo "frames 3"
    echo "shot $SCRATCH/$name-day.ppm"
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 30"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  grep '^CLICKTEXT_MISSING\|^GRID_MISSING' "$log" && fail "$name: a text or the grid was not on show"
  mapfile -t states < <(grep '^CALENDAR ' "$log")
  [[ "${states[0]}" == "CALENDAR view=1 anchor=$T narrow=0 "*" days=7 first_day=$W" ]] ||
    fail "$name: opened as ${states[0]}"
  [[ "${states[1]}" == *" editor_open=1 editor_id=- editor_day=$((W + WC)) editor_start=630 editor_end=690 "* ]] ||
    fail "$name: the double-click: ${states[1]}"
  [[ "${states[2]}" == "CALENDAR view=2 "* ]] || fail "$name: the month: ${states[2]}"
  [[ "${states[3]}" == *" selected=b2 selected_day=$T "* ]] || fail "$name: the block's panel: ${states[3]}"
  grep -q '^TOAST info [0-9.]*: Moved this one only - the others stay where they are\.$' "$log" ||
    { grep '^TOAST' "$log"; fail "$name: no notice of the moved occurrence"; }
  grep -q '^TOAST info [0-9.]*: On the calendar: ' "$log" || { grep '^TOAST' "$log"; fail "$name: no tray drop"; }
  grep -q '^TOAST [a-z]* [0-9.]*: Planned [0-9]* blocks\? (' "$log" || { grep '^TOAST' "$log"; fail "$name: no plan"; }
  if [ "$name" = ar ]; then
    local misses
    # A line made only of the student's own texts, times and the short hour
    # and minute marks ("1h 30m", which stay as they are) needs no entry.
    misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" | python3 -c '
import re, sys
own = ["Vardel Dedur", "Lab meeting", "Field trip", "Read chapter 3", "Essay draft", "Physiology", "Study group"]
for line in sys.stdin:
    rest = line.rstrip("\n")
    for t in own:
        rest = rest.replace(t, " ")
        # and its start cut with "…"
        for k in range(len(t) - 1, 0, -1):
            rest = rest.replace(t[:k].rstrip() + "\u2026", " ")
    rest = re.sub(r"\b[0-9]+[dhm]\b|[0-9:.;()+-]", " ", rest)
    if re.search("[A-Za-z]", rest):
        print(line.rstrip("\n"))
' || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi
  python3 - "$SCRATCH/$name/data.json" "$T" "$((W + WC))" "$F" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
t, wed, f = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
live = lambda name: [r for r in data.get(name, []) if not r.get("deleted")]
events = {e["id"]: e for e in live("events")}
new = [e for e in events.values() if e.get("title") == "Study group"]
assert len(new) == 1, new
assert new[0]["day"] == wed and new[0]["start"] == 630 and new[0]["end"] == 690, new[0]
assert new[0]["rrule"] == "FREQ=WEEKLY;BYDAY=WE", new[0]
assert t in events["e1"]["exdates"], events["e1"]
moved = [e for e in events.values() if e.get("title") == "Lab meeting" and e["id"] != "e1"]
assert len(moved) == 1 and moved[0]["day"] == t and moved[0]["start"] == 990 and moved[0]["end"] == 1050, moved
assert not moved[0].get("rrule"), moved[0]
blocks = {b["id"]: b for b in live("blocks")}
assert blocks["b1"]["start"] == 1380 and blocks["b1"]["end"] == 1440, blocks["b1"]
assert blocks["b2"]["status"] == "done", blocks["b2"]
sessions = live("sessions")
assert len(sessions) == 1 and sessions[0]["minutes"] == 60 and sessions[0]["day"] == t, sessions
placed = [b for b in blocks.values() if b.get("task_id") == "t1"]
assert any(b["day"] == f for b in placed), placed
prefs = [p for p in live("planprefs") if p["id"] == "planner"]
assert len(prefs) == 1 and prefs[0]["load_max"] == 465, prefs
PY
}

# The narrow window: the Month view first, "Earlier" to the first day of the
# previous month.
narrow() {
  local data="$SCRATCH/narrow"
  make_data "$data" en
  local earlier=$'\xee\x81\xb2'
  {
    echo "size 640 800"
    echo "frames 10"
    echo "open calendar"
    echo "frames 5"
    echo "calendar"
    echo "shot $SCRATCH/narrow-month.ppm"
    echo "clicktext $earlier"
    echo "frames 3"
    echo "calendar"
    echo "quit"
  } > "$SCRATCH/narrow.txt"
  run_program "$data" "$SCRATCH/narrow.txt" "$SCRATCH/narrow.log" narrow 120
  grep '^CLICKTEXT_MISSING' "$SCRATCH/narrow.log" && fail "narrow: Earlier not on show"
  local first
  first=$(python3 -c '
import datetime
d = datetime.date.today().replace(day=1)
p = (d - datetime.timedelta(days=1)).replace(day=1)
print((p - datetime.date(1970, 1, 1)).days)')
  mapfile -t states < <(grep '^CALENDAR ' "$SCRATCH/narrow.log")
  [[ "${states[0]}" == "CALENDAR view=2 anchor=$T narrow=1 "* ]] || fail "narrow: opened as ${states[0]}"
  [[ "${states[1]}" == "CALENDAR view=2 anchor=$first "* ]] || fail "narrow: Earlier gave ${states[1]}"
}

# Large text: the week at text size 1.6 in a 1280x820 and a 340x480 window,
# then the month, the agenda, the tray and the workload dialog, with the
# cut-text recorder on from the first frame of the calendar.
large() {
  local name=$1 lang=$2 w=$3 h=$4
  local data="$SCRATCH/$name"
  THEME='"font_scale": 1.6' make_data "$data" "$lang"
  {
    echo "size $w $h"
    echo "frames 10"
    echo "open calendar"
    echo "clipped"
    echo "frames 5"
    if [ "$w" -lt 600 ]; then echo "clicktext =3 days"; else echo "clicktext =Week"; fi
    echo "frames 3"
    echo "calendar"
    echo "shot $SCRATCH/$name-week.ppm"
    echo "clicktext =Month"
    echo "frames 3"
    echo "shot $SCRATCH/$name-month.ppm"
    echo "clicktext =Agenda"
    echo "frames 3"
    echo "clicktext Tray ("
    echo "frames 3"
    echo "shot $SCRATCH/$name-tray.ppm"
    if [ "$w" -lt 600 ]; then echo "clicktext More"; echo "frames 2"; fi
    echo "clicktext Workload"
    echo "frames 3"
    echo "shot $SCRATCH/$name-workload.ppm"
    echo "clipped"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
  local log="$SCRATCH/$name.log" days=7
  [ "$w" -lt 600 ] && days=3
  clicks_found "$log" "$name"
  local state
  state=$(grep '^CALENDAR ' "$log")
  [[ "$state" == "CALENDAR view=1 "*" days=$days "* ]] || fail "$name: the week at text size 1.6: $state"
  if grep -q '^CLIPPED ' "$log"; then
    grep '^CLIPPED ' "$log"
    fail "$name: calendar texts cut without an ellipsis"
  fi
}

run en en
keep en
check en
run ar ar
keep ar
check ar
narrow
keep narrow
large large en 1280 820
keep large
large large-ar ar 1280 820
keep large-ar
large large-narrow en 340 480
keep large-narrow
echo "calendar test passed"
