#!/usr/bin/env bash
# A restore of a heavy backup (45,000 cards, about 300 MB) through a typed
# path: the window keeps drawing while the worker reads and merges it (no
# frame gap over 100 ms), shows the progress notice meanwhile, and shows the
# restore's message once the work has ended, with most of its time still to
# run; data.json then holds the restored records.
# usage: restore_frames_test.sh PROGRAM HEAVY_GEN [CARDS]
PROGRAM=$1
HEAVY_GEN=$2
CARDS=${3:-${VD_RESTORE_CARDS:-45000}}
MAX_GAP_MS=100
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY

DATA="$SCRATCH/data"
BACKUP="$SCRATCH/backup.json"
mkdir -p "$DATA"
"$HEAVY_GEN" "$CARDS" "$BACKUP" || fail "heavy_gen $CARDS"
# One card of the backup, to look for in data.json afterwards.
card=$(awk '/^  "cards": \[/ { inside = 1; next } inside && /^    "id": / { print $2; exit }' "$BACKUP" | tr -d '",')
[ -n "$card" ] || fail "no card id in the backup"

start_xvfb
{
  echo "frames 10"
  echo "open settings"
  echo "frames 3"
  echo "restore $BACKUP"
  echo "frames 20"
  echo "shot $SCRATCH/restoring.ppm"
  echo "# waits until the restore has ended"
  echo "toasts"
  echo "frames 3"
  echo "quit"
} > "$SCRATCH/restore.txt"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRATCH/restore.txt" \
  /usr/bin/time -f "peak_rss_kb=%M" timeout 300 "$PROGRAM" 2>"$SCRATCH/err.log" \
  || { rc=$?; lsan_tracer_crashed "$SCRATCH/err.log" || { tail -5 "$SCRATCH/err.log"; fail "restore run exit code $rc"; }; }

frames=$(grep '^FRAMES ' "$SCRATCH/err.log" | tail -1)
echo "$CARDS cards, $(stat -c %s "$BACKUP") bytes: $frames $(grep -o 'peak_rss_kb=[0-9]*' "$SCRATCH/err.log")"
[ -n "$frames" ] || { cat "$SCRATCH/err.log"; fail "no FRAMES line"; }
grep '^restore: ' "$SCRATCH/err.log" && fail "the restore was refused"
max=$(sed -n 's/.* max_gap_ms=\([0-9.]*\).*/\1/p' <<< "$frames")
awk -v m="$max" -v limit="$MAX_GAP_MS" 'BEGIN { exit !(m <= limit) }' || fail "a frame gap of $max ms (over $MAX_GAP_MS ms)"

# The message, taken when the work ended: an information notice lasts 3.5 s.
toast=$(grep '^TOAST info [0-9.-]*: Restored [0-9]* records from the backup$' "$SCRATCH/err.log") \
  || { grep '^TOAST' "$SCRATCH/err.log"; fail "no restore message after the work"; }
left=$(awk '{ sub(":", "", $3); print $3 }' <<< "$toast")
awk -v l="$left" 'BEGIN { exit !(l > 2.5) }' || fail "the message had only $left s left when the work ended"

# While it ran: the notice in the middle, no navigation at the side.
SHOT_SIZE=$((16 + 1280 * 820 * 3))
[ "$(stat -c %s "$SCRATCH/restoring.ppm")" = "$SHOT_SIZE" ] || fail "no screenshot while restoring"
[ "$(ink "$SCRATCH/restoring.ppm" 0 220 60 760)" = 0 ] || fail "navigation drawn while restoring"
[ "$(ink "$SCRATCH/restoring.ppm" 440 840 360 460)" -gt 50 ] || fail "no notice or bar in the middle"

grep -q "\"$card\"" "$DATA/data.json" || fail "the restored card $card is not in data.json"
echo "restore frames test passed"
