#!/usr/bin/env bash
# Fifty answers on a heavy collection, one a frame, with the autosave running:
# no frame gap over 50 ms, and data.json holds the fifty new review-log records.
# usage: review_frames_test.sh PROGRAM HEAVY_GEN [CARDS]
PROGRAM=$1
HEAVY_GEN=$2
CARDS=${3:-${VD_REVIEW_CARDS:-20000}}
ANSWERS=50
MAX_GAP_MS=50
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY

DATA="$SCRATCH/data"
mkdir -p "$DATA"
"$HEAVY_GEN" "$CARDS" "$DATA/data.json" || fail "heavy_gen $CARDS"

# Records of the "revlog" array in data.json (one "{" a record at depth 3).
count_revlog() {
  awk '/^  "revlog": \[/ { inside = 1; next } inside && /^  \]/ { exit } inside && /^   \{/ { n++ } END { print n + 0 }' "$1"
}
before=$(count_revlog "$DATA/data.json")
[ "$before" -gt 0 ] || fail "no review log in the fixture"

start_xvfb
{
  echo "# the data is loaded before the first frame"
  echo "frames 10"
  echo "answer $ANSWERS"
  echo "# the saves that follow the answers"
  echo "frames 600"
  echo "quit"
} > "$SCRATCH/review.txt"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRATCH/review.txt" timeout 600 "$PROGRAM" 2>"$SCRATCH/err.log" \
  || { rc=$?; tail -5 "$SCRATCH/err.log"; fail "review run exit code $rc"; }

frames=$(grep '^FRAMES ' "$SCRATCH/err.log" | tail -1)
echo "$CARDS cards: $frames"
[ -n "$frames" ] || { cat "$SCRATCH/err.log"; fail "no FRAMES line"; }
grep -q '^answer: ' "$SCRATCH/err.log" && fail "$(grep '^answer: ' "$SCRATCH/err.log")"
after=$(count_revlog "$DATA/data.json")
[ "$after" = $((before + ANSWERS)) ] || fail "review log went from $before to $after records, not +$ANSWERS"
max=$(sed -n 's/.* max_gap_ms=\([0-9.]*\).*/\1/p' <<< "$frames")
awk -v m="$max" -v limit="$MAX_GAP_MS" 'BEGIN { exit !(m <= limit) }' || fail "a frame gap of $max ms (over $MAX_GAP_MS ms)"
echo "review frames test passed"
