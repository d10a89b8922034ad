#!/usr/bin/env bash
# The Focus screen's Distraction guard through the screen, as a student uses
# it: the guard switched on, only Games ticked, "Steam " added (stored
# "steam"), "STEAM" adding nothing, a site typed with a path kept as its host
# and a bad one dropped with the field emptied, and "Right now" showing the
# five newest of twelve closed apps, newest first. With the timer running,
# "Open a blocked app" meets the friction dialog in each mode ("Breathe",
# "No way round it", "Wait", "Type a sentence": the sentence without its full
# stop keeps "Open it anyway" disabled, with blanks around it lets the app
# through and writes the permit). Then the hard lock is ticked and the timer
# started: the guard's controls are disabled, and "Emergency stop" asks for
# the sentence and the wait before "Stop the session" ends the session and
# the hard lock. Checks settings.json, "focus_permits.json", the fake
# pkexec's arguments (the site guard asked for), that /etc/hosts is untouched,
# no text drawn cut and, in Arabic, every text's entry.
# Runs English light at text size 1.0 and Arabic dark at 1.6; KEEP_SHOTS=DIR
# keeps the shots (the tab in block and allow mode and under the hard lock,
# the dialog in each mode and for a stop) and also runs English dark at 1.6
# and Arabic light at 1.0.
#   focus_guard_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
# The helpers the session starts end soon after it.
export VIZIVUDADER_COMPANION_IDLE_MS=200
start_xvfb

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints, the program and site names the
# student typed or the companion closed, the sentence to type as it is, and
# what the script looks for.
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|Steam|youtube\.com|Lima|Kilo|Juliett|India|Hotel|Golf|I am choosing to break my focus right now\.|Hard lock: no pausing|Hard lock: the guard.s settings)$'
WIDE="1280 820"
SENTENCE="I am choosing to break my focus right now."
NAMES=(alfa bravo charlie delta echo foxtrot golf hotel india juliett kilo lima)
HOSTS_BEFORE=$(sha256sum /etc/hosts)
PASSWORD_TOAST="Blocking websites needs your password - the system will ask."
PASSWORD_TOAST_AR=".ﻡﺎﻈﻨﻟﺍ ﺎﻬﺒﻠﻄﻴﺳ - ﻙﺭﻭﺮﻣ ﺔﻤﻠﻛ ﺐﻠﻄﺘﻳ ﻊﻗﺍﻮﻤﻟﺍ ﺐﺠﺣ"

# companion_events DATA: a "companion.json" of twelve closed apps, a minute apart.
companion_events() {
  python3 - "$1/companion.json" "${NAMES[@]}" <<'PY'
import json, sys, time
now = int(time.time() * 1000)
names = sys.argv[2:]
events = [{"at": now - (len(names) - i) * 60000, "app": n} for i, n in enumerate(names)]
json.dump({"events": events}, open(sys.argv[1], "w"))
PY
}

# open_blocked: the dialog for Steam from the timer page.
open_blocked() {
  echo "clicktext =Timer"
  echo "frames 3"
  echo "clicktext Open a blocked app"
  echo "frames 3"
  echo "clicktext =Steam"
  echo "frames 5"
  echo "guard"
}

# friction_mode LABEL: the friction chosen on the guard tab.
friction_mode() {
  echo "clicktext =Distraction guard"
  echo "frames 3"
  echo "clicktext =$1"
  echo "frames 3"
  echo "clicktext =$2"
  echo "frames 3"
}

guard_flow() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" script="$SCRATCH/$1.txt" log="$SCRATCH/$1.log"
  # the typed field's distance below the sentence, by the text size
  local field_dy=33 size=$WIDE
  # at text size 1.6 the whole tab stands in a taller window
  [[ "$more" != *1.6* ]] || { field_dy=53; size="1280 1200"; }
  mkdir -p "$data"
  rm -f "$SCRATCH/pkexec.args" "$SCRATCH/sudo.args"
  write_settings "$data" "$lang" "$more, \"focus_prefs\": {\"fullscreen\": false, \"reflect\": false, \"guard\": {\"friction_seconds\": 5}}"
  companion_events "$data"
  {
    echo "size $size"
    echo "untranslated"
    echo "frames 10"
    echo "open focus"
    echo "frames 5"
    echo "clicktext =Distraction guard"
    echo "frames 3"
    echo "clicktext Use the distraction guard during focus"
    echo "frames 5"
    # "Right now": the newest five of the seeded twelve, before a companion rewrites them
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    for n in lima kilo juliett india hotel; do echo "wait_text 3 ${n^}"; done
    echo "wait_text 1 Golf"
    echo "wheel 30"
    echo "frames 3"
    echo "clicktext =Social media & chat"
    echo "frames 2"
    echo "clicktext =Video & music"
    echo "frames 2"
    echo "clicktext e.g. discord, steam"
    echo "type Steam "
    echo "key Enter"
    echo "frames 3"
    echo "clicktext e.g. discord, steam"
    echo "type STEAM"
    echo "key Enter"
    echo "frames 3"
    echo "clicktext e.g. youtube.com"
    echo "type youtube.com/watch?v=1"
    echo "key Enter"
    echo "frames 3"
    echo "clicktext e.g. youtube.com"
    echo "type not a host!"
    echo "key Enter"
    echo "frames 3"
    # emptied: the hint is back
    echo "wait_text 2 e.g. youtube.com"
    echo "clipped"
    echo "shot $SCRATCH/$name-tab-block.ppm"
    echo "clicktext =Allow only these"
    echo "frames 3"
    echo "clipped"
    echo "shot $SCRATCH/$name-tab-allow.ppm"
    echo "clicktext =Block these"
    echo "frames 3"
    # the timer runs; the dialog in each friction mode
    echo "clicktext =Timer"
    echo "frames 3"
    echo "clicktext =Start"
    echo "frames 5"
    echo "toasts"
    open_blocked
    echo "frames 40"
    echo "clipped"
    echo "shot $SCRATCH/$name-friction-breathe.ppm"
    echo "clicktext =Back to focus"
    echo "frames 3"
    friction_mode Breathe "No way round it"
    open_blocked
    echo "clipped"
    echo "shot $SCRATCH/$name-friction-none.ppm"
    echo "clicktext =Back to focus"
    echo "frames 3"
    friction_mode "No way round it" Wait
    open_blocked
    echo "frames 40"
    echo "clipped"
    echo "shot $SCRATCH/$name-friction-wait.ppm"
    echo "clicktext =Back to focus"
    echo "frames 3"
    friction_mode Wait "Type a sentence"
    open_blocked
    echo "type ${SENTENCE%.}"
    echo "frames 3"
    echo "guard"
    echo "clicktext =Open it anyway"
    echo "frames 3"
    echo "guard"
    echo "clipped"
    echo "shot $SCRATCH/$name-friction-type.ppm"
    # back into the field under the sentence
    echo "clicknear 0 $field_dy =$SENTENCE"
    echo "frames 2"
    echo "key CtrlA"
    echo "type   $SENTENCE  "
    echo "frames 3"
    echo "guard"
    echo "clicktext =Open it anyway"
    echo "frames 3"
    echo "guard"
    echo "toasts"
    # the hard lock, then a new start
    echo "clicktext =Reset"
    echo "frames 3"
    echo "clicktext =Distraction guard"
    echo "frames 3"
    echo "clicktext Hard lock: no pausing"
    echo "frames 3"
    echo "clicktext =Timer"
    echo "frames 3"
    echo "clipped"
    echo "clicktext =Start"
    echo "frames 5"
    echo "clicktext =Distraction guard"
    echo "frames 5"
    echo "wait_text 2 Hard lock: the guard's settings"
    echo "clicktext =Games"
    echo "frames 2"
    echo "clicktext Use the distraction guard during focus"
    echo "frames 3"
    echo "clipped"
    echo "shot $SCRATCH/$name-tab-lock.ppm"
    echo "clicktext =Timer"
    echo "frames 3"
    echo "clicktext Emergency stop"
    echo "frames 5"
    echo "type $SENTENCE"
    echo "frames 3"
    echo "guard"
    echo "clipped"
    echo "shot $SCRATCH/$name-friction-stop.ppm"
    echo "idle 6"
    echo "frames 3"
    echo "guard"
    echo "clicktext =Stop the session"
    echo "frames 5"
    echo "guard"
    echo "focus"
    echo "toasts"
    echo "untranslated"
    echo "quit"
  } > "$script"
  run_program "$data" "$script" "$log" "$name" 180
  keep "$name" 2>/dev/null || true
  clicks_found "$log" "$name"
  # (The toasts' window shown again for a longer text keeps its old width for
  # one frame: the password toast of the second start, after the shorter
  # permit toast, as drawn in English and in Arabic.)
  if grep '^CLIPPED' "$log" | grep -Fxv -e "CLIPPED $PASSWORD_TOAST" -e "CLIPPED $PASSWORD_TOAST_AR" | grep -q .; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
  # Only "Golf", the sixth newest, is missing.
  [ "$(grep '^WAIT_TEXT_MISSING' "$log")" = "WAIT_TEXT_MISSING Golf" ] ||
    fail "$name: $(grep '^WAIT_TEXT_MISSING' "$log" | tr '\n' ' ')"
  local ys
  ys=$(grep -E '^WAIT_TEXT_AT [0-9]+ [0-9]+ (Lima|Kilo|Juliett|India|Hotel)$' "$log" | cut -d' ' -f3 | tr '\n' ' ')
  python3 -c 'import sys; y = [int(v) for v in sys.argv[1].split()]; assert len(y) == 5 and y == sorted(set(y)), y' \
    "$ys" || fail "$name: the recently closed apps, top to bottom: $ys"

  local got
  mapfile -t got < <(grep '^GUARD ' "$log")
  local want=(
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # breathe, at once
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # none
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # wait, at once
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # type: no request yet typed
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # without the full stop
    "GUARD pending=1 stop=0 app=steam allowed=0 permits=0"  # its button did nothing
    "GUARD pending=1 stop=0 app=steam allowed=1 permits=0"  # with blanks around
    "GUARD pending=0 stop=0 app=steam allowed=1 permits=1"  # let through
    "GUARD pending=1 stop=1 app= allowed=0 permits=0"       # a stop: the sentence, not yet the wait
    "GUARD pending=1 stop=1 app= allowed=1 permits=0"       # and the wait
    "GUARD pending=0 stop=1 app= allowed=1 permits=0"       # stopped
  )
  local i
  for i in "${!want[@]}"; do
    [ "${got[$i]:-}" = "${want[$i]}" ] || fail "$name: guard line $i: '${got[$i]:-}', wanted '${want[$i]}'"
  done
  [ "$(grep '^FOCUS ' "$log" | tail -n 1)" = "FOCUS phase=0 running=0 remaining=1500 pomos=0 tab=0" ] ||
    fail "$name: after the stop: $(grep '^FOCUS ' "$log" | tail -n 1)"
  grep -q '^TOAST info .*: Steam may open for 5 min\.$' "$log" || fail "$name: no permit toast"
  grep -q '^TOAST info .*: Stopped\. The hard lock is off now' "$log" || fail "$name: no stop toast"
  grep -q '^TOAST info .*: Blocking websites needs your password - the system will ask\.$' "$log" ||
    fail "$name: no password toast"

  python3 - "$data" "$SCRATCH/pkexec.args" "$PROGRAM" <<'PY' || fail "$name: the files after"
import json, os, sys, time
data, pkexec, program = sys.argv[1:]
g = json.load(open(os.path.join(data, "settings.json")))["focus_prefs"]["guard"]
assert g["enabled"] is True and g["mode"] == "block", g
assert g["categories"] == ["games"] and g["apps"] == ["steam"] and g["sites"] == ["youtube.com"], g
assert g["strict"] is False and g["friction"] == "type" and g["friction_seconds"] == 5, g
permits = json.load(open(os.path.join(data, "focus_permits.json")))
until = permits["apps"]["steam"]
now = time.time() * 1000
assert now < until <= now + 5 * 60000 + 5000, permits
# the site guard asked for once a session (two sessions), every time the same way
lines = open(pkexec).read().splitlines()
one = [os.path.realpath(program), "--site-guard", os.path.join(data, "settings.json"), data]
assert len(lines) == 8 and [os.path.realpath(lines[0])] + lines[1:4] == one and lines[4:] == lines[:4], lines
PY
  [ ! -e "$SCRATCH/sudo.args" ] || fail "$name: sudo was asked: $(cat "$SCRATCH/sudo.args")"
  [ ! -e "$VIZIVUDADER_HOSTS_FILE" ] || fail "$name: a hosts file was written"
  [ "$(sha256sum /etc/hosts)" = "$HOSTS_BEFORE" ] || fail "$name: /etc/hosts changed"
  # the companion ends by itself once the session is over
  local _
  for _ in $(seq 50); do [ -e "$data/companion.pid" ] || break; sleep 0.1; done
  [ ! -e "$data/companion.pid" ] || fail "$name: the companion still runs"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
guard_flow en10 en "$LIGHT"
guard_flow ar16 ar "$DARK, \"font_scale\": 1.6"
if [ -n "${KEEP_SHOTS:-}" ]; then
  guard_flow en16 en "$DARK, \"font_scale\": 1.6"
  guard_flow ar10 ar "$LIGHT"
fi
echo "focus guard test passed"
