#!/usr/bin/env bash
# One writer per data folder. A second copy on a folder that a running copy
# holds shows the warning and a read-only line and writes nothing, though it
# changes things and ends after the first; the first copy's change survives.
# A copy killed outright frees the folder at once for the next start.
PROGRAM=$1
PROBE=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

# Records in the "revlog" collection of a data.json: the program writes each
# collection at two spaces and each of its records from a "{" at three.
revlogs() {
  awk '/^  "revlog": \[$/ { on = 1; next } on && /^  [^ ]/ { on = 0 } on && /^   \{/ { n++ } END { print n + 0 }' "$1"
}
wait_for() {  # seconds, command...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# ---- Copy A holds the folder and answers a card (saved by the autosave).
DATA="$SCRATCH/data"
past_welcome "$DATA"
printf '%s\n' "frames 3" "shot $SCRATCH/a.ppm" "answer 1" "frames 100000000" "quit" > "$SCRATCH/a.txt"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRATCH/a.txt" "$PROGRAM" 2>"$SCRATCH/a.log" &
a_pid=$!
info=$("$PROBE" wait "Vardel Dedur" 30) || { cat "$SCRATCH/a.log"; fail "no window of the first copy"; }
a_win=${info%% *}
has_answer() { [ -f "$DATA/data.json" ] && [ "$(revlogs "$DATA/data.json" 2>/dev/null)" = 1 ]; }
wait_for 60 has_answer || { cat "$SCRATCH/a.log"; fail "the first copy's answer was not saved"; }
sleep 1  # the day's backup follows the save
before=$(cd "$DATA" && md5sum data.json settings.json && find backups -type f | sort)

# ---- Copy B on the same folder: warned, read-only, changes things, ends.
printf '%s\n' "frames 5" "toasts" "shot $SCRATCH/b.ppm" "answer 3" "frames 120" "quit" > "$SCRATCH/b.txt"
run_program "$DATA" "$SCRATCH/b.txt" "$SCRATCH/b.log" "second copy" 120
grep -q "^TOAST error [0-9.-]*: Vardel Dedur is also open in the Vardel Dedur desktop app\. Close one of them" "$SCRATCH/b.log" \
  || { cat "$SCRATCH/b.log"; fail "the second copy showed no warning"; }
grep -q "opens it read-only" "$SCRATCH/b.log" || fail "the second copy did not say it is read-only"
# The read-only line over the screen (dark theme: bright text on a dark strip);
# the first copy has none there.
[ "$(ink "$SCRATCH/b.ppm" 240 700 2 22)" -gt 30 ] || fail "no read-only line in the second copy"
[ "$(ink "$SCRATCH/a.ppm" 240 700 2 22)" = 0 ] || fail "a read-only line in the copy that holds the folder"
after=$(cd "$DATA" && md5sum data.json settings.json && find backups -type f | sort)
[ "$before" = "$after" ] || fail "the second copy wrote into the folder: $before / $after"

# ---- A ends: its change is in data.json, the lock file is gone.
kill -0 "$a_pid" 2>/dev/null || fail "the first copy ended on its own"
"$PROBE" close "$a_win"
wait_for 30 ended "$a_pid" || fail "the first copy did not end"
wait "$a_pid" || { rc=$?; lsan_tracer_crashed "$SCRATCH/a.log" || { cat "$SCRATCH/a.log"; fail "first copy exit code $rc"; }; }
[ "$(revlogs "$DATA/data.json")" = 1 ] || fail "data.json lost the first copy's answer or took the second's"
[ ! -e "$DATA/vizivudader.lock" ] || fail "lock file left behind"

# ---- A copy killed outright: its lock file stays, fresh, but the next start owns the folder.
DATA2="$SCRATCH/data2"
past_welcome "$DATA2"
printf '%s\n' "frames 100000000" "quit" > "$SCRATCH/k.txt"
VIZIVUDADER_DATA_DIR="$DATA2" VIZIVUDADER_SCRIPT="$SCRATCH/k.txt" "$PROGRAM" 2>"$SCRATCH/k.log" &
k_pid=$!
wait_for 30 test -s "$DATA2/vizivudader.lock" || { cat "$SCRATCH/k.log"; fail "no lock file"; }
kill -9 "$k_pid"
wait "$k_pid" 2>/dev/null || true
grep -q '"program":"the Vardel Dedur desktop app"' "$DATA2/vizivudader.lock" || fail "the killed copy's lock file is gone"

printf '%s\n' "frames 5" "toasts" "answer 1" "frames 120" "quit" > "$SCRATCH/c.txt"
run_program "$DATA2" "$SCRATCH/c.txt" "$SCRATCH/c.log" "restart" 120
grep -q "also open in" "$SCRATCH/c.log" && { cat "$SCRATCH/c.log"; fail "a false warning after the kill"; }
grep -q "read-only" "$SCRATCH/c.log" && fail "the restart opened read-only"
[ "$(revlogs "$DATA2/data.json")" = 1 ] || fail "the restart's answer was not saved"
[ ! -e "$DATA2/vizivudader.lock" ] || fail "lock file left behind after the restart"
echo "one writer test passed"
