#!/usr/bin/env bash
# Random walks: the same seed and window size give the same steps, and no run crashes.
#   monkey_test.sh PROGRAM [STEPS [RUNS [SEED [LANGUAGE [HEAVY_GEN CARDS QUESTIONS]]]]]
# LANGUAGE "en" or "ar" starts past the welcome in that language; "-" (the
# default) is a first start. With HEAVY_GEN each run starts on a collection
# of CARDS cards and QUESTIONS questions made by bench/heavy_gen (kept in
# $VIZIVUDADER_BENCH_CACHE, else the system's temporary folder); without, on
# an empty data folder.
PROGRAM=$1
STEPS=${2:-2000}
# Two runs check that a seed repeats its steps; one run is enough to look
# for faults (the checked build).
RUNS=${3:-2}
SEED=${4:-7}
LANGUAGE=${5:--}
HEAVY_GEN=${6:-}
CARDS=${7:-2000}
QUESTIONS=${8:-0}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

what="an empty data folder"
if [ -n "$HEAVY_GEN" ]; then
  "$HEAVY_GEN" --questions "$QUESTIONS" "$CARDS" "$SCRATCH/data.json" || fail "heavy_gen --questions $QUESTIONS $CARDS"
  what="a generated collection of $CARDS cards and $QUESTIONS questions"
fi
echo "monkey walk: $STEPS steps, seed $SEED, language $LANGUAGE, on $what, $RUNS run(s)"

printf 'monkey %s %s\nquit\n' "$STEPS" "$SEED" > "$SCRATCH/monkey.txt"
# A checked build under load takes about a tenth of a second a step.
limit=$((600 + STEPS / 2))
for run in $(seq 1 "$RUNS"); do
  data="$SCRATCH/data$run"
  rm -rf "$data"
  mkdir -p "$data"
  [ "$LANGUAGE" = - ] || write_settings "$data" "$LANGUAGE"
  [ -z "$HEAVY_GEN" ] || cp "$SCRATCH/data.json" "$data/"
  VIZIVUDADER_DATA_DIR="$data" VIZIVUDADER_SCRIPT="$SCRATCH/monkey.txt" timeout "$limit" "$PROGRAM" \
    2>"$SCRATCH/err$run.log" || {
    rc=$?
    lsan_tracer_crashed "$SCRATCH/err$run.log" || {
      grep -m1 -B2 -A12 'runtime error\|ERROR: \(Address\|Leak\|UndefinedBehavior\)Sanitizer' "$SCRATCH/err$run.log" ||
        tail -5 "$SCRATCH/err$run.log"
      echo "last steps:"
      grep '^MONKEY ' "$SCRATCH/err$run.log" | tail -5
      fail "monkey run $run (seed $SEED) exit code $rc"
    }
  }
  grep '^MONKEY ' "$SCRATCH/err$run.log" > "$SCRATCH/steps$run.txt"
done
[ "$(wc -l < "$SCRATCH/steps1.txt")" = "$STEPS" ] || fail "ran $(wc -l < "$SCRATCH/steps1.txt") of $STEPS steps"
if [ "$RUNS" -ge 2 ]; then
  cmp -s "$SCRATCH/steps1.txt" "$SCRATCH/steps2.txt" || fail "the same seed gave different steps"
fi
[ "$(tail -1 "$SCRATCH/steps1.txt" | cut -d: -f1)" = "MONKEY $STEPS" ] || fail "last step is not $STEPS"
echo "monkey test passed (seed $SEED)"
