#!/usr/bin/env bash
# The loading state while "data.json" is read, and a script that waits for the
# data before its first command that needs it. The data file is a pipe, so the
# read lasts until the test writes into it.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

DATA="$SCRATCH/data"
mkdir -p "$DATA"
mkfifo "$DATA/data.json"
SCRIPT="$SCRATCH/walk.txt"
printf '%s\n' "frames 3" "shot $SCRATCH/loading.ppm" "key Ctrl2" "frames 3" "shot $SCRATCH/loaded.ppm" "quit" > "$SCRIPT"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRIPT" "$PROGRAM" 2>"$SCRATCH/err.log" &
pid=$!

SHOT_SIZE=$((16 + 1280 * 820 * 3))
shot_done() { [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$SHOT_SIZE" ]; }
for _ in $(seq 1 300); do shot_done "$SCRATCH/loading.ppm" && break; sleep 0.1; done
shot_done "$SCRATCH/loading.ppm" || { cat "$SCRATCH/err.log"; fail "no screenshot while loading"; }
sleep 1
kill -0 "$pid" 2>/dev/null || fail "program ended while loading"
[ ! -e "$SCRATCH/loaded.ppm" ] || fail "the script went on before the data was read"

printf '{"collections": {"decks": [{"id": "d1", "name": "Biology"}]}, "sync_cursor": 3}' > "$DATA/data.json"
wait "$pid" || { cat "$SCRATCH/err.log"; fail "exit code $?"; }
shot_done "$SCRATCH/loaded.ppm" || fail "no screenshot after loading"

# Pixels with a bright channel (text, icons, the bar) in a box of a shot.
W=1280
ink() {
  local f=$1 x0=$2 x1=$3 y0=$4 y1=$5 y n=0
  for ((y = y0; y < y1; y += 2)); do
    n=$((n + $(od -An -tu1 -v -N $(((x1 - x0) * 3)) -j $((16 + (y * W + x0) * 3)) "$f" |
      tr -s ' ' '\n' | awk 'NF && $1 > 100 { c++ } END { print c + 0 }')))
  done
  echo "$n"
}
# While loading: no navigation at the side, something in the middle.
[ "$(ink "$SCRATCH/loading.ppm" 0 220 60 760)" = 0 ] || fail "navigation drawn while loading"
[ "$(ink "$SCRATCH/loading.ppm" 440 840 360 460)" -gt 50 ] || fail "no loading text or bar in the middle"
[ "$(ink "$SCRATCH/loaded.ppm" 0 220 60 760)" -gt 50 ] || fail "no navigation once loaded"

grep -q '"d1"' "$DATA/data.json" || fail "the loaded record is not in data.json"
[ "$(grep -c '"sample-deck"' "$DATA/data.json")" = 0 ] || fail "samples were added over a loaded file"
ls "$DATA"/data.json.broken-* >/dev/null 2>&1 && fail "a readable file was taken for broken"
echo "loading test passed"
