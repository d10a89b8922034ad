#!/usr/bin/env bash
# Random walks: the same seed and window size give the same steps, and no run crashes.
PROGRAM=$1
STEPS=${2:-2000}
# Two runs check that a seed repeats its steps; one run is enough to look
# for faults (the checked build).
RUNS=${3:-2}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

printf 'monkey %s 7\nquit\n' "$STEPS" > "$SCRATCH/monkey.txt"
for run in $(seq 1 "$RUNS"); do
  rm -rf "$SCRATCH/data$run"
  VIZIVUDADER_DATA_DIR="$SCRATCH/data$run" VIZIVUDADER_SCRIPT="$SCRATCH/monkey.txt" timeout 900 "$PROGRAM" \
    2>"$SCRATCH/err$run.log" || { rc=$?; tail -5 "$SCRATCH/err$run.log"; fail "monkey run $run exit code $rc"; }
  grep '^MONKEY ' "$SCRATCH/err$run.log" > "$SCRATCH/steps$run.txt"
done
[ "$(wc -l < "$SCRATCH/steps1.txt")" = "$STEPS" ] || fail "ran $(wc -l < "$SCRATCH/steps1.txt") of $STEPS steps"
if [ "$RUNS" -ge 2 ]; then
  cmp -s "$SCRATCH/steps1.txt" "$SCRATCH/steps2.txt" || fail "the same seed gave different steps"
fi
[ "$(tail -1 "$SCRATCH/steps1.txt" | cut -d: -f1)" = "MONKEY $STEPS" ] || fail "last step is not $STEPS"
echo "monkey test passed"
