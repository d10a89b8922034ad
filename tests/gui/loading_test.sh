#!/usr/bin/env bash
# The loading state while "data.json" is read, and a script that waits for the
# data before its first command that needs it. The data file is large (about
# 100 MB), so the read lasts well past the first frames. A named pipe in its
# place is refused at once: the program starts and ends without waiting for a
# writer, and leaves the pipe alone.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

DATA="$SCRATCH/data"
mkdir -p "$DATA"
past_welcome "$DATA"
awk 'BEGIN {
  pad = sprintf("%0200d", 0)
  printf "{\"collections\": {\"decks\": [{\"id\": \"d1\", \"name\": \"Biology\"}], \"subjects\": [\n"
  for (i = 0; i < 400000; i++) printf "%s{\"id\": \"s%07d\", \"name\": \"%s\", \"updated_at\": 1}\n", (i ? "," : ""), i, pad
  printf "]}, \"sync_cursor\": 3}\n"
}' > "$DATA/data.json"
SCRIPT="$SCRATCH/walk.txt"
printf '%s\n' "frames 3" "shot $SCRATCH/loading.ppm" "key Ctrl2" "frames 3" "shot $SCRATCH/loaded.ppm" "quit" > "$SCRIPT"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRIPT" timeout 120 "$PROGRAM" 2>"$SCRATCH/err.log" \
  || { rc=$?; lsan_tracer_crashed "$SCRATCH/err.log" || { cat "$SCRATCH/err.log"; fail "exit code $rc"; }; }

SHOT_SIZE=$((16 + 1280 * 820 * 3))
shot_done() { [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$SHOT_SIZE" ]; }
shot_done "$SCRATCH/loading.ppm" || fail "no screenshot while loading"
shot_done "$SCRATCH/loaded.ppm" || fail "no screenshot after loading"

# While loading: no navigation at the side, something in the middle.
[ "$(ink "$SCRATCH/loading.ppm" 0 220 60 760)" = 0 ] || fail "navigation drawn while loading"
[ "$(ink "$SCRATCH/loading.ppm" 440 840 360 460)" -gt 50 ] || fail "no loading text or bar in the middle"
[ "$(ink "$SCRATCH/loaded.ppm" 0 220 60 760)" -gt 50 ] || fail "no navigation once loaded"

grep -q '"d1"' "$DATA/data.json" || fail "the loaded record is not in data.json"
[ "$(grep -c '"sample-deck"' "$DATA/data.json")" = 0 ] || fail "samples were added over a loaded file"
ls "$DATA"/data.json.broken-* >/dev/null 2>&1 && fail "a readable file was taken for broken"

PIPE_DATA="$SCRATCH/pipe"
mkdir -p "$PIPE_DATA"
past_welcome "$PIPE_DATA"
mkfifo "$PIPE_DATA/data.json"
run_program "$PIPE_DATA" "$SCRIPT" "$SCRATCH/err_pipe.log" "with a pipe for data.json" 60
[ -p "$PIPE_DATA/data.json" ] || fail "the pipe in place of data.json was replaced"
echo "loading test passed"
