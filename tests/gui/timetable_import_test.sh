#!/usr/bin/env bash
# The Timetable tab's two import sections through the screen only, with a
# fake AI server that reads timetable pictures:
# - a file dropped over each section fills that section's path field;
# - week.xlsx typed and read: its count line names the sheet "Week B"; one
#   row unticked, a term set, saved (the notice); the same file again
#   replaces the first import;
# - timetable.bmp gives the picture message and a 20 MB JPEG the too-big one,
#   neither asking the AI; timetable.png is read by the AI (the waiting line,
#   then the found rows with warnings) and saved;
# - the year calendar: a JSON calendar with bad entries shows its rows and
#   warnings, then year.json is read and saved as all-day events.
# data.json is checked after each run. Runs: English dark, English light,
# English dark at text size 1.6 and Arabic (with the miss recorder on); both
# sections are shot wide (1280x820) and narrow (380x700); KEEP_SHOTS=DIR keeps
# the shots.
#   timetable_import_test.sh PROGRAM
PROGRAM=$1
FIXTURES="$(cd "$(dirname "$0")/../plan/timetable/fixtures" && pwd)"
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

WIDE="1280 820"
NARROW="380 700"
F="$SCRATCH/files"
mkdir -p "$F"
cp "$FIXTURES/week.xlsx" "$FIXTURES/timetable.png" "$FIXTURES/timetable.bmp" "$FIXTURES/year.json" "$F/"
# A JPEG over the 15 MB the AI is given: only its name and size are looked at.
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xd8\xff\xe0" + bytes(20 * 1024 * 1024))' "$F/big.jpg"
# A year calendar with a bad date and an unknown kind among its entries.
cat > "$F/term.json" <<'EOF'
{"events": [{"title": "Winter break", "date": "2026-12-20", "end_date": "2027-01-02", "kind": "event"},
 {"title": "Finals", "date": "2027-01-10", "kind": "exam"},
 {"title": "Open day", "date": "2026-13-01"},
 {"title": "Fees due", "date": "2026-12-01", "kind": "payment"}]}
EOF

# The AI's reading of the picture: three good classes, one on no weekday and
# a note.
cat > "$SCRATCH/rules.json" <<'EOF'
[["Read this weekly class timetable", "{\"classes\": [{\"course\": \"Pharmacology\", \"code\": \"PH201\", \"type\": \"lecture\", \"day\": \"Monday\", \"start\": \"08:00\", \"end\": \"10:00\", \"location\": \"Hall 4\", \"teacher\": \"Dr Sami\"}, {\"course\": \"Pathology\", \"code\": \"\", \"type\": \"lab\", \"day\": \"Tuesday\", \"start\": \"13:00\", \"end\": \"15:00\", \"location\": \"Lab 3\", \"teacher\": \"\"}, {\"course\": \"Ethics\", \"code\": \"\", \"type\": \"other\", \"day\": \"Funday\", \"start\": \"09:00\", \"end\": \"10:00\", \"location\": \"\", \"teacher\": \"\"}, {\"course\": \"Genetics\", \"type\": \"seminar\", \"day\": \"Thursday\", \"start\": \"11:00\", \"end\": \"12:30\", \"location\": \"Room 7\", \"teacher\": \"Dr Huda\"}], \"warnings\": [\"The Friday column is cut off.\"]}"]]
EOF
start_fake_ai "@$SCRATCH/rules.json" "$SCRATCH/asked" 1.5

ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9])$'

say() { printf '%s\n' "$@" >> "$SCRIPT"; }
# shots WHAT [WHEEL]: the window wide, then narrow (scrolled to the end, or
# WHEEL steps down from the top), then wide again.
shots() {
  local wheel="wheel -30"
  [ -z "${2:-}" ] || wheel="wheel 30\nframes 3\nwheel -$2"
  say "move 1270 5" "frames 3" "shot $SCRATCH/$NAME-$1-wide.ppm" "size $NARROW" "frames 6" "move 200 400" \
      "$(printf "$wheel")" "frames 4" "shot $SCRATCH/$NAME-$1-narrow.ppm" "size $WIDE" "frames 6"
}
# read_path FIELD_TEXT PATH: the path typed over the field showing FIELD_TEXT
# (its hint or its path), then Tab to "Read it" and Enter.
read_path() {
  say "clicktext =$1" "frames 2" "key CtrlA" "type $2" "frames 2" "key Tab" "frames 2" "key Enter" "frames 3"
}
scroll_down() { say "move 700 500" "wheel -30" "frames 4"; }
scroll_up() { say "move 700 500" "wheel 30" "frames 4"; }

# run NAME LANG MORE: one program start through every step.
run() {
  NAME=$1
  local lang=$2
  SCRIPT="$SCRATCH/$1.txt"
  mkdir -p "$SCRATCH/$1"
  write_settings "$SCRATCH/$1" "$lang" \
    '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token", '"$3"
  : > "$SCRIPT"
  # The save buttons' labels as drawn (made by a count); the other texts are
  # found by their English, which the drawing translates.
  local sheet_line="Found 4 classes on the sheet \"Week B\"" save3="Save 3 classes" save4="Save 4 classes"
  local bmp="Save the picture as JPG or PNG first - the AI can't read bmp files."
  local found3="Found 3 classes" dates3="Found 3 date(s)" dates4="Found 4 date(s)" savedates="Save 4 dates"
  if [ "$lang" = ar ]; then
    save3="حفظ 3 حصص"
    save4="حفظ 4 حصص"
    savedates="حفظ 4 مواعيد"
  fi
  say "size $WIDE" "untranslated" "frames 10" "open planner" "frames 5" "clicktext =Timetable" "frames 3"
  say "# a file dropped over each section fills its own path field"
  say "clicktext =Import a timetable" "frames 2" "drop $F/week.xlsx" "frames 3"
  say "clicktext =Import the year calendar" "frames 2" "drop $F/year.json" "frames 3"
  say "wait_text 2 =Import the year calendar" "wait_text 2 =$F/week.xlsx" "wait_text 2 =$F/year.json"
  shots empty
  say "# week.xlsx: the sheet with more classes; Histology unticked; a term"
  read_path "$F/week.xlsx" "  $F/week.xlsx "
  say "wait_text 3 =$sheet_line"
  # At text size 1.6 the tick lies further left, and the found rows lie
  # below the fold of the page's top.
  local tick=-60 top="frames 1"
  case "$3" in *1.6*) tick=-90 top="wheel -5" ;; esac
  say "clicknear $tick 0 =Histology" "frames 2"
  say "clicktext =No date" "frames 3" "clicktext =Next week" "frames 3"
  say "clicktext =No date" "frames 3" "clicktext =Tomorrow" "frames 3"
  shots sheet
  scroll_down
  say "clicktext =$save3" "frames 3" "toasts"
  say "# the same file again replaces the first import"
  scroll_down
  read_path "  $F/week.xlsx " "$F/week.xlsx"
  say "wait_text 3 =$sheet_line"
  scroll_down
  say "clicktext =$save4" "frames 3" "toasts"
  say "# a BMP and a JPEG too big: no AI"
  scroll_down
  read_path "$F/week.xlsx" "$F/timetable.bmp"
  say "wait_text 3 =$bmp"
  read_path "$F/timetable.bmp" "$F/big.jpg"
  say "wait_text 3 That file is too big to send (over 15 MB) - a smaller photo or a screenshot works."
  say "# the picture read by the AI"
  read_path "$F/big.jpg" "$F/timetable.png"
  say "wait_text 3 The AI is reading the timetable..."
  shots ai-reading
  say "wait_text 8 =$found3"
  say "# the year calendar: rows and warnings, beside the timetable's"
  scroll_down
  read_path "$F/year.json" "$F/term.json"
  say "wait_text 3 =$dates3"
  scroll_up
  say "$top" "frames 3" "wait_text 2 =Pharmacology"
  shots found-top 6
  scroll_down
  shots found-bottom
  scroll_down
  say "clicktext =Don't save" "frames 3"
  say "# the timetable's picture rows saved"
  scroll_down
  say "clicktext =$save3" "frames 3" "toasts"
  say "# year.json saved as events"
  scroll_down
  read_path "$F/term.json" "$F/year.json"
  say "wait_text 3 =$dates4"
  scroll_down
  say "clicktext =$savedates" "frames 3" "toasts"
  say "untranslated" "frames 10" "quit"

  local before=0 log="$SCRATCH/$NAME.log"
  [ -f "$SCRATCH/asked" ] && before=$(wc -l < "$SCRATCH/asked")
  run_program "$SCRATCH/$NAME" "$SCRIPT" "$log" "$NAME" 300
  keep "$NAME"
  found "$log" "$NAME"
  # One AI request only: the PNG's (the BMP, the big JPEG and the JSON
  # files are never sent). The same server gets the sync's requests too.
  local asked
  asked=$(tail -n +$((before + 1)) "$SCRATCH/asked" | grep -c '"messages"' || true)
  [ "$asked" = 1 ] || fail "$NAME: $asked AI requests, wanted 1"
  tail -n +$((before + 1)) "$SCRATCH/asked" | grep '"messages"' | grep -q 'Read this weekly class timetable' ||
    fail "$NAME: not the timetable request"
  # The drops: each path in its own section's field.
  python3 - "$log" "$F" <<'PY' || fail "$NAME: the dropped paths"
import sys
at = {}
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("WAIT_TEXT_AT "):
        x, y, text = line.split(" ", 3)[1:]
        at.setdefault(text.strip().lstrip("="), float(y))
week, year, heading = at[sys.argv[2] + "/week.xlsx"], at[sys.argv[2] + "/year.json"], at["Import the year calendar"]
assert week < heading < year, (week, heading, year)
PY
  if [ "$lang" = ar ]; then
    local misses
    # The student's own texts: the paths typed, the sheet's name, the AI's note.
    misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$NAME/data.json" "Week B" "The Friday column is cut off." \
        "$F"/{week.xlsx,timetable.bmp,big.jpg,term.json,year.json} || true)
    [ -z "$misses" ] || fail "$NAME: drawn without an Arabic entry: $misses"
  fi
  python3 - "$SCRATCH/$NAME/data.json" "$log" "$lang" <<'PY' || fail "$NAME: data.json or the notices"
import datetime, json, sys
data = json.load(open(sys.argv[1]))["collections"]
toasts = [l.split(": ", 1)[1].strip() for l in open(sys.argv[2], encoding="utf-8") if l.startswith("TOAST info")]
lang = sys.argv[3]
classes = data.get("classes", [])
live = [c for c in classes if not c.get("deleted")]
week = [c for c in live if c.get("source") == "week.xlsx"]
gone = [c for c in classes if c.get("deleted")]
# The first import (Histology unticked) replaced by the second (all four).
assert len(gone) == 3, classes
assert sorted(c["title"] for c in week) == ["Anatomy", "Biochemistry", "Histology", "Physiology"], week
# The term: tomorrow to next Monday.
today = (datetime.date.today() - datetime.date(1970, 1, 1)).days
for c in week:
    t = c["from_day"] - 1  # the program's today
    assert t in (today - 1, today), c
    assert c["to_day"] == t - (t + 3) % 7 + 7, c
picture = sorted((c["title"], c["weekday"], c["start"], c["end"]) for c in live if c.get("source") == "timetable.png")
assert picture == [("Genetics", 3, 660, 750), ("Pathology", 1, 780, 900), ("Pharmacology", 0, 480, 600)], picture
events = [e for e in data.get("events", []) if not e.get("deleted")]
assert sorted(e["title"] for e in events) == ["Midterm exams", "National Day", "Registration closes",
                                              "Semester 1 begins"], events
assert all(e.get("source") == "year.json" and e["start"] == -1 for e in events), events
if lang == "en":
    want = ["Saved 3 classes, 3 new courses.",
            "Saved 4 classes, replacing 3 from the last import of this file, 1 new courses.",
            "Saved 3 classes, 3 new courses.", "Saved 4 dates."]
    for w in want:
        assert w in toasts, (w, toasts)
else:
    assert any("بدلًا من 3 من آخر استيراد لهذا الملف" in t for t in toasts), toasts
PY
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
run en_dark en "$DARK"
run en_light en "$LIGHT"
run en_big en "$DARK"', "font_scale": 1.6'
run ar ar "$LIGHT"
echo "timetable import test passed"
