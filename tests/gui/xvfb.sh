# Sourced by the GUI tests: starts an Xvfb of its own and exports DISPLAY.
# The server and the scratch folder go away when the test's shell exits.
set -euo pipefail
SCRATCH=$(mktemp -d)
XVFB_PID=
cleanup() {
  local jobs_left
  jobs_left=$(jobs -p)
  if [ -n "$jobs_left" ]; then kill $jobs_left 2>/dev/null; wait $jobs_left 2>/dev/null || true; fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH" || true
}
trap cleanup EXIT
start_xvfb() {
  local fifo="$SCRATCH/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 2000x1200x24 -nolisten tcp 3>"$fifo" >"$SCRATCH/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local num
  read -r -t 30 num < "$fifo" || { echo "Xvfb did not start"; cat "$SCRATCH/xvfb.log"; exit 1; }
  export DISPLAY=":$num"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
# write_settings DIR LANGUAGE [MORE]: a settings.json past the welcome and
# set-up screens; MORE is further JSON members ('"key": value, ...').
write_settings() {
  printf '{"welcome_done": true, "setup_done": true, "device_id": "testdev", "language": "%s"%s}\n' "$2" \
    "${3:+, $3}" > "$1/settings.json"
}
# run_program DATA SCRIPT LOG WHAT [SECONDS]: the program on that data folder
# and script, its errors in LOG; a non-zero exit shows LOG and fails.
run_program() {
  VIZIVUDADER_DATA_DIR="$1" VIZIVUDADER_SCRIPT="$2" timeout "${5:-120}" "$PROGRAM" 2>"$3" \
    || { rc=$?; cat "$3"; fail "$4: exit code $rc"; }
}
# Pixels with a bright channel (text, icons, a bar) in a box of a 1280-wide
# shot: ink FILE X0 X1 Y0 Y1 (every second row).
ink() {
  local f=$1 x0=$2 x1=$3 y0=$4 y1=$5 y n=0 w=1280
  for ((y = y0; y < y1; y += 2)); do
    n=$((n + $(od -An -tu1 -v -N $(((x1 - x0) * 3)) -j $((16 + (y * w + x0) * 3)) "$f" |
      tr -s ' ' '\n' | awk 'NF && $1 > 100 { c++ } END { print c + 0 }')))
  done
  echo "$n"
}
