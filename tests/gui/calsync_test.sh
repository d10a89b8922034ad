#!/usr/bin/env bash
# The Calendar's "Other calendars" dialog through the screen only, over a
# plan of 12 items to export (3 weekly classes, 3 study blocks, 2 tasks, a
# project, a course exam and 2 events of the student's own):
# - with no calendars the main page says "None yet. ...";
# - a .ics file of 5 events is imported ("Hospital rota: 5 events added."),
#   and its events show in the week view; "Remove it" in its options takes
#   them away; imported again, it is renamed and its busy flag turned off;
# - the plan exported through page 4 ("Saved 12 events. ..." and the
#   "Saved <path>" notice), then "Only the timetable" to a path without
#   ".ics", which gets it;
# - the own export imported back adds nothing ("..., 12 of Vardel Dedur's
#   own left out."); a missing file gives "Couldn't read <path>".
# data.json and the written files are checked after each run. Runs: English
# light, English dark, Arabic (with the miss recorder on) and English at text
# size 1.6; the main page, the options popup and pages 3 and 4 are shot in
# each; KEEP_SHOTS=DIR keeps the shots.
#   calsync_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

F="$SCRATCH/files"
mkdir -p "$F"
# The program's today, and a rota of 5 events on it in local time.
T=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1970, 1, 1)).days)')
python3 - "$F/rota.ics" <<'PY'
import datetime, sys
d = datetime.date.today().strftime("%Y%m%d")
lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//rota//EN", "X-WR-CALNAME:Hospital rota"]
for n, (title, hour) in enumerate([("Ward round", 8), ("Clinic", 10), ("Theatre", 12), ("Handover", 14),
                                   ("Teaching", 16)]):
    lines += ["BEGIN:VEVENT", "UID:rota-%d@hospital.example" % n, "DTSTAMP:20260101T000000Z",
              "DTSTART:%sT%02d0000" % (d, hour), "DTEND:%sT%02d5000" % (d, hour), "SUMMARY:" + title,
              "END:VEVENT"]
lines.append("END:VCALENDAR")
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

# Texts that stay as they are in Arabic: the student's own and the program's name.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Ward round|Clinic|Theatre|Handover|Teaching|Physiology|Pharmacology|Anatomy|PH|PC|AN|Essay draft|Lab report|Poster|Study group|Journal club|Ward rota|Hospital rota)$'

make_data() {
  python3 - "$1/data.json" "$T" <<'PY'
import json, sys
path, t = sys.argv[1], int(sys.argv[2])
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
subjects = [rec(id="s1", name="Physiology", code="PH"), rec(id="s2", name="Pharmacology", code="PC"),
            rec(id="s3", name="Anatomy", code="AN", exam_day=t + 20)]
# The classes start after this week: the week view shows the rota alone.
classes = [rec(id="c%d" % i, title=name, subject_id=sid, weekday=wd, start=start, end=start + 90, kind="lecture",
               from_day=t + 8, to_day=-1)
           for i, (name, sid, wd, start) in enumerate([("Physiology", "s1", 0, 540), ("Pharmacology", "s2", 2, 600),
                                                       ("Anatomy", "s3", 4, 480)])]
blocks = [rec(id="b%d" % i, day=t + 1 + i, start=1080, end=1140, task_id="t1", subject_id="s1", auto=False,
              kind="study", status="planned", minutes_done=0) for i in range(3)]
tasks = [rec(id="t1", title="Essay draft", subject_id="s1", due_day=t + 6, minutes=120, priority=2, done=False),
         rec(id="t2", title="Lab report", subject_id="s2", due_day=t + 9, minutes=60, priority=3, done=False)]
projects = [rec(id="p1", title="Poster", subject_id="s3", due_day=t + 12, done=False)]
events = [rec(id="e1", title="Study group", kind="event", day=t + 2, start=1200, end=1260, priority=3, exdates=[]),
          rec(id="e2", title="Journal club", kind="event", day=t + 4, start=-1, end=-1, priority=3, exdates=[])]
prefs = [rec(id="planner", auto_reschedule=False)]
json.dump({"format": 1, "collections": {"subjects": subjects, "classes": classes, "blocks": blocks, "tasks": tasks,
                                        "projects": projects, "events": events, "planprefs": prefs}},
          open(path, "w"), indent=1)
PY
}

source "$(dirname "$0")/calsync_steps.sh"

# run NAME LANG MORE: one program start through every step.
run() {
  NAME=$1
  local lang=$2 data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$1.txt"
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, '"$3"
  make_data "$data"
  : > "$SCRIPT"
  local own="$data/exports/Vardel Dedur.ics"
  say "size 1280 820" "untranslated" "frames 10" "open calendar" "frames 5"
  say "clicktext Other calendars" "frames 4"
  say "wait_text 2 =None yet. Their events show on your calendar and keep study time free."
  shot main-empty
  say "# the rota imported; its events in the week"
  say "clicktext =Import a .ics file" "frames 3"
  type_over "/path/to/calendar.ics" "$F/rota.ics"
  say "clicktext =Import" "frames 2"
  say "wait_text 10 =Hospital rota: 5 events added."
  shot import
  back "$lang"
  say "wait_text 2 =Hospital rota" "clicktext =Close" "frames 4"
  say "wait_text 3 =Clinic" "wait_text 2 =Theatre"
  shot week
  say "# removed: its events go"
  say "clicktext Other calendars" "frames 4" "clicktext =..." "frames 3" "clicktext =Remove it" "frames 3"
  say "wait_text 2 =None yet. Their events show on your calendar and keep study time free."
  say "# imported again, renamed and not busy"
  say "clicktext =Import a .ics file" "frames 3"
  type_over "/path/to/calendar.ics" "$F/rota.ics"
  say "clicktext =Import" "frames 2" "wait_text 10 =Hospital rota: 5 events added."
  say "# a missing file"
  type_over "$F/rota.ics" "$F/missing.ics"
  say "clicktext =Import" "frames 2" "wait_text 10 =Couldn't read $F/missing.ics"
  shot import-missing
  back "$lang"
  say "clicktext =..." "frames 3"
  shot options
  say "clicknear 0 $NAME_DY =Name" "frames 2" "key CtrlA" "key Delete" "type Ward rota" "key Enter" "frames 2"
  say "clicktext =Its events keep study time free" "frames 2" "key Escape" "frames 3"
  say "wait_text 2 =Ward rota"
  shot main
  say "# the plan exported, then the timetable alone to a path without .ics"
  say "clicktext =Export Vardel Dedur's calendar to a .ics file" "frames 3"
  say "wait_text 2 =$own"
  say "clicktext =Export" "frames 3"
  say "wait_text 10 =Saved 12 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar."
  say "toasts"
  shot export
  say "clicktext =Only the timetable" "frames 2"
  type_over "$own" "$F/classes"
  say "clicktext =Export" "frames 3"
  say "wait_text 10 =Saved 3 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar."
  say "toasts"
  back "$lang"
  say "# the own export imported back"
  say "clicktext =Import a .ics file" "frames 3"
  type_over "/path/to/calendar.ics" "$own"
  say "clicktext =Import" "frames 2"
  say "wait_text 10 =Vardel Dedur: 0 events added, 12 of Vardel Dedur's own left out."
  back "$lang"
  say "clicktext =Close" "frames 3" "untranslated" "frames 10" "quit"

  local log="$SCRATCH/$NAME.log"
  run_program "$data" "$SCRIPT" "$log" "$NAME" 300
  keep "$NAME"
  found "$log" "$NAME"
  if [ "$lang" = ar ]; then
    local misses
    misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$data/data.json" "$F/rota.ics" "$F/missing.ics" "$F/classes" \
        "$own" || true)
    [ -z "$misses" ] || fail "$NAME: drawn without an Arabic entry: $misses"
  fi
  python3 - "$data/data.json" "$log" "$lang" "$own" "$F/classes.ics" "$F/classes" <<'PY' ||
import json, os, sys
data = json.load(open(sys.argv[1]))["collections"]
lang, own, classes, bare = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
toasts = [l.split(": ", 1)[1].strip() for l in open(sys.argv[2], encoding="utf-8") if l.startswith("TOAST ")]
cals = data.get("calendars", [])
live = [c for c in cals if not c.get("deleted")]
gone = [c for c in cals if c.get("deleted")]
assert len(gone) == 1 and len(live) == 2, cals
ward = [c for c in live if c["name"] == "Ward rota"]
assert len(ward) == 1, live
ward = ward[0]
assert ward["kind"] == "file" and ward["busy"] is False and ward["url"].endswith("/rota.ics"), ward
mine = [c for c in live if c["name"] == "Vardel Dedur"]
assert len(mine) == 1 and mine[0]["busy"] is True and mine[0]["url"] == own, live
events = data.get("events", [])
by_cal = lambda cid, dead: [e for e in events if e.get("calendar_id") == cid and bool(e.get("deleted")) == dead]
assert len(by_cal(ward["id"], False)) == 5, events
assert sorted(e["title"] for e in by_cal(ward["id"], False)) == ["Clinic", "Handover", "Teaching", "Theatre",
                                                                 "Ward round"]
# The removed calendar's events went with it.
removed = [e for e in events if e.get("deleted") and e["id"] not in {x["id"] for x in by_cal(ward["id"], False)}]
assert len(removed) == 5, events
assert not by_cal(mine[0]["id"], False), events
# The two files: everything (12 items) and the timetable alone at the path with .ics.
text = open(own, encoding="utf-8").read()
assert text.count("BEGIN:VEVENT") == 12, text
assert not os.path.exists(bare)
text = open(classes, encoding="utf-8").read()
assert text.count("BEGIN:VEVENT") == 3 and text.count("vd-class-") == 3, text
if lang != "ar":
    for want in ["Saved " + own, "Saved " + classes]:
        assert want in toasts, (want, toasts)
PY
    fail "$NAME: data.json, the files or the notices"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
NAME_DY=28
run en_light en "$LIGHT"
run en_dark en "$DARK"
run ar ar "$LIGHT"
NAME_DY=45
run en_big en "$LIGHT, \"font_scale\": 1.6"
echo "other calendars test passed"
