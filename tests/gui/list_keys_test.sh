#!/usr/bin/env bash
# Arrow keys through the rows of the card browser and the question browser,
# long lists drawn through the list clipper: from a ticked row's box, Down
# twice, Up once and Space tick the row below it; End, Home and PageDown
# scroll. In the checked build the clipper's handling of each move runs
# under the sanitizers. English and Arabic.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# 60 cards in one deck and 60 questions in one bank, more than a window shows.
write_data() {
  python3 - "$1" <<'PY'
import json, sys, time
now = int(time.time() * 1000)
def rec(r, stamp=1):
    r.setdefault("created_at", stamp)
    r.update(updated_at=stamp, deleted=False)
    return r
cards, notes = [], []
for i in range(60):
    nid = f"note-{i:02d}"
    notes.append(rec({"id": nid, "type": "nt-basic", "f:Front": f"Card {i:02d}", "f:Back": "Back", "tags": []}))
    cards.append(rec({"id": f"c{i:02d}", "note_id": nid, "deck_id": "deck-a", "ord": 0, "front": f"Card {i:02d}",
                      "back": f"Card {i:02d}\n---\nBack", "state": 0, "due": 0, "interval": 0, "reps": 0,
                      "lapses": 0, "suspended": False, "ease": 2.5}, 100 + i))
questions = [rec({"id": f"q{i:02d}", "bank_id": "bank-a", "type": "mcq", "stem": f"Question {i:02d}",
                  "options": ["a", "b"], "answer": 0, "tags": []}, 100 + i) for i in range(60)]
json.dump({"format": 1, "collections": {"decks": [rec({"id": "deck-a", "name": "Deck"})], "cardnotes": notes,
           "cards": cards, "banks": [rec({"id": "bank-a", "name": "Bank"})], "questions": questions}},
          open(sys.argv[1], "w"))
PY
}

# The tick boxes at x 271 (mirrored in Arabic); the card browser's first row
# at y 240, the question browser's at 224.
run() {
  local name=$1 lang=$2 data="$SCRATCH/$1" log="$SCRATCH/$1.log" x=271
  [ "$lang" = ar ] && x=$((1280 - 271))
  mkdir -p "$data"
  write_settings "$data" "$lang"
  write_data "$data/data.json"
  keys() { printf 'key Down\nframes 2\nkey Down\nframes 2\nkey Up\nframes 2\nkey %s\nframes 2\nkey Space\nframes 3\n' "$1"; }
  scroll() { printf 'key End\nframes 3\nkey Home\nframes 3\nkey PageDown\nframes 3\nkey PageUp\nframes 3\n'; }
  {
    echo "browse deck:Deck"
    echo "browser_wait 5"
    echo "click $x 240"
    echo "frames 3"
    keys Left
    echo "browser"
    scroll
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext =Bank"
    echo "frames 3"
    echo "clicktext =Browse"
    echo "frames 3"
    echo "browser_wait 5"
    echo "click $x 224"
    echo "frames 3"
    keys Left
    echo "browser_wait 5"
    echo "quizzes"
    scroll
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$log" "$name" 120
  clicks_found "$log" "$name"
  grep -q '^BROWSER .* selected=c00,c01 ' "$log" || { grep '^BROWSER' "$log"; fail "$name: card rows ticked"; }
  grep -q '^QUIZ_BROWSE shown=60 selected=2 ' "$log" || { grep '^QUIZ_BROWSE' "$log"; fail "$name: question rows ticked"; }
}

run en en
run ar ar
echo "list keys test passed"
