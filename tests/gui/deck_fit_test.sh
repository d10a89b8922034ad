#!/usr/bin/env bash
# Optimising a preset's weights from the Cards screen while the student keeps
# working: the deck page's "Change options", "Optimise for my reviews" over
# 48,000 answers, then five clicks on the new-cards limit's "+" while the
# fitting runs on its own thread ("Learning from your reviews..." still on
# show after them, the frames still coming), the result once it lands, and
# "Use the optimised settings". data.json is checked after the run: the limit
# saved at each click and the fitted weights.
PROGRAM=$1
MAX_GAP_MS=${2:-500}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

DATA="$SCRATCH/data"
mkdir -p "$DATA"
write_settings "$DATA" en
# 6,000 cards of one deck, each with eight answers: a first one as new, then
# reviews at growing gaps, forgotten more often than the standard weights
# expect, so that fitting finds better ones.
python3 - "$DATA/data.json" <<'PY'
import json, random, sys, time
rng = random.Random(11)
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
decks = [rec(id="deck-bio", name="Biology", description="")]
cards, revlog = [], []
n = 0
for c in range(6000):
    cid = f"card-{c:05d}"
    cards.append(rec(id=cid, deck_id="deck-bio", front=f"Question {c}", back=f"Answer {c}", state=2,
                     due=today + 5, ord=0))
    day = today - 400 + rng.randrange(60)
    gap = 1
    for i in range(8):
        grade = 3 if i == 0 else rng.choices([1, 2, 3, 4], [0.3, 0.1, 0.5, 0.1])[0]
        n += 1
        revlog.append(rec(id=f"r{n:07d}", card=cid, deck="deck-bio", at=(day * 86400 + 3600) * 1000 + n,
                          day=day, grade=grade, state=0 if i == 0 else 2, kind=0 if i == 0 else 1))
        gap = 1 if grade == 1 else max(1, int(gap * (1.5 + rng.random() * 2)))
        day += gap
json.dump({"format": 1, "collections": {"decks": decks, "cards": cards, "revlog": revlog}},
          open(sys.argv[1], "w"))
PY

{
  echo "frames 10"
  echo "open flashcards"
  echo "frames 5"
  echo "clicktext =Biology"
  echo "frames 3"
  echo "clicktext Change options"
  echo "frames 3"
  echo "decks"
  echo "shot $SCRATCH/options.ppm"
  echo "timing"
  echo "clicktext Optimise for my reviews"
  echo "frames 2"
  echo "# the new-cards limit's + (under its label, at its right) five times meanwhile"
  for i in 1 2 3 4 5; do
    echo "clicknear 61 33 New cards per day"
    echo "frames 2"
  done
  echo "# still learning: the button's text while it runs (clicking it does nothing)"
  echo "clicktext Learning from your reviews..."
  echo "wait_text 600 Prediction error"
  echo "shot $SCRATCH/fitted.ppm"
  echo "# the offer under the fold: the page scrolled to its end"
  echo "move 500 600"
  echo "wheel -10"
  echo "frames 3"
  echo "clicktext Use the optimised settings"
  echo "frames 5"
  echo "toasts"
  echo "frames 60"
  echo "quit"
} > "$SCRATCH/fit.txt"
run_program "$DATA" "$SCRATCH/fit.txt" "$SCRATCH/fit.log" fit 900
[ -n "${KEEP_SHOTS:-}" ] && { mkdir -p "$KEEP_SHOTS"; cp "$SCRATCH"/*.ppm "$SCRATCH/fit.log" "$KEEP_SHOTS"/; }

grep '^CLICKTEXT_MISSING\|^WAIT_TEXT_MISSING' "$SCRATCH/fit.log" && fail "a text was not on show"
grep -q '^TOAST info [0-9.]*: Saved. Intervals now follow how you actually remember\.$' "$SCRATCH/fit.log" ||
  { grep '^TOAST' "$SCRATCH/fit.log"; fail "no notice of the saved weights"; }
# The frames kept coming while the fitting ran: no gap of half a second
# (MAX_GAP_MS).
frames=$(grep '^FRAMES ' "$SCRATCH/fit.log" | tail -1)
max=$(sed -n 's/.* max_gap_ms=\([0-9.]*\).*/\1/p' <<< "$frames")
echo "while fitting: $frames"
awk -v m="$max" -v limit="$MAX_GAP_MS" 'BEGIN { exit !(m != "" && m <= limit) }' || fail "a frame gap of $max ms while fitting"
python3 - "$DATA/data.json" <<'PY' || fail "data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
presets = [p for p in data.get("presets", []) if not p.get("deleted")]
assert len(presets) == 1, presets
p = presets[0]
assert p.get("new_per_day") == 25, p
assert len(p.get("weights", [])) == 19, p
PY
echo "deck fit test passed"
