#!/usr/bin/env bash
# The program started on the heavy student's collection (20,000 cards and
# their review log, 50,000 questions, attempts and events) takes at most 3.5
# times the size of data.json over an empty start at its peak: loading never
# holds the file's bytes beside the records parsed from them.
# usage: load_memory_test.sh PROGRAM HEAVY_GEN [CARDS]
PROGRAM=$1
HEAVY_GEN=$2
CARDS=${3:-20000}
MAX_TIMES_FILE=3.5
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

FIXTURE="$SCRATCH/fixture.json"
"$HEAVY_GEN" --student "$CARDS" "$FIXTURE" || fail "heavy_gen --student $CARDS"
printf '%s\n' "frames 10" "quit" > "$SCRATCH/script.txt"

# peak_kb NAME [FIXTURE]: the peak resident set in kB of a start on a data
# folder holding FIXTURE as data.json (empty without one).
peak_kb() {
  local data="$SCRATCH/$1"
  mkdir -p "$data"
  write_settings "$data" en
  [ -n "${2:-}" ] && mv "$2" "$data/data.json"
  VIZIVUDADER_DATA_DIR="$data" VIZIVUDADER_SCRIPT="$SCRATCH/script.txt" \
    /usr/bin/time -f "peak_rss_kb=%M" timeout 120 "$PROGRAM" 2>"$SCRATCH/$1.log" \
    || { rc=$?; lsan_tracer_crashed "$SCRATCH/$1.log" || { tail -5 "$SCRATCH/$1.log"; fail "$1: exit code $rc"; }; }
  sed -n 's/^peak_rss_kb=//p' "$SCRATCH/$1.log"
}

bytes=$(stat -c %s "$FIXTURE")
empty=$(peak_kb empty)
heavy=$(peak_kb heavy "$FIXTURE")
[ -n "$empty" ] && [ -n "$heavy" ] || fail "no peak reported"
ls "$SCRATCH/heavy"/data.json.broken-* "$SCRATCH/heavy"/data.json.damaged-* >/dev/null 2>&1 &&
  fail "the heavy collection was taken for damaged"
ratio=$(awk -v h="$heavy" -v e="$empty" -v b="$bytes" 'BEGIN { printf "%.2f", (h - e) * 1024 / b }')
echo "$CARDS cards, $bytes bytes: peak $((heavy / 1024)) MB, empty start $((empty / 1024)) MB, $ratio times the file"
awk -v r="$ratio" -v m="$MAX_TIMES_FILE" 'BEGIN { exit !(r <= m) }' ||
  fail "peak memory $ratio times data.json, over $MAX_TIMES_FILE"
echo "load memory test passed"
