#!/usr/bin/env bash
# Measured in screenshots (light theme, 1280 x 820): the Settings title is
# centred on its icon tile, the sidebar foot's "On this device" and "Log in to
# sync" icons start at one x, and the restore popup opens beside its button,
# leaving the button and everything below it as they were.
PROGRAM=$1
BOX=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

DATA="$SCRATCH/data"
mkdir -p "$DATA"
printf '%s\n' '{"light_theme": true, "follow_system_theme": false, "welcome_done": true, "setup_done": true}' > "$DATA/settings.json"
# The mouse rests on empty page between shots, so nothing is hovered.
cat > "$SCRATCH/looks.txt" <<EOF
frames 3
click 100 682
move 1100 760
frames 3
shot $SCRATCH/settings.ppm
move 700 400
wheel -40
frames 4
# Back up and restore, then its "Restore a backup..." button
click 700 505
move 1100 760
frames 3
shot $SCRATCH/closed.ppm
click 340 313
move 1100 760
frames 3
shot $SCRATCH/open.ppm
quit
EOF
run_program "$DATA" "$SCRATCH/looks.txt" "$SCRATCH/err.log" "script run" 60

# box SHOT X0 Y0 X1 Y1 [THRESHOLD [OTHER]]: sets x0 y0 x1 y1 to the ink's bounds.
box() {
  local out
  out=$("$BOX" "$@") || fail "ppm_box $*"
  [ "$out" != none ] || fail "nothing drawn in $2..$4 x $3..$5 of $(basename "$1")"
  read -r x0 y0 x1 y1 <<< "$out"
}
near() {  # what A B TOLERANCE
  local d=$(($2 - $3))
  [ "${d#-}" -le "$4" ] || fail "$1: $2 against $3"
}

# ---- The page title on its tile: the tile is a faint fill on the page, the
# title's first letter (no descender) gives its cap height.
S="$SCRATCH/settings.ppm"
box "$S" 240 10 304 84 8
tile_mid=$((y0 + y1)) tile_right=$x1
box "$S" $((tile_right + 2)) 10 600 84
box "$S" "$x0" 10 $((x0 + 11)) 84
near "title centre (doubled) against the tile's" $((y0 + y1)) $tile_mid 4

# ---- The sidebar foot: each icon's left edge, left of its label.
box "$S" 2 706 44 733
device_left=$x0
box "$S" 2 735 44 762
near "the \"On this device\" icon's left edge against \"Log in to sync\"'s" "$device_left" "$x0" 2

# ---- The restore popup: the button (alone in its rows) and everything from
# the next ink below it are unchanged, and the popup drew right of the button.
C="$SCRATCH/closed.ppm" O="$SCRATCH/open.ppm"
box "$C" 262 290 1240 340 10
bx0=$x0 by0=$y0 bx1=$x1 by1=$y1
[ "$("$BOX" "$O" "$bx0" "$by0" $((bx1 + 1)) $((by1 + 1)) 0 "$C")" = none ] || fail "the popup covers its button"
box "$C" 262 $((by1 + 1)) 1240 820 10
[ "$("$BOX" "$O" 0 "$y0" 1280 820 0 "$C")" = none ] || fail "the popup covers what lies below its button"
box "$O" 0 0 1280 820 0 "$C"
[ "$x0" -gt "$bx1" ] || fail "the popup reaches left of the button's right edge ($x0 <= $bx1)"
echo "looks test passed"
