#!/usr/bin/env bash
# The Cards screen's deck list and deck page through clicks and keys only:
# decks made with the New deck dialog (a top-level one from the list's More
# menu, a sub-deck from a row's menu), "Find a deck" absent with six decks and
# there from the seventh (and it filters), a rename, a refused rename with its
# toast, a deletion through the confirmation, and a deck page of 9 cards whose
# "See all 9 cards" and "Browse" search exactly that deck (its name holds
# double quotes). data.json is checked after the run. Run in English and in
# Arabic (mirrored clicks, with the miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own data.
ALLOWED='^(Getting started|Ch "A" notes|Question [0-9]|Answer [0-9]|Medicine|Cardiology|Medicine::Cardiology|Chemistry|Biology|Biology 101|Anatomy|Vardel Dedur|Debug)$'

# A data folder with two decks: "Getting started" without cards and
# 'Ch "A" notes' with 9 new cards.
make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
decks = [{"id": "sample-deck", "name": "Getting started", "description": "", "created_at": 1, "updated_at": 1,
          "deleted": False},
         {"id": "deck-ch", "name": 'Ch "A" notes', "description": "", "created_at": 2, "updated_at": 2,
          "deleted": False}]
cards = [{"id": f"card-{i}", "deck_id": "deck-ch", "front": f"Question {i}", "back": f"Answer {i}", "state": 0,
          "due": today, "ord": 0, "created_at": 10 + i, "updated_at": 10 + i, "deleted": False} for i in range(1, 10)]
json.dump({"format": 1, "collections": {"decks": decks, "cards": cards}}, open(sys.argv[1], "w"), indent=1)
PY
}

# Positions in a 1280 x 820 window (mirrored in Arabic: x becomes 1280 - x).
# The deck list: the header's More at (1232, 47) and its "New deck" item at
# (1125, 159); the rows of "Other decks" from y 222, 62 apart (from y 272
# once "Find a deck" shows), each row's More at x 1214; the filter at
# (400, 152). The deck page: its More at (779, 297), whose menu lists "Add a
# sub-deck", "Rename or move" and "Delete" at y 585, 611 and 637.
run() {
  local name=$1 lang=$2
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  at() { if [ $mirror = 1 ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  click() { echo "click $(at "$1" "$2")"; echo "frames 3"; }
  # new_deck NAME: the list's More, New deck, the name, Enter; back to the list.
  new_deck() {
    click 1232 47
    click 1125 159
    echo "type $1"
    echo "key Enter"
    echo "frames 3"
    echo "decks"
    echo "key Escape"
    echo "frames 3"
  }
  # row_y N [FILTER_SHOWN]: the middle of the Nth row (from 0).
  row_y() { echo $(( ${2:-0} == 1 ? 272 + 62 * $1 : 222 + 62 * $1 )); }
  {
    echo "untranslated"
    echo "frames 10"
    echo "open flashcards"
    echo "frames 3"
    echo "# a top-level deck from the list's More menu: its page opens"
    new_deck Medicine
    echo "# a sub-deck from the Medicine row's menu (rows: Ch, Getting started, Medicine)"
    click 1214 "$(row_y 2)"
    click 1140 $(( $(row_y 2) + 288 ))
    echo "type Cardiology"
    echo "key Enter"
    echo "frames 3"
    echo "decks"
    echo "key Escape"
    echo "frames 3"
    new_deck Chemistry
    new_deck Biology
    echo "# six decks: no Find a deck, typing there changes nothing"
    click 400 152
    echo "type zz"
    echo "decks"
    new_deck Anatomy
    echo "# seven decks: Find a deck filters, nested decks too"
    click 400 152
    echo "type cardio"
    echo "frames 3"
    echo "decks"
    echo "shot $SCRATCH/$name-filter.ppm"
    echo "key CtrlA"
    echo "key Backspace"
    echo "key Escape"
    echo "frames 3"
    echo "decks"
    echo "# rows: Anatomy, Biology, Ch, Chemistry, Getting started, Medicine; rename Biology"
    click 500 "$(row_y 1 1)"
    click 779 297
    click 850 611
    echo "key CtrlA"
    echo "type Biology 101"
    echo "key Enter"
    echo "frames 3"
    echo "decks"
    echo "toasts"
    echo "key Escape"
    echo "frames 3"
    echo "# Chemistry onto Medicine is refused"
    click 500 "$(row_y 3 1)"
    click 779 297
    click 850 611
    echo "key CtrlA"
    echo "type Medicine"
    echo "key Enter"
    echo "frames 3"
    echo "decks"
    echo "toasts"
    echo "key Escape"
    echo "frames 3"
    echo "# Anatomy deleted through its confirmation: back on the list"
    click 500 "$(row_y 0 1)"
    click 779 297
    click 850 637
    echo "shot $SCRATCH/$name-confirm.ppm"
    click 563 452
    echo "decks"
    echo "toasts"
    echo "# six decks again: rows Biology 101, Ch; the deck page of Ch \"A\" notes"
    click 500 "$(row_y 1)"
    echo "decks"
    echo "shot $SCRATCH/$name-page.ppm"
    click 326 798
    echo "decks"
    echo "key Escape"
    echo "frames 3"
    click 553 297
    echo "decks"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  mapfile -t states < <(grep '^DECKS ' "$log" | sed 's/ tools_tab=[0-9]*//')
  local q='deck:"Ch \"A\" notes"'
  local want=(
    "DECKS page=1 deck=Medicine filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Medicine::Cardiology filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Chemistry filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Biology filter= new_deck=0 rename=0 search="
    "DECKS page=0 deck=Biology filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Anatomy filter= new_deck=0 rename=0 search="
    "DECKS page=0 deck=Anatomy filter=cardio new_deck=0 rename=0 search="
    "DECKS page=0 deck=Anatomy filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Biology 101 filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Chemistry filter= new_deck=0 rename=0 search="
    "DECKS page=0 deck= filter= new_deck=0 rename=0 search="
    "DECKS page=1 deck=Ch \"A\" notes filter= new_deck=0 rename=0 search="
    "DECKS page=4 deck=Ch \"A\" notes filter= new_deck=0 rename=0 search=$q"
    "DECKS page=4 deck=Ch \"A\" notes filter= new_deck=0 rename=0 search=$q"
  )
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^DECKS\|^TOAST' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  grep -q '^TOAST info [0-9.]*: Deck renamed$' "$log" || fail "$name: no rename toast"
  grep -q "^TOAST error [0-9.]*: Couldn't rename: that name is taken or would put the deck inside itself\.$" "$log" ||
    fail "$name: no refusal toast"
  grep -q '^TOAST info [0-9.]*: Deck deleted$' "$log" || fail "$name: no delete toast"
  no_misses "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = sorted(d["name"] for d in data["decks"] if not d.get("deleted"))
assert live == ["Biology 101", 'Ch "A" notes', "Chemistry", "Getting started", "Medicine", "Medicine::Cardiology"], live
# Anatomy is a tombstone now (it syncs as deleted).
gone = [d for d in data["decks"] if d.get("deleted")]
assert len(gone) == 1 and "name" not in gone[0], gone
cards = [c for c in data["cards"] if not c.get("deleted")]
assert len(cards) == 9 and all(c["deck_id"] == "deck-ch" for c in cards), cards
PY
}

run en en
check en
run ar ar
check ar
echo "decks test passed"
