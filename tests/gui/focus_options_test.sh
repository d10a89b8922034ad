#!/usr/bin/env bash
# The Focus screen's Options tab through the window, as a student uses it:
# the Custom lengths typed (700 held to 120, 0 to 1, 25 to 8), "Ocean waves"
# picked and the volume typed into its slider, "  Listen" making the sound
# file and playing it through a stand-in player (VIZIVUDADER_SOUND_PLAYER),
# and "  Stop" ending it; played again, quitting ends it. Checks
# settings.json after quitting, the file the player was given, that the
# player was ended both times, and that no text is drawn cut. One run:
# English light at text size 1.0. KEEP_SHOTS=DIR keeps its shots (wide
# 1280x820, narrow 380x700) and also shoots the tab in English dark at 1.6
# and in Arabic light at 1.0 and dark at 1.6, checking in Arabic that every
# text has its entry.
#   focus_options_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
keep_shots_on_failure
PLAYER="$(cd "$(dirname "$0")/../sound" && pwd)/fake_player.sh"
export VD_FAKE_PLAYER_LOG="$SCRATCH/player.log"
start_xvfb

# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the sidebar's key hints.
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|pw-play)$'
WIDE="1280 820"
LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'

# flow: the lengths, the sound, Listen and Stop.
flow() {
  local name=en10 data="$SCRATCH/en10" script="$SCRATCH/en10.txt" log="$SCRATCH/en10.log"
  mkdir -p "$data"
  write_settings "$data" en "$LIGHT, \"focus_prefs\": {\"fullscreen\": false}"
  {
    echo "size $WIDE"
    echo "frames 10"
    echo "open focus"
    echo "frames 5"
    echo "clicktext =Options"
    echo "frames 5"
    echo "focus"
    echo "clipped"
    echo "shot $SCRATCH/$name-tab.ppm"
    # the four lengths, each typed over its number
    for field in "=25 700" "=5 0" "=15 20" "=4 25"; do
      read -r at typed <<< "$field"
      echo "clicktext $at"
      echo "key CtrlA"
      echo "type $typed"
      echo "key Enter"
      echo "frames 3"
    done
    echo "wait_text 2 =120"
    echo "clicktext =Off"
    echo "frames 3"
    echo "clicktext =Ocean waves"
    echo "frames 3"
    # the volume typed into its slider (a Ctrl click makes it a field)
    echo "ctrlclicktext =50%"
    echo "frames 2"
    echo "key CtrlA"
    echo "type 30"
    echo "key Enter"
    echo "frames 3"
    echo "wait_text 2 =30%"
    echo "clicktext Listen"
    echo "frames 2"
    echo "shot $SCRATCH/$name-making.ppm"
    echo "wait_text 60 Stop"
    echo "frames 3"
    echo "clipped"
    echo "shot $SCRATCH/$name-playing.ppm"
    echo "size 380 700"
    echo "frames 10"
    echo "clipped"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "size $WIDE"
    echo "frames 5"
    echo "clicktext Stop"
    echo "frames 5"
    echo "wait_text 5 Listen"
    # playing again when the program quits
    echo "clicktext Listen"
    echo "wait_text 10 Stop"
    echo "toasts"
    echo "quit"
  } > "$script"
  VIZIVUDADER_SOUND_PLAYER="$PLAYER" run_program "$data" "$script" "$log" "$name" 180
  keep "$name"
  found "$log" "$name"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  ! grep -q '^TOAST error' "$log" || fail "$name: $(grep '^TOAST error' "$log")"
  python3 - "$data" "$VD_FAKE_PLAYER_LOG" <<'PY' || fail "$name: the files after"
import json, os, sys
data, log = sys.argv[1:]
s = json.load(open(os.path.join(data, "settings.json")))
got = [s["pomo_work"], s["pomo_short"], s["pomo_long"], s["pomo_long_every"]]
assert got == [120, 1, 20, 8], got
sound = s["focus_prefs"]["sound"]
assert sound["name"] == "ocean" and sound["volume"] == 30, sound
wav = os.path.join(data, "sounds", "ambient-ocean-30.wav")
assert os.path.getsize(wav) > 1000000 and open(wav, "rb").read(4) == b"RIFF", wav
lines = open(log).read().splitlines()
starts = [l for l in lines if l.startswith("start ")]
assert len(starts) == 2 and lines.count("arg " + wav) == 2, lines
# ended by Stop, then by quitting
for start in starts:
    pid = int(start.split()[1])
    stat = open(f"/proc/{pid}/stat").read() if os.path.exists(f"/proc/{pid}/stat") else ""
    assert not stat or stat[stat.rfind(")") + 2] == "Z", "the player still runs: " + stat
PY
}

# shots NAME LANG MORE: the tab with every part shown, wide and narrow.
shots() {
  local name=$1 lang=$2 more=$3 data="$SCRATCH/$1" log="$SCRATCH/$1.log"
  mkdir -p "$data"
  write_settings "$data" "$lang" "$more, \"focus_prefs\": {\"fullscreen\": false, \"auto_focus\": true, \"dnd\": true, \"sound\": {\"name\": \"rain\"}}"
  {
    echo "size $WIDE"
    echo "untranslated"
    echo "frames 10"
    echo "open focus"
    echo "frames 5"
    echo "clicktext =Options"
    echo "frames 5"
    echo "clipped"
    echo "shot $SCRATCH/$name-tab.ppm"
    echo "size 380 700"
    echo "frames 10"
    echo "clipped"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  VIZIVUDADER_SOUND_PLAYER=pw-play run_program "$data" "$SCRATCH/$name.txt" "$log" "$name"
  keep "$name"
  found "$log" "$name"
  if grep -q '^CLIPPED' "$log"; then
    grep '^CLIPPED' "$log"
    fail "$name: texts drawn cut"
  fi
  [ "$lang" != ar ] || no_misses "$log" "$name"
}

flow
if [ -n "${KEEP_SHOTS:-}" ]; then
  shots en16 en "$DARK, \"font_scale\": 1.6"
  shots ar10 ar "$LIGHT"
  shots ar16 ar "$DARK, \"font_scale\": 1.6"
fi
echo "focus options test passed"
