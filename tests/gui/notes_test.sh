#!/usr/bin/env bash
# The Notes screen through clicks and typing only, from a data folder with one
# course and no notes: Ctrl+8 shows "No notes yet"; "New note", a title and a
# body typed, "saved" after the pause; Read and Write; a second note given
# the course; the search ("No matches." too), the course filter and the
# sorts; a path typed in quotes into the Import popup (a missing file first),
# a .pptx dropped on the window; the card lines added to a deck; a summary
# from a fake AI service opened as a new note; "Copy the text" pasted into a
# new note; the dropped note deleted; the narrow layout's "All notes" (the
# filter and the order are chosen in a wider window, where their names fit).
# A second run on the same data folder, with an event linking to a note put
# in it before, opens the note from the Calendar's agenda. Then data.json is
# checked. The walk runs in English (dark, 1.0) and in Arabic (light, 1.6,
# with the miss recorder on: a text without an Arabic entry fails it), and
# for looking at also in English light at 1.6 and Arabic dark at 1.0 (with
# KEEP_SHOTS=DIR, where the shots are kept).
#   notes_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

HERE=$(cd "$(dirname "$0")/../.." && pwd)
FILES="$SCRATCH/files"
MORE=$'\xee\x82\xba'
# Texts that stay as they are in Arabic: the program's name, the UI
# library's hidden window and the key names of the shortcut hints.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9])$'
SUMMARY='- The heart has four chambers and pumps blood.'

mkdir -p "$FILES"
cp "$HERE/tests/docs/fixtures/slides.pptx" "$FILES/Week 3 slides.pptx"
printf 'The kidney filters the blood.\nNephron :: the unit that filters\n' > "$FILES/Kidney notes.txt"

# The fake AI service answers every request with the summary and keeps what
# it was sent.
start_fake_ai $'\n## Summary\n'"$SUMMARY"$'\n' "$SCRATCH/asked"

say() { printf '%s\n' "$@" >> "$SCRIPT"; }
shot() { say "frames 3" "shot $SCRATCH/$NAME-$1.ppm"; }
# type_lines LINE...: typed into the field with the focus, Enter between.
type_lines() {
  local first=1 line
  for line in "$@"; do
    [ $first = 1 ] || say "key Enter"
    say "type $line"
    first=0
  done
}
# The body field, under the Write/Read switch.
click_body() { say "clicknear 0 $BODY_DY =Write" "frames 2"; }
# The list scrolled to its end (the first notes are below the others at
# the larger text size); LIST_X is in the list, mirrored in Arabic.
list_end() { say "move $LIST_X 500" "wheel -20" "frames 3"; }
wait_saved() { say "idle 2" "frames 3" "wait_text 3 saved" "notes"; }

first_walk() {
  say "frames 10" "key Ctrl8" "frames 5" "wait_text 5 No notes yet" "notes"
  shot empty
  say "# a new note: its title and body"
  say "clicktext =New note" "frames 3" "clicktext =Untitled" "key CtrlA"
  say "type Heart and lungs"
  click_body
  type_lines "## The heart" "The heart pumps blood around the body." "- It has four chambers" \
             "Systole :: the heart contracts" "Diastole :: the heart relaxes"
  # (how "editing..." turns into "saved" is timed in the screen's own test:
  # here a loaded machine may take longer than the autosave between frames)
  say "frames 2" "notes"
  wait_saved
  shot editor
  say "clicktext =Read" "frames 3" "notes"
  shot read
  say "clicktext =Write" "frames 3" "notes"
  say "# a second note, given the course"
  say "clicktext =New note" "frames 3" "clicktext =Untitled" "key CtrlA" "type Anatomy basics"
  click_body
  type_lines "Bones and muscles move the body." "Q: How many bones does an adult have?" "A: 206"
  say "clicktext =No subject" "frames 3" "clicktext =Physiology" "frames 3"
  wait_saved
  say "# the first note open again (the course's name shows only in the filter then)"
  say "clicktext =Heart and lungs" "frames 3"
  say "# the search, then one that finds nothing"
  say "clicktext Search notes" "type chambers" "frames 3" "notes"
  say "key CtrlA" "type zzz" "frames 3" "wait_text 2 =No matches." "notes"
  say "key CtrlA" "key Delete" "frames 3" "notes"
  say "# a wider window, where the filter's and the order's names fit at every text size"
  say "size 1800 1000" "frames 5"
  say "# the course filter: the course, no course, every course"
  say "clicktext =Every course" "frames 3" "clicktext =Physiology" "frames 3" "notes"
  say "clicktext =Physiology" "frames 3" "clicktext =No course" "frames 3" "notes"
  say "clicktext =No course" "frames 3" "clicktext =Every course" "frames 3" "notes"
  say "# the sorts"
  say "clicktext =Recent" "frames 3" "clicktext =A-Z" "frames 3" "notes"
  say "clicktext =A-Z" "frames 3" "clicktext =Longest" "frames 3" "notes"
  say "clicktext =Longest" "frames 3" "clicktext =Recent" "frames 3" "notes"
  say "size 1280 820" "frames 5"
  say "# the Import popup: a missing file, then a path in double quotes"
  say "clicktext =Import" "frames 3"
  shot import
  say "type $FILES/missing.txt" "key Enter" "frames 3" "wait_text 5 $FILES/missing.txt" "toasts"
  say "clicktext Full path to the file" "type \"$FILES/Kidney notes.txt\"" "key Enter" "frames 3" "wait_text 5 =Kidney notes" "frames 3" "notes"
  say "# a .pptx dropped on the window"
  say "drop $FILES/Week 3 slides.pptx" "frames 3" "wait_text 10 =Week 3 slides" "frames 3" "notes" "toasts"
  say "# the card lines of the first note into a deck"
  list_end
  say "clicktext =Heart and lungs" "frames 3" "clicktext $MORE" "frames 3"
  shot more
  say "clicktext Flashcards from its card lines (2)" "frames 5"
  shot lines
  say "clicktext =Add them" "frames 3" "toasts"
  say "# its summary from the AI"
  say "clicktext $MORE" "frames 3" "clicktext Summarise it (as a new note)" "frames 2" "toasts"
  say "wait_text 10 =Summary: Heart and lungs" "frames 5" "notes" "toasts"
  shot summary
  say "# the text copied into a new note"
  list_end
  say "clicktext =Heart and lungs" "frames 3" "clicktext $MORE" "frames 3" "clicktext Copy the text" "frames 3"
  say "clicktext =New note" "frames 3" "clicktext =Untitled" "key CtrlA" "type Pasted"
  click_body
  say "key CtrlV"
  wait_saved
  say "# the slides deleted"
  say "clicktext =Week 3 slides" "frames 3" "clicktext $MORE" "frames 3" "clicktext =Delete" "frames 3"
  shot delete
  say "clicktext =Delete" "frames 5" "notes"
  shot nonote
  say "# the narrow layout: the list, a note, All notes"
  say "size 400 800" "frames 5" "notes"
  shot narrow_list
  say "clicktext =Kidney notes" "frames 5" "notes"
  shot narrow
  say "clicktext All notes" "frames 5" "notes"
  say "size 1280 820" "frames 5"
}

# The Calendar's agenda (Ctrl+5): the event, its note link.
second_walk() {
  say "frames 10" "key Ctrl5" "frames 5" "clicktext =Agenda" "frames 3" "clicktext Lab review" "frames 5"
  shot calendar
  say "clicktext Note: Heart and lungs" "frames 5" "screen" "notes"
  shot from_calendar
}

# run NAME LANG MORE: the walks on a fresh data folder with the course;
# before the second, an event linking to the first note.
run() {
  NAME=$1
  local lang=$2 more=$3 data="$SCRATCH/$1"
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token"'"${more:+, $more}"
  python3 - "$data/data.json" <<'PY'
import json, sys
rec = lambda **kw: dict(kw, created_at=1, updated_at=1, deleted=False)
json.dump({"format": 1, "collections": {"subjects": [rec(id="s1", name="Physiology", color=2)]}},
          open(sys.argv[1], "w"), indent=1)
PY
  BODY_DY=80 LIST_X=500
  [ "$lang" = ar ] && LIST_X=780
  [[ "$more" == *1.6* ]] && BODY_DY=120
  SCRIPT="$SCRATCH/$1.txt"
  : > "$SCRIPT"
  say "untranslated"
  first_walk
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$1.log" "$1" 180
  python3 - "$data/data.json" <<'PY' || { keep "$1"; fail "$1: no note to link the event to"; }
import datetime, json, sys
path = sys.argv[1]
d = json.load(open(path))
notes = [n for n in d["collections"].get("notes", []) if n.get("title") == "Heart and lungs" and not n.get("deleted")]
assert len(notes) == 1, notes
today = (datetime.date.today() - datetime.date(1970, 1, 1)).days
d["collections"]["events"] = [dict(id="e1", title="Lab review", kind="event", day=today, start=600, end=660,
                                   priority=3, exdates=[], created_at=1, updated_at=1, deleted=False,
                                   links=[{"kind": "material", "ref": notes[0]["id"], "label": ""}])]
json.dump(d, open(path, "w"), indent=1)
PY
  NAME=$1_again
  SCRIPT="$SCRATCH/$NAME.txt"
  : > "$SCRIPT"
  say "untranslated"
  second_walk
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$NAME.log" "$NAME" 120
  NAME=$1
}

check_walk() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" again="$SCRATCH/$1_again.log"
  clicks_found "$log" "$name"
  clicks_found "$again" "$name again"
  if grep -q '^WAIT_TEXT_MISSING' "$log" "$again"; then grep -h '^WAIT_TEXT' "$log" "$again"; fail "$name: a text never showed"; fi
  python3 - "$log" "$again" "$SCRATCH/$name/data.json" "$SCRATCH/asked" <<'PY' || fail "$name: see above"
import json, re, sys
log, again, data_path, asked = sys.argv[1:5]
lines = open(log, encoding="utf-8").read().splitlines()
pattern = re.compile(r"NOTES id=(\S+) reading=(\d) dirty=(\d) sort=(\d) filter=(\S+) subject=(\S+) open=(.*) rows=(.*)$")
keys = ("id", "reading", "dirty", "sort", "filter", "subject", "open", "rows")
states = [dict(zip(keys, pattern.match(l).groups())) for l in lines if l.startswith("NOTES ")]
toasts = [l.split(": ", 1)[1] for l in lines if l.startswith("TOAST ")]
H, A, K, W, S, P = "Heart and lungs", "Anatomy basics", "Kidney notes", "Week 3 slides", "Summary: Heart and lungs", "Pasted"
# What each "notes" line of the walk shows, in order.
want = [
    dict(open="-", rows=""),                                     # no notes yet
    dict(open=H, reading="0"),                                   # typed (saved by now on a slow machine)
    dict(open=H, dirty="0", rows=H),                             # saved
    dict(reading="1"), dict(reading="0"),                        # Read, Write
    dict(open=A, subject="s1", dirty="0", rows=A + "|" + H),     # the second note with its course
    dict(open=H, reading="1", rows=H),                           # the first open again, "chambers"
    dict(rows=""),                                               # "zzz": No matches.
    dict(rows=A + "|" + H),                                      # no search
    dict(filter="s1", rows=A), dict(filter="-", rows=H), dict(filter="*", rows=A + "|" + H),
    dict(sort="1", rows=A + "|" + H), dict(sort="2", rows=H + "|" + A), dict(sort="0", rows=A + "|" + H),
    dict(open=K, reading="1", rows="|".join([K, A, H])),        # imported
    dict(open=W, reading="1", rows="|".join([W, K, A, H])),     # dropped
    dict(open=S, reading="1", rows="|".join([S, W, K, A, H])),  # the summary
    dict(open=P, dirty="0", rows="|".join([P, S, W, K, A, H])), # pasted
    dict(open="-", rows="|".join([P, S, K, A, H])),             # the slides deleted
    dict(open="-"), dict(open=K), dict(open="-"),                # narrow: list, a note, All notes
]
bad = False
if len(states) != len(want):
    print("\n".join(l for l in lines if l.startswith("NOTES ")))
    print("wanted %d states, got %d" % (len(want), len(states)))
    sys.exit(1)
for i, (got, w) in enumerate(zip(states, want)):
    for k, v in w.items():
        if got[k] != v:
            print("step %d: %s=%r, wanted %r" % (i, k, got[k], v)); bad = True
for t in ["Imported as a note.", "2 notes added (2 cards).", "Summarising... it appears as a new note.",
          "Saved the summary as a new note."]:
    if not any(x == t for x in toasts):
        print("no notice:", t); bad = True
if not any(re.match(r"Couldn't read /.*/missing.txt$", t) for t in toasts):
    print("no notice of the missing file:", toasts); bad = True
# The Calendar's link opened the note on the Notes screen.
back = [l for l in open(again, encoding="utf-8").read().splitlines() if l.startswith(("NOTES ", "SCREEN "))]
if len(back) != 2 or back[0] != "SCREEN materials" or " open=%s rows=" % H not in back[1]:
    print("from the Calendar:", back); bad = True

data = json.load(open(data_path))["collections"]
notes = {n["id"]: n for n in data.get("notes", [])}
live = {n["title"]: n for n in notes.values() if not n.get("deleted")}
body = ("## The heart\nThe heart pumps blood around the body.\n- It has four chambers\n"
        "Systole :: the heart contracts\nDiastole :: the heart relaxes")
expected = {
    H: (body, ""),
    A: ("Bones and muscles move the body.\nQ: How many bones does an adult have?\nA: 206", "s1"),
    K: ("The kidney filters the blood.\nNephron :: the unit that filters\n", ""),
    S: ("## Summary\n- The heart has four chambers and pumps blood.", ""),
    P: (body, ""),
}
if sorted(live) != sorted(expected):
    print("live notes:", sorted(live)); bad = True
for title, (b, subject) in expected.items():
    n = live.get(title)
    if n and (n["body"] != b or n.get("subject_id", "") != subject):
        print("note %r: %r" % (title, n)); bad = True
slides = notes.get(states[16]["id"])
if not slides or not slides.get("deleted"):
    print("the slides' note is not marked deleted:", slides); bad = True
decks = [d for d in data.get("decks", []) if d.get("name") == H and not d.get("deleted")]
cards = [c for c in data.get("cards", []) if decks and c.get("deck_id") == decks[0]["id"] and not c.get("deleted")]
if len(decks) != 1 or sorted(c.get("front") for c in cards) != ["Diastole", "Systole"]:
    print("the deck of the card lines:", decks, cards); bad = True
if "four chambers" not in open(asked, encoding="utf-8").read():
    print("the summary request did not hold the note"); bad = True
sys.exit(1 if bad else 0)
PY
  if [ "$lang" = ar ]; then
    # Lines made only of the student's own texts need no entry: what the
    # script types and looks for (which looks it up too: a new note's stored
    # title), the deleted note's title, file names and paths.
    local misses own=("$FILES/missing.txt" "$FILES" chambers zzz Untitled "Week 3 slides")
    misses=$(cat "$log" "$again" | grep '^UNTRANSLATED ' | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$name/data.json" "${own[@]}" || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi
}

run en en ''
keep en
keep_again en
check_walk en en
run ar ar '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
keep ar
keep_again ar
check_walk ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  for look in "en_light16 en \"light_theme\": true, \"follow_system_theme\": false, \"font_scale\": 1.6" \
              "ar_dark10 ar "; do
    read -r name lang more <<< "$look"
    run "$name" "$lang" "$more"
    keep "$name"
    keep_again "$name"
    check_walk "$name" "$lang"
  done
fi
echo "notes test passed"
