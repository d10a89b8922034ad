#!/usr/bin/env bash
# The AI activity screen through the screen only, against a fake own server
# on 127.0.0.1 (the provider that start-up keeps) that answers one question
# at once and never answers another: the finished and the running request show, Stop
# ends the running one, and Clear finished empties the list. The requests are
# made with the script's "ai_ask" command (a feature's worker would send
# them). Run in English and in Arabic (with the miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The fake server: a question holding "slow" is never answered.
start_fake_ai "Hello!"

# Texts that stay as they are: the questions (the student's own) and the
# program's name.
ALLOWED='^(Say hello|slow question|Vardel Dedur|Debug)$'

# run NAME LANGUAGE
run() {
  local data="$SCRATCH/$1" lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token"'
  X() { if [ "$lang" = ar ]; then echo $((1280 - $1)); else echo "$1"; fi; }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 3"
    echo "ai_ask Say hello"
    echo "ai_wait"
    echo "ai_ask slow question"
    echo "frames 60"
    echo "open ai_activity"
    echo "frames 5"
    echo "ai_jobs"
    echo "shot $SCRATCH/$1-jobs.ppm"
    echo "# Stop the running request"
    echo "click $(X 300) 255"
    echo "ai_wait"
    echo "frames 3"
    echo "ai_jobs"
    echo "# Clear finished"
    echo "click $(X 330) 107"
    echo "frames 3"
    echo "ai_jobs"
    echo "shot $SCRATCH/$1-empty.ppm"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 60
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  python3 - "$log" <<'PY' || fail "$name: see above"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
# The three job lists printed by "ai_jobs": both requests, the running one
# stopped, and none after Clear finished.
jobs = [l for l in lines if l.startswith("AI_JOB ")]
want = [
    "AI_JOB id=2 state=1 stop=0 title=Chat: slow question detail=",
    "AI_JOB id=1 state=2 stop=0 title=Chat: Say hello detail=",
    "AI_JOB id=2 state=4 stop=1 title=Chat: slow question detail=",
    "AI_JOB id=1 state=2 stop=0 title=Chat: Say hello detail=",
]
if jobs != want:
    print("job lists:", *jobs, "wanted:", *want, sep="\n  ")
    sys.exit(1)
PY
  local miss
  miss=$(grep '^UNTRANSLATED ' "$log" | sed 's/^UNTRANSLATED //' | grep -Ev "$ALLOWED" || true)
  [ -z "$miss" ] || fail "$name: untranslated texts:
$miss"
}

run en en
check en
run ar ar
check ar
echo "ok"
