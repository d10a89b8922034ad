# Sourced by the GUI tests: starts an Xvfb of its own and exports DISPLAY.
# The server and the scratch folder go away when the test's shell exits.
set -euo pipefail
# Sound goes to the null output: the test machine has no sound server.
export VIZIVUDADER_SOUND_OUTPUT=null
SCRATCH=$(mktemp -d)
# The focus guard never touches the system: its hosts file lies in a folder
# that doesn't exist (so it can't be written), and pkexec and sudo are fakes
# that only write down their arguments (to $SCRATCH/<name>.args) and fail.
export VIZIVUDADER_HOSTS_FILE="$SCRATCH/no-such-folder/hosts"
mkdir -p "$SCRATCH/fake-bin"
for fake_name in pkexec sudo; do
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/%s.args"\nexit 1\n' "$SCRATCH" "$fake_name" > "$SCRATCH/fake-bin/$fake_name"
  chmod 755 "$SCRATCH/fake-bin/$fake_name"
done
export PATH="$SCRATCH/fake-bin:$PATH"
XVFB_PID=
cleanup() {
  local jobs_left
  jobs_left=$(jobs -p)
  if [ -n "$jobs_left" ]; then kill $jobs_left 2>/dev/null; wait $jobs_left 2>/dev/null || true; fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  # KEEP_SCRATCH=1 keeps the scratch folder, to look at after a failure.
  if [ -n "${KEEP_SCRATCH:-}" ]; then echo "scratch kept: $SCRATCH" >&2; else rm -rf "$SCRATCH" || true; fi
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
# keep_shots_on_failure: with KEEP_SHOTS=DIR, a failure first copies the
# scratch folder's shots, logs and scripts there.
keep_shots_on_failure() {
  [ -n "${KEEP_SHOTS:-}" ] || return 0
  fail() {
    mkdir -p "$KEEP_SHOTS" && cp "$SCRATCH"/*.ppm "$SCRATCH"/*.log "$SCRATCH"/*.txt "$KEEP_SHOTS"/ 2>/dev/null
    echo "FAIL: $*" >&2
    exit 1
  }
}
# write_settings DIR LANGUAGE [MORE]: a settings.json past the welcome and
# set-up screens; MORE is further JSON members ('"key": value, ...').
write_settings() {
  printf '{"welcome_done": true, "setup_done": true, "device_id": "testdev", "language": "%s"%s}\n' "$2" \
    "${3:+, $3}" > "$1/settings.json"
}
# past_welcome DIR: a data folder whose settings.json (made when missing)
# starts past the welcome and set-up screens.
past_welcome() {
  mkdir -p "$1"
  [ -e "$1/settings.json" ] || printf '{"welcome_done": true, "setup_done": true}\n' > "$1/settings.json"
}
# run_program DATA SCRIPT LOG WHAT [SECONDS]: the program on that data folder
# and script, its errors in LOG; a non-zero exit shows LOG and fails.
run_program() {
  VIZIVUDADER_DATA_DIR="$1" VIZIVUDADER_SCRIPT="$2" timeout "${5:-120}" "$PROGRAM" 2>"$3" || {
    rc=$?
    lsan_tracer_crashed "$3" && return 0
    cat "$3"
    fail "$4: exit code $rc"
  }
}
# On some machines the leak checker's own thread crashes while it stops the
# program's threads at exit ("Tracer caught signal"), after the program has
# finished and reported nothing wrong. That run passes with a note; a leak report or
# any other error still fails.
lsan_tracer_crashed() {
  grep -q '^Tracer caught signal' "$1" && grep -q 'LeakSanitizer has encountered a fatal error' "$1" &&
    ! grep -q 'ERROR: \(Address\|Leak\|UndefinedBehavior\)Sanitizer\|runtime error:' "$1" || return 1
  echo "NOTE: the leak checker crashed at exit (its tracer thread); the program's run itself passed" >&2
}
# keep NAME: with KEEP_SHOTS=DIR, copies the run NAME's screenshots, log,
# data and script (when there is one) into DIR, to look at.
keep() {
  [ -n "${KEEP_SHOTS:-}" ] || return 0
  mkdir -p "$KEEP_SHOTS"
  cp "$SCRATCH/$1"-*.ppm "$SCRATCH/$1.log" "$KEEP_SHOTS"/
  cp "$SCRATCH/$1/data.json" "$KEEP_SHOTS/$1-data.json"
  if [ -f "$SCRATCH/$1.txt" ]; then cp "$SCRATCH/$1.txt" "$KEEP_SHOTS/$1-script.txt"; fi
}
# keep_again NAME: the same for the shots and log of a second run on the
# data folder of NAME (named NAME_again).
keep_again() {
  [ -n "${KEEP_SHOTS:-}" ] || return 0
  cp "$SCRATCH/$1_again"-*.ppm "$SCRATCH/$1_again.log" "$KEEP_SHOTS"/
}
# clicks_found LOG WHAT: fails when the script clicked a text not on show.
clicks_found() {
  if grep -q '^CLICKTEXT_MISSING' "$1"; then
    grep '^CLICKTEXT_MISSING' "$1"
    fail "$2: a text to click was not on show"
  fi
}
# found LOG WHAT: fails on a text that was clicked or waited for but not shown.
found() {
  clicks_found "$1" "$2"
  if grep -q '^WAIT_TEXT_MISSING' "$1"; then fail "$2: $(grep -m1 '^WAIT_TEXT_MISSING' "$1")"; fi
}
# setting NAME KEY: the value of a key of $SCRATCH/NAME/settings.json, as JSON.
setting() {
  python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))' \
    "$SCRATCH/$1/settings.json" "$2"
}
# no_misses LOG WHAT: fails naming each drawn text without an Arabic entry or
# with a Latin unit or date, other than those $ALLOWED matches (an extended
# regex).
no_misses() {
  local misses
  misses=$(grep '^UNTRANSLATED ' "$1" | cut -d' ' -f2- | grep -Ev "$ALLOWED" || true)
  [ -z "$misses" ] || fail "$2: drawn without an Arabic entry, or with a Latin unit or date: $misses"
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
# start_fake_ai REPLY [ASKED [DELAY]]: the fake AI server of fake_ai.py in the
# background, answering REPLY (DELAY seconds late) and logging the requests
# to ASKED; sets PORT.
start_fake_ai() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/fake_ai.py" "$SCRATCH/ai_port" "${2:--}" "$1" ${3:+"$3"} &
  for _ in $(seq 50); do [ -s "$SCRATCH/ai_port" ] && break; sleep 0.1; done
  PORT=$(cat "$SCRATCH/ai_port") || fail "the fake AI server did not start"
}
