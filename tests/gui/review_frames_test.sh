#!/usr/bin/env bash
# Fifty answers on a heavy collection (with 50,000 questions in 30 banks,
# 2,000 attempts and 2,000 events beside the cards) with the autosave running:
# no frame gap over 50 ms, the 99th percentile under 16 ms, and data.json
# holds the fifty new review-log records. Every frame from the first input
# after loading is measured. On a host that takes much of the machine's CPU
# time away (steal) the bounds are retried, then reported as not measured.
# MODE "answer": one answer a frame straight through the queue (the script's
# "answer" command; the step that starts the session counts).
# MODE "screen": through the Cards screen's review page by keys (Space, then a
# grade 1-4), from opening the screen (its first frame after loading), the
# study click that starts the session and the frames up to the first card on.
# usage: review_frames_test.sh PROGRAM HEAVY_GEN [MODE] [CARDS]
PROGRAM=$1
HEAVY_GEN=$2
MODE=${3:-answer}
CARDS=${4:-${VD_REVIEW_CARDS:-20000}}
ANSWERS=50
MAX_GAP_MS=50
P99_GAP_MS=16
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH

DATA="$SCRATCH/data"
mkdir -p "$DATA"
"$HEAVY_GEN" --student "$CARDS" "$DATA/data.json" || fail "heavy_gen --student $CARDS"
# Past the welcome, so the sidebar with its badges is drawn in both modes.
write_settings "$DATA" en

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
  if [ "$MODE" = screen ]; then
    echo "timing"
    echo "open flashcards"
    echo "frames 5"
    echo "# the deck list's button that studies all decks (under the header)"
    echo "click 752 105"
    echo "review_wait 600"
    for ((i = 0; i < ANSWERS; i++)); do
      echo "key Space"
      echo "key $(( (i * 7 / 3) % 4 + 1 ))"
    done
    echo "cards"
  else
    echo "answer $ANSWERS"
  fi
  echo "# the saves that follow the answers"
  echo "frames 600"
  echo "quit"
} > "$SCRATCH/review.txt"
cp "$DATA/data.json" "$SCRATCH/data.json.start"

# The share of the machine's CPU time that its host took away (steal) since
# the /proc/stat line given.
steal_share() {
  local now
  now=$(head -1 /proc/stat)
  awk -v a="$1" -v b="$now" 'BEGIN {
    n = split(a, x, " "); split(b, y, " "); total = 0
    for (i = 2; i <= n; i++) total += y[i] - x[i]
    print (total > 0 ? int(100 * (y[9] - x[9]) / total) : 0)
  }'
}

# One run; the frame bounds' failure, if any, in $bounds.
attempt() {
  cp "$SCRATCH/data.json.start" "$DATA/data.json"
  VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRATCH/review.txt" timeout 600 "$PROGRAM" 2>"$SCRATCH/err.log" \
    || { rc=$?; lsan_tracer_crashed "$SCRATCH/err.log" || { tail -5 "$SCRATCH/err.log"; fail "review run exit code $rc"; }; }

  if [ "$MODE" = screen ]; then
    grep -q '^review_wait: ' "$SCRATCH/err.log" && fail "the review page showed no card"
    state=$(grep '^CARDS ' "$SCRATCH/err.log" | tail -1)
    grep -q " page=2 .* answered=$ANSWERS " <<< "$state" || fail "after the answers: $state"
  else
    grep -q '^answer: ' "$SCRATCH/err.log" && fail "$(grep '^answer: ' "$SCRATCH/err.log")"
  fi
  frames=$(grep '^FRAMES ' "$SCRATCH/err.log" | tail -1)
  echo "$CARDS cards ($MODE): $frames"
  [ -n "$frames" ] || { cat "$SCRATCH/err.log"; fail "no FRAMES line"; }
  after=$(count_revlog "$DATA/data.json")
  [ "$after" = $((before + ANSWERS)) ] || fail "review log went from $before to $after records, not +$ANSWERS"
  bounds=
  max=$(sed -n 's/.* max_gap_ms=\([0-9.]*\).*/\1/p' <<< "$frames")
  awk -v m="$max" -v limit="$MAX_GAP_MS" 'BEGIN { exit !(m <= limit) }' || bounds="a frame gap of $max ms (over $MAX_GAP_MS ms)"
  p99=$(sed -n 's/.* p99_gap_ms=\([0-9.]*\).*/\1/p' <<< "$frames")
  awk -v m="$p99" -v limit="$P99_GAP_MS" 'BEGIN { exit !(m != "" && m < limit) }' \
    || bounds="the 99th percentile frame gap is $p99 ms (not under $P99_GAP_MS ms)"
}

# A run that misses the bounds while the host took a fifth of the CPU time or
# more (steal) measured the host, not the program: it is run again, up to
# three times. A miss with the CPU to itself fails the test; three misses on
# an overcommitted host are reported, and the other checks still hold.
for try in 1 2 3; do
  start_stat=$(head -1 /proc/stat)
  attempt
  steal=$(steal_share "$start_stat")
  [ -z "$bounds" ] && { echo "review frames test passed"; exit 0; }
  [ "$steal" -ge 20 ] || fail "$bounds"
  echo "$bounds, with ${steal}% of the CPU time taken by the host: run again"
done
echo "review frames test: the frame bounds couldn't be measured (the host took a fifth of the CPU time or more in three runs); the answers and the save passed"
