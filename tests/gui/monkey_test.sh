#!/usr/bin/env bash
# Random walks: the same seed and window size give the same steps, and no run crashes.
PROGRAM=$1
STEPS=${2:-2000}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

printf 'monkey %s 7\nquit\n' "$STEPS" > "$SCRATCH/monkey.txt"
for run in 1 2; do
  rm -rf "$SCRATCH/data$run"
  VIZIVUDADER_DATA_DIR="$SCRATCH/data$run" VIZIVUDADER_SCRIPT="$SCRATCH/monkey.txt" timeout 900 "$PROGRAM" \
    2>"$SCRATCH/err$run.log" || { tail -5 "$SCRATCH/err$run.log"; fail "monkey run $run exit code $?"; }
  grep '^MONKEY ' "$SCRATCH/err$run.log" > "$SCRATCH/steps$run.txt"
done
[ "$(wc -l < "$SCRATCH/steps1.txt")" = "$STEPS" ] || fail "ran $(wc -l < "$SCRATCH/steps1.txt") of $STEPS steps"
cmp -s "$SCRATCH/steps1.txt" "$SCRATCH/steps2.txt" || fail "the same seed gave different steps"
[ "$(tail -1 "$SCRATCH/steps1.txt" | cut -d: -f1)" = "MONKEY $STEPS" ] || fail "last step is not $STEPS"
echo "monkey test passed"
