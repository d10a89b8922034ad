#!/usr/bin/env bash
# Closing the window while a sync waits on a server that never answers: the
# program ends within a second (LIMIT_MS), with exit code 0. Just before the
# close the server starts an answer it never ends, so the abandoned request
# is still reading it while the program exits.
PROGRAM=$1
PROBE=$2
LISTENER=$3
LIMIT_MS=${4:-1000}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_SCRIPT
start_xvfb

"$LISTENER" >"$SCRATCH/listener.out" &
listener=$!
for _ in $(seq 1 100); do grep -q '^port ' "$SCRATCH/listener.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^port //p' "$SCRATCH/listener.out")
[ -n "$port" ] || fail "the listener did not start"

DATA="$SCRATCH/data"
mkdir -p "$DATA"
printf '{"server_url": "http://127.0.0.1:%s", "token": "t", "welcome_done": true, "setup_done": true}\n' \
  "$port" >"$DATA/settings.json"
VIZIVUDADER_DATA_DIR="$DATA" "$PROGRAM" >"$SCRATCH/out.log" 2>&1 &
pid=$!
info=$("$PROBE" wait "Vardel Dedur" 30) || { cat "$SCRATCH/out.log"; fail "no window"; }
read -r win _ <<<"$info"
# The first automatic sync starts about two seconds in and stays unanswered.
for _ in $(seq 1 300); do grep -q '^accepted' "$SCRATCH/listener.out" && break; sleep 0.05; done
grep -q '^accepted' "$SCRATCH/listener.out" || { kill "$pid"; fail "no sync reached the server"; }
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "program ended on its own"
kill -USR1 "$listener"
sleep 0.2

start=$(date +%s%N)
"$PROBE" close "$win"
set +e
while kill -0 "$pid" 2>/dev/null; do
  [ $(( ($(date +%s%N) - start) / 1000000 )) -gt $((LIMIT_MS + 5000)) ] && break
  sleep 0.01
done
ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "still running ${ms} ms after the window was closed"; }
wait "$pid"; code=$?
set -e
[ "$code" = 0 ] || lsan_tracer_crashed "$SCRATCH/out.log" || { cat "$SCRATCH/out.log"; fail "exit code $code"; }
[ "$ms" -lt "$LIMIT_MS" ] || fail "took ${ms} ms to end after the window was closed"
kill "$listener"
wait "$listener" 2>/dev/null || true
echo "quick quit test passed (${ms} ms)"
