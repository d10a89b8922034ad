# Sourced by the GUI tests: starts an Xvfb of its own and exports DISPLAY.
# The server and the scratch folder go away when the test's shell exits.
set -euo pipefail
SCRATCH=$(mktemp -d)
XVFB_PID=
cleanup() {
  local jobs_left
  jobs_left=$(jobs -p)
  [ -n "$jobs_left" ] && kill $jobs_left 2>/dev/null && wait $jobs_left 2>/dev/null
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
