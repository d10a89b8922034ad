#!/usr/bin/env bash
# Navigation at large text sizes: every sidebar entry and Settings by clicks
# at text size 1.6, "Ask the AI" in the phone menu, and no text cut by the
# edge of its box on the smallest window (English and Arabic).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

# run NAME SETTINGS SCRIPT: runs the program, keeps stderr in $SCRATCH/NAME.log
run() {
  local data="$SCRATCH/$1"
  mkdir -p "$data"
  printf '%s\n' "$2" | sed 's/^{/{"welcome_done": true, "setup_done": true, /' > "$data/settings.json"
  printf '%s\n' "$3" > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 120
}
screens() { grep '^SCREEN ' "$SCRATCH/$1.log" | cut -d' ' -f2 | tr '\n' ' '; }

# Sidebar at 1280 x 820, text size 1.6: Settings stays at the foot; the list
# scrolls (top: wheel up, bottom: wheel down over it).
run sidebar '{"font_scale": 1.6}' "frames 3
click 100 597
screen
move 150 300
wheel 20
frames 3
$(for y in 169 231 293 398 460 522; do printf 'click 150 %s\nscreen\n' $y; done)
move 150 300
wheel -20
frames 3
$(for y in 247 352 414 476 538; do printf 'click 150 %s\nscreen\n' $y; done)
click 100 597
screen
quit"
want="settings dashboard flashcards quizzes planner calendar focus stats materials documents listen assistant settings "
[ "$(screens sidebar)" = "$want" ] || fail "sidebar walk gave '$(screens sidebar)', wanted '$want'"

# Phone menu at 400 x 800: "Ask the AI" lies below the fold; scroll the pages to it.
run phone '{"font_scale": 1.0}' "size 400 800
frames 5
click 30 30
frames 5
move 100 400
wheel -20
frames 4
click 78 599
frames 3
screen
quit"
[ "$(screens phone)" = "assistant " ] || fail "phone menu gave '$(screens phone)'"

# 340 x 480 at 1.6: the Settings list from top to bottom and the phone menu;
# the first "clipped" starts watching. $1: x of the menu button.
smallest() {
  printf '%s\n' "size 340 480" "frames 5" "open settings" "frames 3" "clipped" "frames 2" "move 170 300"
  for _ in 1 2 3 4 5 6 7 8; do printf '%s\n' "wheel -3" "frames 3"; done
  printf '%s\n' "wheel -40" "frames 3"
  printf '%s\n' "click $1 40" "frames 5" "clipped" "quit"
}
run small '{"font_scale": 1.6}' "$(smallest 30)"
run small_ar '{"font_scale": 1.6, "language": "ar"}' "$(smallest 310)"
for name in small small_ar; do
  if grep -q '^CLIPPED ' "$SCRATCH/$name.log"; then
    grep '^CLIPPED ' "$SCRATCH/$name.log"
    fail "$name: texts cut by the edge of their box"
  fi
done
echo "nav test passed"
