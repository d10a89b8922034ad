#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR (a -DVD_FUZZ=ON build) for RUNS
# inputs each (default 20000; fewer for a slow few) with a fixed seed, several
# at a time, over a temporary copy of its seed corpus in
# fuzz/corpus/<target>/. Prints one line per target; on a crash, sanitizer
# report, timeout or out-of-memory prints the target's log, the reproducer's
# path and the command that replays it, and exits non-zero. FUZZ_JOBS sets
# how many run at once (default: nproc).
#   scripts/fuzz.sh build-asan [RUNS]
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: scripts/fuzz.sh BUILD_DIR [RUNS]}
RUNS=${2:-20000}
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD=$(cd "$BUILD" && pwd) || exit 2

# Longest input per target, where the text it stands for is short or the
# parser caps it.
max_len() {
  case "$1" in
    fuzz_texts|fuzz_records) echo 256 ;;
    fuzz_search|fuzz_search_docs) echo 1024 ;;
    fuzz_net|fuzz_csv) echo 4096 ;;
    fuzz_zip|fuzz_zlib|fuzz_zstd|fuzz_picture|fuzz_pdf_module|fuzz_pdf_engine) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

# Inputs per target, fewer where one input costs much more than most (poppler
# builds its global tables anew for every PDF; fuzz_records studies, checks
# and saves a whole small collection per input; fuzz_card_csv imports, exports
# and imports again into a small collection; fuzz_ttf maps a font's codes up
# to U+10FFFF and writes its subset; fuzz_quizprint_pdf reads a font file and
# writes a whole PDF per input; fuzz_pdf_edit reads, fills and flattens a
# form, makes a new PDF, takes the password off and draws a page per input).
runs_of() {
  case "$1" in
    fuzz_ttf) echo $((RUNS / 4)) ;;
    fuzz_quizprint_pdf) echo $((RUNS / 2)) ;;
    fuzz_pdf) echo $((RUNS / 2)) ;;
    fuzz_pdf_engine) echo $((RUNS / 4)) ;;
    fuzz_records) echo $((RUNS / 10)) ;;
    fuzz_card_csv) echo $((RUNS / 4)) ;;
    fuzz_pdf_edit) echo $((RUNS / 40)) ;;
    fuzz_pdf_protect) echo $((RUNS / 10)) ;;
    *) echo "$RUNS" ;;
  esac
}

# Seconds one input may take before it counts as a hang: poppler grows its
# cross-reference table one entry at a time on some broken files, which under
# the sanitizers can take a few seconds on a busy machine; the edit target's
# five operations on one input can too.
timeout_of() {
  case "$1" in
    fuzz_pdf|fuzz_pdf_edit) echo 10 ;;
    # The own PDF reader may spend a mebibyte of parsing on a small input
    # (deeply nested values at every object header), read three times per
    # input: a few seconds under the sanitizers.
    fuzz_pdf_protect) echo 10 ;;
    # A few bytes of repeated rows and columns fill a workbook's two million
    # cells, and each input is read as an OpenDocument sheet twice: several
    # seconds under the sanitizers.
    fuzz_sheets) echo 20 ;;
    *) echo 1 ;;
  esac
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vd-fuzz-run.XXXXXX")
# The targets' own scratch files, in memory where it can be; removed at the
# end even when a crash left them behind.
SCRATCH=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "$WORK")/vd-fuzz-scratch.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
export ROOT BUILD RUNS WORK SCRATCH

run_one() {
  local name=$1 bin=$BUILD/fuzz/$1 corpus=$WORK/$1/corpus artifacts=$WORK/$1/artifacts/
  mkdir -p "$corpus" "$artifacts"
  [ -d "$ROOT/fuzz/corpus/$name" ] && cp -R "$ROOT/fuzz/corpus/$name/." "$corpus/"
  local start end rc
  start=$(date +%s.%N)
  TMPDIR=$SCRATCH "$bin" -seed=1 -runs="$(runs_of "$name")" -timeout="$(timeout_of "$name")" -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len="$(max_len "$name")" \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" >"$WORK/$name/log" 2>&1
  rc=$?
  end=$(date +%s.%N)
  echo "$rc $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" >"$WORK/$name/result"
}
export -f run_one max_len runs_of timeout_of

targets=()
for bin in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$bin" ] && [ -f "$bin" ] && targets+=("$(basename "$bin")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets in $BUILD/fuzz (configure with -DVD_FUZZ=ON)" >&2
  exit 2
fi

printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1"' _ {}

failed=0
for name in "${targets[@]}"; do
  read -r rc seconds <"$WORK/$name/result" 2>/dev/null || { rc=1; seconds=?; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/$name/log" | tail -1)
  if [ "$rc" = 0 ]; then
    printf '%-18s %8s runs %7ss\n' "$name" "${runs:-?}" "$seconds"
    continue
  fi
  failed=1
  printf '%-18s FAILED (exit %s) after %ss\n' "$name" "$rc" "$seconds"
  cat "$WORK/$name/log"
  for artifact in "$WORK/$name"/artifacts/*; do
    [ -e "$artifact" ] || continue
    echo "reproducer: $artifact"
    echo "replay:     $BUILD/fuzz/$name $artifact"
  done
done

if [ "$failed" = 0 ]; then
  rm -rf "$WORK"
else
  echo "fuzz.sh: logs and reproducers kept in $WORK" >&2
fi
exit "$failed"
