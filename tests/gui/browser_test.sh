#!/usr/bin/env bash
# The card browser through the screen only, on eight cards of two decks: the
# Suspended chip filters and, clicked again, clears the search; the Due header
# sorts descending and back; a click and a Shift-click select a range, Ctrl
# adds a row and takes one off, Ctrl+A selects all; on the range Set due says "Due today",
# "Due in 5d" and "Due in 2mo", then Suspend, Tags and Move give their toasts;
# the row menu deletes one card and the bulk bar two, each with its toast.
# data.json then holds the changes. The page is reached with the script's
# "browse" command (cards_browse, as the deck list's Browse cards does).
# Run in English and in Arabic (with the miss recorder on); nothing is cut
# without "…" with the card open beside the list, nor at text size 1.6 (list,
# card beside it, 340 x 480).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are: the cards, decks and tags below (the student's
# own data, also cut to their column with "…"), the program's name and the
# UI library's hidden window.
ALLOWED='^(Aspirin dose|75 to 100 mg|Beta blockers|End in -olol|Cardiac output|Stroke volume times rate|Digoxin|Slows the heart|Heart valves|Four of them|Insulin|Lowers glucose|Kidney|Filters blood|Lung volumes|About six litres|Pharma|Heart|Anatomy::Heart|pharma|cardio|exam|[0-9]+|Vardel Dedur|Debug|[A-Za-z0-9 :-]+…)$'

# no_cut LOG WHAT: fails naming each text drawn cut by its box without "…".
no_cut() {
  local cut
  cut=$(grep '^CLIPPED ' "$1" | cut -d' ' -f2- || true)
  [ -z "$cut" ] || fail "$2: drawn cut without …: $cut"
}

# data.json with decks, notes and cards; today is the local date.
write_data() {
  python3 - "$1" <<'PY'
import datetime, json, sys, time
today = (datetime.date.today() - datetime.date(1970, 1, 1)).days
now = int(time.time() * 1000)
def rec(r, stamp):
    r.setdefault("created_at", stamp)
    r.update(updated_at=stamp, deleted=False)
    return r
decks = [rec({"id": "deck-pharma", "name": "Pharma"}, 10), rec({"id": "deck-anat", "name": "Anatomy::Heart"}, 11)]
# id, front, back, deck, state, due, interval, reps, lapses, suspended, tags
rows = [
    ("br-1", "Aspirin dose", "75 to 100 mg", "deck-pharma", 2, today - 2, 10, 4, 0, False, ["pharma"]),
    ("br-2", "Beta blockers", "End in -olol", "deck-pharma", 0, today, 0, 0, 0, False, []),
    ("br-3", "Cardiac output", "Stroke volume times rate", "deck-anat", 2, today + 6, 20, 6, 5, False, ["cardio"]),
    ("br-4", "Digoxin", "Slows the heart", "deck-pharma", 2, today - 9, 40, 9, 1, True, ["cardio"]),
    ("br-5", "Heart valves", "Four of them", "deck-anat", 1, today, 0, 1, 0, False, ["cardio"]),
    ("br-6", "Insulin", "Lowers glucose", "deck-pharma", 2, today, 3, 2, 0, False, []),
    ("br-7", "Kidney", "Filters blood", "deck-anat", 0, today, 0, 0, 0, False, []),
    ("br-8", "Lung volumes", "About six litres", "deck-anat", 2, today + 30, 40, 7, 2, False, []),
]
cards, notes = [], []
for i, (cid, front, back, deck, state, due, ivl, reps, lapses, susp, tags) in enumerate(rows):
    nid = "note-" + cid
    notes.append(rec({"id": nid, "type": "nt-basic", "f:Front": front, "f:Back": back, "tags": tags}, 20 + i))
    card = {"id": cid, "note_id": nid, "deck_id": deck, "ord": 0, "front": front, "back": front + "\n---\n" + back,
            "state": state, "due": due, "interval": ivl, "reps": reps, "lapses": lapses, "suspended": susp,
            "ease": 2.5, "created_at": now - (i + 1) * 86400000}
    if state == 1:
        card.update(due_at=now - 1000, step=0)
    if state == 2:
        card["last_review"] = today - 1
    cards.append(rec(card, 30 + i))
json.dump({"format": 1, "collections": {"decks": decks, "cardnotes": notes, "cards": cards}}, open(sys.argv[1], "w"))
PY
}

# run NAME LANGUAGE: the walk below in a fresh data folder.
run() {
  local data="$SCRATCH/$1" lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang"
  write_data "$data/data.json"
  # x of a point of the English layout; the Arabic layout is its mirror image.
  X() { if [ "$lang" = ar ]; then echo $((1280 - $1)); else echo "$1"; fi; }
  # The chips, the bulk bar's buttons and the popups' fields take the width of
  # their words: their x in each language (the Suspended chip; Clear, Suspend,
  # Set due, Move, Tags, Delete; Set due's field and Set; Tags' Add; Move's
  # combo box, its Pharma row and Move).
  local chip=466 clear=369 suspend=541 due=740 move=832 tags=917 delete=1100
  local due_field=798 due_set=794 tags_add=973 move_combo=990 move_pharma=898 move_button=892
  if [ "$lang" = ar ]; then
    chip=808 clear=868 suspend=692 due=511 move=397 tags=331 delete=164
    due_field=455 due_set=452 tags_add=272 move_combo=240 move_pharma=329 move_button=335
  fi
  # Rows: 34 px apart, the first at y 240, or 312 while the bulk bar shows.
  {
    echo "untranslated"
    echo "clipped"
    echo "frames 10"
    echo "browse "
    echo "frames 5"
    echo "browser_wait 5"
    echo "browser"
    echo "# the search help"
    echo "move $(X 1227) 147"
    echo "frames 40"
    echo "# the Suspended chip filters; clicked again, it empties the search"
    echo "click $chip 182"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser"
    echo "click $chip 182"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser"
    echo "# the Due header: descending, then ascending again"
    echo "clicktext =Due"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser_wait 5"
    echo "browser"
    echo "clicktext =Due"
    echo "frames 3"
    echo "browser_wait 5"
    echo "# a click opens row 2, Shift-click adds rows 2 to 4; Ctrl adds row 5 and takes row 2 off; Ctrl+A"
    echo "click $(X 400) 274"
    echo "frames 3"
    echo "shiftclick $(X 400) 342"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser"
    echo "ctrlclick $(X 400) 448"
    echo "frames 3"
    echo "ctrlclick $(X 400) 346"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser"
    echo "key CtrlA"
    echo "frames 3"
    echo "browser_wait 5"
    echo "browser"
    echo "# the list with the card beside it: cut cells end in …"
    echo "clipped"
    echo "# Clear, then the range again"
    echo "click $clear 233"
    echo "frames 3"
    echo "click $(X 400) 274"
    echo "frames 3"
    echo "shiftclick $(X 400) 342"
    echo "frames 3"
    echo "# Set due: 0, 5 and 45 days"
    echo "click $due 233"
    echo "frames 3"
    echo "click $due_set 340"
    echo "frames 3"
    echo "toasts"
    for days in 5 45; do
      echo "click $due 233"
      echo "frames 3"
      echo "click $due_field 300"
      echo "type $days"
      echo "click $due_set 340"
      echo "frames 3"
      echo "toasts"
    done
    echo "# Suspend, Tags (exam), Move (to Pharma)"
    echo "click $suspend 233"
    echo "frames 3"
    echo "toasts"
    echo "click $tags 233"
    echo "frames 3"
    echo "type exam"
    echo "click $tags_add 340"
    echo "frames 3"
    echo "toasts"
    echo "click $move 233"
    echo "frames 3"
    echo "click $move_combo 300"
    echo "frames 3"
    echo "click $move_pharma 361"  # the list's second row (its top margin half a row gap)
    echo "frames 3"
    echo "click $move_button 340"
    echo "frames 3"
    echo "toasts"
    echo "browser_wait 5"
    echo "browser"
    echo "# Clear; the row menu of Kidney (row 4) deletes it"
    echo "click $clear 233"
    echo "frames 3"
    echo "rclick $(X 400) 342"
    echo "frames 3"
    echo "click $(X 474) 454"
    echo "frames 3"
    echo "click $(X 535) 444"
    echo "frames 3"
    echo "toasts"
    echo "browser_wait 5"
    echo "browser"
    echo "# Ctrl-click rows 1 and 3, then the bulk bar's Delete"
    echo "ctrlclick $(X 400) 240"
    echo "frames 3"
    echo "ctrlclick $(X 400) 380"
    echo "frames 3"
    echo "click $delete 233"
    echo "frames 3"
    echo "click $(X 535) 444"
    echo "frames 3"
    echo "toasts"
    echo "browser_wait 5"
    echo "browser"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 120
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log"
  mapfile -t states < <(grep '^BROWSER ' "$log")
  local want=(
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-5,br-6,br-3,br-8,br-2,br-7,br-4 selected= open="
    "BROWSER page=4 query=is:suspended sort=3 desc=0 ids=br-4 selected= open="
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-5,br-6,br-3,br-8,br-2,br-7,br-4 selected= open="
    "BROWSER page=4 query= sort=3 desc=1 ids=br-4,br-2,br-7,br-8,br-3,br-5,br-6,br-1 selected= open="
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-5,br-6,br-3,br-8,br-2,br-7,br-4 selected=br-3,br-5,br-6 open=br-5"
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-5,br-6,br-3,br-8,br-2,br-7,br-4 selected=br-3,br-6,br-8 open=br-5"
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-5,br-6,br-3,br-8,br-2,br-7,br-4 selected=br-1,br-2,br-3,br-4,br-5,br-6,br-7,br-8 open=br-5"
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-8,br-2,br-7,br-3,br-4,br-5,br-6 selected=br-3,br-5,br-6 open=br-5"
    "BROWSER page=4 query= sort=3 desc=0 ids=br-1,br-8,br-2,br-3,br-4,br-5,br-6 selected= open=br-5"
    "BROWSER page=4 query= sort=3 desc=0 ids=br-8,br-3,br-4,br-5,br-6 selected= open=br-5"
  )
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] || { grep '^BROWSER' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  # The toasts (printed after each action, before they fade) in English; in
  # Arabic they are drawn translated.
  if [ "$lang" = en ]; then
    for t in "Due today" "Due in 5d" "Due in 2mo" "Suspended" "Tags added" "Moved to Pharma" "Deleted 1 card" \
             "Deleted 2 cards"; do
      grep -q "^TOAST info [0-9.]*: $t\$" "$log" || { grep '^TOAST' "$log"; fail "$name: no toast '$t'"; }
    done
  else
    grep -q "^TOAST info [0-9.]*: حُذفت بطاقتان\$" "$log" || { grep '^TOAST' "$log"; fail "$name: no toast for two deleted"; }
  fi
  no_misses "$log" "$name"
  no_cut "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import datetime, json, sys
today = (datetime.date.today() - datetime.date(1970, 1, 1)).days
data = json.load(open(sys.argv[1]))["collections"]
cards = {r["id"]: r for r in data["cards"]}
notes = {r["id"]: r for r in data["cardnotes"]}
for cid in ("br-3", "br-5", "br-6"):
    c = cards[cid]
    assert not c.get("deleted"), cid
    assert c["due"] == today + 45 and c["state"] == 2, (cid, c["due"], c["state"])
    assert c["suspended"] is True and c["deck_id"] == "deck-pharma", c
    assert "exam" in notes["note-" + cid]["tags"], notes["note-" + cid]
for cid in ("br-1", "br-2", "br-7"):
    assert cards[cid].get("deleted") is True, cards[cid]
    assert notes["note-" + cid].get("deleted") is True, notes["note-" + cid]
c = cards["br-8"]
assert c["due"] == today + 30 and not c["suspended"] and c["deck_id"] == "deck-anat", c
manual = [r for r in data.get("revlog", []) if not r.get("deleted") and r.get("kind") == 4]
assert len(manual) == 9, f"{len(manual)} manual changes logged"
PY
}

# run_large NAME LANGUAGE: at text size 1.6, with a deck three parts deep,
# the list sorted by Due descending, then with Cardiac output open beside it
# (the order stays), then at 340 x 480 with the card page in place of the
# list and back: nothing is drawn cut without "…", and the deck's cell shows
# the first part of its path.
run_large() {
  local data="$SCRATCH/$1" lang=$2 log="$SCRATCH/$1.log"
  mkdir -p "$data"
  write_settings "$data" "$lang" '"font_scale": 1.6'
  write_data "$data/data.json"
  python3 - "$data/data.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for deck in data["collections"]["decks"]:
    if deck["id"] == "deck-anat":
        deck["name"] = "Anatomy::Thorax::Heart"
json.dump(data, open(sys.argv[1], "w"))
PY
  cat > "$SCRATCH/$1.txt" <<EOF
clipped
frames 10
browse 
frames 5
clicktext =Due
frames 3
browser
wait_text 2 Anatomy::
clipped
clicktext Cardiac output
frames 5
browser
wait_text 2 Anat
clipped
size 340 480
frames 10
clipped
clicktext Back to the list
frames 5
clipped
quit
EOF
  run_program "$data" "$SCRATCH/$1.txt" "$log" "$1" 120
  mapfile -t states < <(grep '^BROWSER ' "$log")
  local want="BROWSER page=4 query= sort=3 desc=1 ids=br-4,br-2,br-7,br-8,br-3,br-5,br-6,br-1 selected="
  [ "${states[0]:-}" = "$want open=" ] || fail "$1: sorted: '${states[0]:-}'"
  [ "${states[1]:-}" = "$want open=br-3" ] || fail "$1: with the card beside: '${states[1]:-}'"
  clicks_found "$log" "$1"
  if grep -q '^WAIT_TEXT_MISSING' "$log"; then grep '^WAIT_TEXT_MISSING' "$log"; fail "$1: the deck's path"; fi
  no_cut "$log" "$1"
}

run en en
check en en
run_large large-en en
run_large large-ar ar
run ar ar
check ar ar
echo "browser test passed"
