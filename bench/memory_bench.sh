#!/usr/bin/env bash
# Peak memory of the program started on a heavy collection, over an empty
# start, as a multiple of data.json's size; the least of RUNS starts. Each size
# runs with the cards alone and with the heavy student's 50,000 questions,
# attempts and events beside them (heavy_gen --student, "+q"). Budget: at most
# 3.5 times the file.
# usage: memory_bench.sh PROGRAM HEAVY_GEN   (VD_BENCH_SIZES="5000,20000,80000", RUNS=1)
PROGRAM=$1
HEAVY_GEN=$2
SIZES=${VD_BENCH_SIZES:-5000,20000,80000}
RUNS=${RUNS:-1}
source "$(dirname "$0")/../tests/gui/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

SCRIPT="$SCRATCH/script.txt"
printf '%s\n' "frames 10" "quit" > "$SCRIPT"

# The peak resident set in kB of one start on the data folder's content.
peak_kb() {
  local fixture=$1 run best=
  for run in $(seq "$RUNS"); do
    rm -rf "$SCRATCH/data"
    mkdir -p "$SCRATCH/data"
    write_settings "$SCRATCH/data" en
    [ -n "$fixture" ] && cp "$fixture" "$SCRATCH/data/data.json"
    VIZIVUDADER_DATA_DIR="$SCRATCH/data" VIZIVUDADER_SCRIPT="$SCRIPT" \
      /usr/bin/time -f "peak_rss_kb=%M" timeout 600 "$PROGRAM" 2>"$SCRATCH/err.log" || {
      cat "$SCRATCH/err.log"
      fail "the program failed"
    }
    local kb
    kb=$(sed -n 's/^peak_rss_kb=//p' "$SCRATCH/err.log")
    [ -n "$kb" ] || fail "no peak reported"
    if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
  done
  rm -rf "$SCRATCH/data"
  echo "$best"
}

empty=$(peak_kb "")
printf '%-8s %10s %12s %12s %8s\n' cards "file MB" "peak MB" "over empty" "x file"
printf '%-8s %10s %12.1f %12s %8s\n' empty - "$(echo "$empty / 1024" | bc -l)" - -
declare -A ratio_20k
for cards in ${SIZES//,/ }; do
  for flags in "" --student; do
    label=$cards${flags:++q}
    # shellcheck disable=SC2086
    "$HEAVY_GEN" $flags "$cards" "$SCRATCH/fixture.json" || fail "heavy_gen $flags $cards"
    bytes=$(stat -c %s "$SCRATCH/fixture.json")
    kb=$(peak_kb "$SCRATCH/fixture.json")
    rm -f "$SCRATCH/fixture.json"
    ratio=$(echo "($kb - $empty) * 1024 / $bytes" | bc -l)
    [ "$cards" = 20000 ] && ratio_20k[${flags:-plain}]=$ratio
    beside=${ratio_20k[${flags:-plain}]:-}
    printf '%-8s %10.1f %12.1f %12.1f %8.2f%s\n' "$label" "$(echo "$bytes / 1000000" | bc -l)" \
      "$(echo "$kb / 1024" | bc -l)" "$(echo "($kb - $empty) / 1024" | bc -l)" "$ratio" \
      "${beside:+ (20000${flags:++q}: $(printf '%.2f' "$beside"))}"
  done
done
