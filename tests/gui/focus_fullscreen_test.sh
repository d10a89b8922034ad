#!/usr/bin/env bash
# The Focus screen's full-screen timer view in a real window. Start, with the
# "fullscreen" option on as it is by default, opens the view and switches the
# window to full screen; Escape leaves both, and the window has its place and
# size back. Runs: English light at text size 1.0, Arabic dark at 1.6 (every
# text with its entry). KEEP_SHOTS=DIR keeps the shots of those runs and also
# shoots the view with each of the six sounds in a focus block and in a break,
# in English light and dark and in Arabic at text sizes 1.0 and 1.6, for
# looking at.
#   focus_fullscreen_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure
# The companion that plays the sound ends soon after the timer is paused.
export VIZIVUDADER_COMPANION_IDLE_MS=200

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints and the student's course, task and
# tags (on the page, cut with "…" as the layout settles).
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Physiology|PH|Read chapter 3|Physiology: Read chapter 3|#reading|#exam|(Phys[a-z]*(:[A-Za-z0-9 ]*)?|Read[a-z0-9 ]*)…)$'
LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'

# seed DATA LANG MORE SOUND: a course and a task of it, a focus block waiting
# for them with two tags, and SOUND playing in focus blocks and breaks.
seed() {
  python3 - "$1/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
json.dump({"format": 1, "collections": {
    "subjects": [rec(id="s1", name="Physiology", code="PH", color=2, exam_day=-1)],
    "tasks": [rec(id="t1", title="Read chapter 3", subject_id="s1", done=False, due=-1)]}},
    open(sys.argv[1], "w"), indent=1)
PY
  write_settings "$1" "$2" "$3, \"focus_prefs\": {\"sound\": {\"name\": \"$4\", \"in_breaks\": true}},
    \"focus_state\": {\"phase\": 0, \"running\": false, \"remaining\": 1500, \"total\": 1500, \"subject\": \"s1\",
    \"task\": \"t1\", \"tags\": [\"reading\", \"exam\"], \"mode\": \"pomodoro\"}"
}

# companion_gone DATA WHAT: fails when the companion of a paused timer
# still runs after five seconds.
companion_gone() {
  local _
  for _ in $(seq 50); do [ -e "$1/companion.pid" ] || return 0; sleep 0.1; done
  fail "$2: the companion still runs"
}

# window_line LOG N: the N-th WINDOW line.
window_line() { grep '^WINDOW ' "$1" | sed -n "${2}p"; }

# leave NAME LANG MORE: Start opens the view full screen, Escape leaves it.
leave() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" script="$SCRATCH/$1.txt" log="$SCRATCH/$1.log"
  mkdir -p "$data"
  seed "$data" "$lang" "$more" rain
  {
    echo "size 1280 820"
    echo "window 120 90"
    echo "untranslated"
    echo "frames 10"
    echo "open focus"
    echo "frames 10"
    echo "window"
    echo "clicktext =Start"
    echo "frames 10"
    echo "wait_text 5 Leave full screen"
    echo "window"
    echo "focus"
    echo "clipped"
    echo "shot $SCRATCH/$name-view.ppm"
    echo "key Escape"
    echo "frames 10"
    echo "wait_text 5 Focused blocks with breaks - finished blocks count as study time"
    echo "window"
    echo "focus"
    echo "clipped"
    echo "shot $SCRATCH/$name-page.ppm"
    echo "clicktext =Pause"
    echo "frames 5"
    echo "untranslated"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$log" "$name"
  companion_gone "$data" "$name"
  keep "$name"
  found "$log" "$name"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
  local before full after
  before=$(window_line "$log" 1)
  full=$(window_line "$log" 2)
  after=$(window_line "$log" 3)
  [ "$before" = "WINDOW 120 90 1280 820 full=0" ] || fail "$name: before the view '$before'"
  # the whole of the X server's one screen
  [ "$full" = "WINDOW 0 0 2000 1200 full=1" ] || fail "$name: in the view '$full'"
  [ "$after" = "$before" ] || fail "$name: after Escape '$after', before the view '$before'"
  local focus
  mapfile -t focus < <(grep '^FOCUS ' "$log")
  [[ "${focus[0]}" =~ ^FOCUS\ phase=0\ running=1\  ]] && [[ "${focus[1]}" =~ ^FOCUS\ phase=0\ running=1\  ]] ||
    fail "$name: the timer '${focus[*]}'"
  # The view's shot is the full screen's size; the page's the window's.
  [ "$(head -n 2 "$SCRATCH/$name-view.ppm" | tail -n 1)" = "2000 1200" ] || fail "$name: the view's shot"
  [ "$(head -n 2 "$SCRATCH/$name-page.ppm" | tail -n 1)" = "1280 820" ] || fail "$name: the page's shot"
}

# looks NAME LANG MORE: the view with each sound, in a focus block and then
# in the break after it.
looks() {
  local name=$1 lang=$2 more=$3 sound
  for sound in stream rain ocean wind fire white; do
    local run="$name-$sound" data="$SCRATCH/$name-$sound"
    mkdir -p "$data"
    seed "$data" "$lang" "$more" "$sound"
    {
      echo "size 1280 820"
      echo "untranslated"
      echo "frames 10"
      echo "open focus"
      echo "frames 10"
      echo "clicktext =Start"
      echo "frames 20"
      echo "shot $SCRATCH/$run-focus.ppm"
      echo "clicktext =Skip"
      echo "frames 5"
      echo "clicktext =Start"
      echo "frames 20"
      echo "focus"
      echo "shot $SCRATCH/$run-break.ppm"
      echo "clicktext =Pause"
      echo "frames 5"
      echo "untranslated"
      echo "quit"
    } > "$SCRATCH/$run.txt"
    run_program "$data" "$SCRATCH/$run.txt" "$SCRATCH/$run.log" "$run"
    companion_gone "$data" "$run"
    keep "$run"
    found "$SCRATCH/$run.log" "$run"
    [ "$lang" != ar ] || no_misses "$SCRATCH/$run.log" "$run"
    grep -q '^FOCUS phase=1 running=1 ' "$SCRATCH/$run.log" || fail "$run: the break didn't start"
  done
}

leave en-leave en "$LIGHT"
leave ar-leave ar "$DARK, \"font_scale\": 1.6"
if [ -n "${KEEP_SHOTS:-}" ]; then
  looks en-light en "$LIGHT"
  looks en-dark en "$DARK"
  looks ar10 ar "$DARK"
  looks ar16 ar "$LIGHT, \"font_scale\": 1.6"
fi
echo "focus full-screen test passed"
