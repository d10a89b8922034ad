#!/usr/bin/env bash
# Start to first frame and to a ready Store, in milliseconds from the process's
# start, for an empty data folder and for heavy collections; the median of
# RUNS starts. Budgets at 20,000 cards: first frame under 0.5 s, Store ready
# under 1.5 s.
# usage: startup_bench.sh PROGRAM HEAVY_GEN   (VD_BENCH_SIZES="5000,20000", RUNS=3)
PROGRAM=$1
HEAVY_GEN=$2
SIZES=${VD_BENCH_SIZES:-5000,20000}
RUNS=${RUNS:-3}
source "$(dirname "$0")/../tests/gui/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }

# Prints "<label> <first frame> <store ready>" for the data folder's content.
measure() {
  local label=$1 fixture=$2 run
  : > "$SCRATCH/times"
  for run in $(seq "$RUNS"); do
    rm -rf "$SCRATCH/data"
    mkdir -p "$SCRATCH/data"
    [ -n "$fixture" ] && cp "$fixture" "$SCRATCH/data/data.json"
    # Started as a student starts it (a script would draw frames without
    # waiting and slow the load); ended once both figures are out.
    VIZIVUDADER_TIMING=1 VIZIVUDADER_DATA_DIR="$SCRATCH/data" "$PROGRAM" 2>"$SCRATCH/err.log" &
    local pid=$! tries
    for tries in $(seq 600); do
      [ "$(grep -c '^timing: ' "$SCRATCH/err.log")" -ge 2 ] && break
      kill -0 "$pid" 2>/dev/null || fail "$label: the program ended"
      sleep 0.05
    done
    kill -TERM "$pid"
    wait "$pid" || true
    grep '^timing: ' "$SCRATCH/err.log" >> "$SCRATCH/times"
  done
  printf '%-8s %16s %16s\n' "$label" \
    "$(sed -n 's/^timing: first frame //p' "$SCRATCH/times" | median)" \
    "$(sed -n 's/^timing: store ready //p' "$SCRATCH/times" | median)"
}

printf '%-8s %16s %16s\n' cards "first frame ms" "store ready ms"
measure empty ""
for cards in ${SIZES//,/ }; do
  "$HEAVY_GEN" "$cards" "$SCRATCH/fixture.json" || fail "heavy_gen $cards"
  measure "$cards" "$SCRATCH/fixture.json"
done
