#!/usr/bin/env bash
# The window, the frame loop and the exit codes of the program.
PROGRAM=$1
PROBE=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_SCRIPT

# No display: GLFW's error is printed and the exit code is 1.
set +e
out=$(env -u DISPLAY VIZIVUDADER_DATA_DIR="$SCRATCH/d0" "$PROGRAM" 2>&1); code=$?
set -e
[ "$code" = 1 ] || fail "no display: exit code $code"
grep -q '^GLFW error [0-9]*: ' <<<"$out" || fail "no display: got '$out'"

# Helper modes return without a window (no display needed).
env -u DISPLAY "$PROGRAM" --companion "$SCRATCH/d1" || fail "--companion gave $?"
env -u DISPLAY "$PROGRAM" --site-guard "$SCRATCH/d1" "$SCRATCH/f" || fail "--site-guard gave $?"

start_xvfb

# A data folder that can't be created.
touch "$SCRATCH/plainfile"
set +e
out=$(VIZIVUDADER_DATA_DIR="$SCRATCH/plainfile/data" "$PROGRAM" 2>&1); code=$?
set -e
[ "$code" = 1 ] || fail "bad data folder: exit code $code"
grep -qx "Vardel Dedur couldn't create its data folder." <<<"$out" || fail "bad data folder: got '$out'"

# The window: its size, title and class; closing it ends the program with 0.
DATA="$SCRATCH/data"
VIZIVUDADER_DATA_DIR="$DATA" "$PROGRAM" >"$SCRATCH/out.log" 2>&1 &
pid=$!
info=$("$PROBE" wait "Vardel Dedur" 30) || { cat "$SCRATCH/out.log"; fail "no window"; }
read -r win size class <<<"$info"
[ "$size" = 1280x820 ] || fail "window size $size"
[ "$class" = vizivudader.vizivudader ] || fail "window class $class"
# The window shows before the data folder is opened; give start-up a moment.
for _ in $(seq 1 100); do [ -f "$DATA/vizivudader.lock" ] && break; sleep 0.1; done
[ -f "$DATA/vizivudader.lock" ] || { kill "$pid"; wait "$pid" || true; fail "no lock file while running"; }
sleep 1  # let the loop run a few frames
kill -0 "$pid" 2>/dev/null || fail "program ended on its own"
"$PROBE" close "$win"
set +e
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"; code=$?
set -e
[ "$code" = 0 ] || lsan_tracer_crashed "$SCRATCH/out.log" || { cat "$SCRATCH/out.log"; fail "exit code after close: $code"; }
[ ! -e "$DATA/vizivudader.lock" ] || fail "lock file left behind"
echo "window test passed"
