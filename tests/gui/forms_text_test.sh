#!/usr/bin/env bash
# The forms at the largest text size the Settings offer (1.6): the question
# editor (every kind with rows of its own: options, stems with their answer
# letters, numbers, key points, pairs, items), deck options (both schedulers,
# scrolled to their ends), custom study, quiz options and the full start
# form, in a 1280 x 820 window and at 340 x 480. Nothing drawn in them may be
# cut by the edge of its box (the cut-text recorder, `clipped`); a text that
# does not fit wraps or ends in "…". English (dark) and Arabic (light).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

make_data() {
  local data=$1 lang=$2 theme=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$theme, \"font_scale\": 1.6"
  python3 - "$data/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bp", name="Bio")]
questions = [rec(id="q1", bank_id="bp", type="mcq", stem="Which gas do we breathe out?",
                 options=["Oxygen", "Carbon dioxide"], answer=1)]
decks = [rec(id="d1", name="Biology")]
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "decks": decks}},
          open(sys.argv[1], "w"))
PY
}

# check_here: what the form draws from now on, after the cuts of the way to
# it are dropped: the cuts printed between two "SCREEN" lines are the form's.
check_here() {
  echo "frames 3"
  echo "clipped"
  echo "screen"
  echo "frames 3"
  echo "clipped"
  echo "screen"
}
# to_end: the page under the mouse scrolled to its end, then checked.
to_end() {
  echo "move $1 $2"
  echo "wheel -30"
  check_here
}
# kind N: the question editor's Kind set to its N-th kind (0 the first).
kind() {
  echo "clicknear 0 30 =Kind"
  echo "frames 3"
  local i
  for ((i = 0; i < $1; i++)); do echo "key Down"; done
  echo "key Enter"
  echo "frames 3"
}

# The plus of "Add a question" (U+E141), all its button shows when narrow.
ADD=$'\xee\x85\x81'

walk() {
  local w=$1 h=$2 name=$3
  # down: the page scrolled by N wheel steps where the window is narrow (the
  # pages' buttons are under their tiles there).
  down() { [ "$w" -ge 600 ] || printf 'move %d %d\nwheel -%d\nframes 3\n' $((w / 2)) $((h / 2)) "$1"; }
  echo "size $w $h"
  echo "frames 10"
  echo "open quizzes"
  echo "frames 3"
  echo "clicktext =Bio"
  echo "frames 3"
  down 4
  if [ "$w" -ge 600 ]; then echo "clicktext Add a question"; else echo "clicktext $ADD"; fi
  echo "frames 3"
  echo "shot $SCRATCH/$name-editor.ppm"
  check_here
  to_end $((w / 2)) $((h / 2))
  local k
  # Each kind that draws rows of its own, top and end.
  for k in 1 5 6 7 8 9; do
    echo "wheel 30"
    echo "frames 3"
    kind "$k"
    check_here
    to_end $((w / 2)) $((h / 2))
  done
  echo "shot $SCRATCH/$name-emq.ppm"
  echo "key Escape"
  echo "frames 3"
  echo "open quizzes"
  echo "frames 3"
  echo "clicktext =Bio"
  echo "frames 3"
  down 30
  echo "clicktext =Options"
  echo "frames 3"
  check_here
  to_end $((w / 2)) $((h / 2))
  echo "key Escape"
  echo "frames 3"
  down 4
  echo "clicktext Take a quiz"
  echo "frames 3"
  down 30
  echo "clicktext More options"
  echo "frames 3"
  check_here
  to_end $((w / 2)) $((h / 2))
  echo "open flashcards"
  echo "frames 5"
  echo "clicktext =Biology"
  echo "frames 3"
  down 8
  echo "clicktext Change options"
  echo "frames 3"
  echo "shot $SCRATCH/$name-options.ppm"
  check_here
  to_end $((w / 2)) $((h / 2))
  echo "shot $SCRATCH/$name-options-end.ppm"
  echo "wheel 30"
  echo "frames 3"
  down 6
  echo "clicktext SM-2 (classic Anki)"
  echo "frames 3"
  check_here
  to_end $((w / 2)) $((h / 2))
  echo "custom_study open d1"
  echo "frames 5"
  check_here
  to_end $((w / 2)) $((h / 2))
}

# run NAME LANGUAGE THEME WIDTH HEIGHT: the walk in a fresh data folder.
run() {
  local name=$1 lang=$2 theme=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$theme"
  {
    walk "$4" "$5" "$name"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 300
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  local cut
  cut=$(python3 - "$log" <<'PY'
import sys
cut, inside = [], False
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("SCREEN "):
        inside, screen = not inside, line[7:]
    elif inside and line.startswith("CLIPPED "):
        cut.append(f"{screen}: {line[8:]}")
print("\n".join(sorted(set(cut))))
PY
)
  [ -z "$cut" ] || fail "$name: cut without an ellipsis at text size 1.6:
$cut"
  local screens
  screens=$(grep -c '^SCREEN ' "$log")
  [ "$screens" -ge 48 ] || fail "$name: $screens forms checked"
}

DARK='"light_theme": false, "follow_system_theme": false'
LIGHT='"light_theme": true, "follow_system_theme": false'
for size in "wide 1280 820" "narrow 340 480"; do
  read -r shape w h <<< "$size"
  run "en-$shape" en "$DARK" "$w" "$h"
  keep "en-$shape"
  check "en-$shape"
  run "ar-$shape" ar "$LIGHT" "$w" "$h"
  keep "ar-$shape"
  check "ar-$shape"
done
echo "forms text test passed"
