#!/usr/bin/env bash
# The right-to-left layer in a real window: the mirrored layout in Arabic, a
# click on a mirrored sidebar entry, an Arabic line in a text field (caret,
# arrow keys, selection), copying a drawn label through the selection bar, and
# touch drag scrolling with touch-safe sliders.
PROGRAM=$1
PROBE=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

PROGRAM_PID=
trap '[ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null; cleanup' EXIT

# A fresh data folder with the language chosen and the welcome skipped.
data_dir() {
  rm -rf "$SCRATCH/$1"
  mkdir -p "$SCRATCH/$1"
  printf '{"language": "%s", "welcome_done": true}\n' "$2" > "$SCRATCH/$1/settings.json"
  echo "$SCRATCH/$1"
}

# Screenshots are 1280 wide with a 3-digit height, so the header is 16 bytes.
W=1280
check_shot() {
  [ "$(head -c 16 "$1" | od -An -c | tr -s ' ')" = "$(printf 'P6\n1280 %d\n255\n' "$2" | od -An -c | tr -s ' ')" ] \
    || fail "$1 is not a 1280x$2 screenshot"
}
# "r g b" of one pixel.
pixel() {
  local r g b
  read -r r g b < <(od -An -tu1 -N3 -j $((16 + ($3 * W + $2) * 3)) "$1")
  echo "$r $g $b"
}
# The columns X0 <= x < X1 that hold a channel above 100 in at least MIN of
# the rows Y0 <= y < Y1: text ink (MIN 1) or the caret, which is taller than
# any letter (MIN 12).
ink_columns() {
  local f=$1 x0=$2 x1=$3 y0=$4 y1=$5 min=$6 y i
  local -a count=() v out=()
  for ((y = y0; y < y1; y++)); do
    v=($(od -An -tu1 -v -N $(((x1 - x0) * 3)) -j $((16 + (y * W + x0) * 3)) "$f"))
    for ((i = 0; i < x1 - x0; i++)); do
      if ((v[3 * i] > 100 || v[3 * i + 1] > 100 || v[3 * i + 2] > 100)); then
        count[i]=$((${count[i]:-0} + 1))
      fi
    done
  done
  for i in "${!count[@]}"; do ((count[i] >= min)) && out+=($((x0 + i))); done
  echo "${out[*]}"
}
# The columns of row Y, X0 <= x < X1, painted in the (blue) selection colour.
selected_columns() {
  local f=$1 y=$2 x0=$3 x1=$4 i
  local -a v out=()
  v=($(od -An -tu1 -v -N $(((x1 - x0) * 3)) -j $((16 + (y * W + x0) * 3)) "$f"))
  for ((i = 0; i < x1 - x0; i++)); do
    ((v[3 * i + 2] - v[3 * i] > 30)) && out+=($((x0 + i)))
  done
  echo "${out[*]}"
}
first() { echo "${1:-}"; }
last() { [ $# -eq 0 ] || echo "${!#}"; }
# One row segment of a screenshot, as a checksum.
row_sum() { od -An -tx1 -v -j $((16 + ($2 * W + $3) * 3)) -N $((($4 - $3) * 3)) "$1" | md5sum | cut -d' ' -f1; }

# ---------------------------------------------------------------------------
# Arabic on a desktop, 1280 x 820. The program runs in the background so that
# the clipboard can be read while it still owns it.
DATA=$(data_dir ar ar)
S=$SCRATCH
SCRIPT="$S/arabic.txt"
cat > "$SCRIPT" <<EOF
frames 3
shot $S/start.ppm
# The Cards entry, mirrored to the right: a click there, then Ctrl+2 with the
# pointer on the same spot
move 1180 146
frames 2
click 1180 146
frames 3
screen
shot $S/click.ppm
key Ctrl1
frames 3
move 1180 146
frames 2
key Ctrl2
frames 3
screen
shot $S/key.ppm
# Settings; a right click on the Daily goal value "60 minutes" (Arabic), then
# Copy in the bar that appears above it
click 1180 682
frames 3
rclick 980 372
frames 3
shot $S/selected.ppm
click 972 336
frames 3
# The foot of the list, Back up and restore, Restore a backup..., the field
move 580 400
wheel -40
frames 4
click 580 505
frames 3
click 938 313
frames 3
# (the field has the keyboard as the popup opens)
shot $S/f_empty.ppm
type مرحبا بالعالم
# (End keeps the caret where it is and restarts its blinking)
key End
frames 2
shot $S/f_typed.ppm
key Left
frames 2
shot $S/f_left1.ppm
key Left
key Left
frames 2
shot $S/f_left3.ppm
key Home
frames 2
shot $S/f_home.ppm
key Right
frames 2
shot $S/f_right.ppm
key CtrlA
frames 2
shot $S/f_all.ppm
# a click left of the text, then a double click on the left (second) word
click 540 313
frames 2
shot $S/f_click.ppm
dclick 795 313
frames 2
shot $S/f_word.ppm
shot $S/done.ppm
frames 30000
quit
EOF
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRIPT" "$PROGRAM" 2>"$S/err.log" &
PROGRAM_PID=$!
info=$("$PROBE" wait "Vardel Dedur" 30) || { cat "$S/err.log"; fail "no window"; }
"$PROBE" clipboard 30 > "$S/clip.txt" || fail "nothing was copied"
for _ in $(seq 1 600); do
  [ -f "$S/done.ppm" ] && [ "$(stat -c %s "$S/done.ppm")" = $((16 + W * 820 * 3)) ] && break
  kill -0 "$PROGRAM_PID" 2>/dev/null || { cat "$S/err.log"; fail "the program ended early"; }
  sleep 0.1
done
"$PROBE" close "${info%% *}"
set +e
wait "$PROGRAM_PID"; code=$?
set -e
PROGRAM_PID=
[ "$code" = 0 ] || lsan_tracer_crashed "$S/err.log" || { cat "$S/err.log"; fail "Arabic run exit code $code"; }

# The copied label is the translated text in logical (typed) order.
printf '60 دقيقة' | cmp -s - "$S/clip.txt" || fail "copied '$(cat "$S/clip.txt")' instead of the Daily goal value"

# English, for the mirror image.
EN=$(data_dir en en)
printf 'frames 3\nshot %s\nquit\n' "$S/start_en.ppm" > "$S/english.txt"
run_program "$EN" "$S/english.txt" "$S/err_en.log" "English run" 120

for f in start start_en click key f_empty f_typed f_left1 f_left3 f_home f_right f_all f_click f_word; do
  check_shot "$S/$f.ppm" 820
done

# Mirrored: the pixel at x in Arabic is the pixel at 1279 - x in English,
# on a row of the selected Today entry and on an empty row of the sidebar.
for y in 100 600; do
  for x in 5 15 100 200 215 222 223 224 500 1000; do
    [ "$(pixel "$S/start.ppm" $((W - 1 - x)) $y)" = "$(pixel "$S/start_en.ppm" $x $y)" ] \
      || fail "Arabic pixel ($((W - 1 - x)), $y) is not the English pixel ($x, $y)"
  done
done
[ "$(pixel "$S/start.ppm" 100 600)" != "$(pixel "$S/start.ppm" 1179 600)" ] \
  || fail "the sidebar and the page have the same colour"
# The Arabic labels of the sidebar (Cards, Settings) end where the English
# ones begin, mirrored: right-aligned like the untranslated labels.
for rows in "136 157" "672 693"; do
  en=$(first $(ink_columns "$S/start_en.ppm" 40 220 $rows 1))
  ar=$(last $(ink_columns "$S/start.ppm" 1060 1236 $rows 1))
  [ -n "$en" ] && [ -n "$ar" ] || fail "no label in rows $rows"
  ((ar >= W - 2 - en && ar <= W - en)) || fail "Arabic label in rows $rows ends at $ar, English starts at $en"
done

# The click on the mirrored Cards entry did what Ctrl+2 does (which also
# shows the keyboard's focus on the page, so the pictures differ there).
cmp -s "$S/start.ppm" "$S/click.ppm" && fail "the click on the mirrored Cards entry changed nothing"
[ "$(grep '^SCREEN ' "$S/err.log" | tr '\n' ' ')" = "SCREEN flashcards SCREEN flashcards " ] ||
  fail "the click on the mirrored Cards entry differs from Ctrl+2: $(grep '^SCREEN ' "$S/err.log")"

# The Arabic line in the restore field (x 511..840, y 297..327, between the
# translated Restore button and Open). The field keeps its left-to-right
# geometry; the right-to-left line is flush right.
caret() {
  local c
  c=($(ink_columns "$S/$1.ppm" 514 838 299 327 12))
  [ ${#c[@]} -ge 1 ] && [ ${#c[@]} -le 2 ] || fail "$1: caret columns '${c[*]}'"
  echo "${c[0]}"
}
c=$(caret f_empty)
((c >= 815)) || fail "the caret of the empty field is at $c, not at its right edge"
ink=($(ink_columns "$S/f_typed.ppm" 514 838 299 327 1))
[ ${#ink[@]} -gt 0 ] || fail "no Arabic line in the field"
L=${ink[0]} R=${ink[-1]}
((L > 630 && R >= 815)) || fail "the Arabic line spans $L..$R, not the right end of the field"
typed=$(caret f_typed)
((typed >= L - 1 && typed <= L + 1)) || fail "after typing the caret is at $typed, not at the line's end $L"
left1=$(caret f_left1)
left3=$(caret f_left3)
home=$(caret f_home)
right=$(caret f_right)
((typed < left1 && left1 < left3 && left3 < R)) || fail "Left moved the caret $typed -> $left1 -> $left3"
((home >= R && home <= R + 3)) || fail "Home put the caret at $home, not at the line's start $R"
((right < home - 2 && right > L)) || fail "Right after Home put the caret at $right"
sel=($(selected_columns "$S/f_all.ppm" 307 514 838))
((${#sel[@]} >= R - L - 4 && sel[0] >= L - 2 && sel[0] <= L + 2 && sel[-1] >= R - 2 && sel[-1] <= R + 2)) \
  || fail "Ctrl+A painted ${#sel[@]} columns ${sel[0]:-}..${sel[-1]:-} over the line $L..$R"
[ "$(selected_columns "$S/f_typed.ppm" 307 514 838)" = "" ] || fail "a selection before Ctrl+A"
c=$(caret f_click)
((c >= L - 1 && c <= L + 1)) || fail "a click left of the line put the caret at $c, not at its end $L"
sel=($(selected_columns "$S/f_word.ppm" 307 514 838))
((${#sel[@]} >= 20 && sel[0] >= L - 2 && sel[-1] < R - 20)) \
  || fail "the double click selected ${sel[0]:-}..${sel[-1]:-} of $L..$R, not the left word"

# ---------------------------------------------------------------------------
# Touch mode. The goal page in a window 300 high (so that it scrolls): a
# vertical drag that starts on the Daily goal slider leaves the goal alone; a
# tap on the New cards slider sets it. Then back on the main list at full
# size, a drag upwards scrolls the list.
TD=$(data_dir touch ar)
cat > "$S/touch.txt" <<EOF
frames 3
click 1180 682
frames 3
click 580 362
frames 3
size 1280 300
frames 3
drag 300 232 300 32
frames 5
click 300 260
frames 5
size 1280 820
frames 3
click 972 41
frames 3
shot $S/list0.ppm
drag 580 600 580 300
frames 5
shot $S/list1.ppm
quit
EOF
VIZIVUDADER_TOUCH=1 VIZIVUDADER_DATA_DIR="$TD" VIZIVUDADER_SCRIPT="$S/touch.txt" "$PROGRAM" 2>"$S/err_touch.log" \
  || { rc=$?; lsan_tracer_crashed "$S/err_touch.log" || { cat "$S/err_touch.log"; fail "touch run exit code $rc"; }; }
grep -q '^  "daily_goal": 60,$' "$TD/settings.json" \
  || fail "a vertical drag moved the slider: $(grep '"daily_goal"' "$TD/settings.json")"
grep -q '^  "new_per_day": 20,$' "$TD/settings.json" && fail "a tap on the New cards slider changed nothing"
check_shot "$S/list0.ppm" 820
check_shot "$S/list1.ppm" 820
# The sidebar stays; the list moved up: a row of the dragged list (the Daily
# goal label's row) is found 250..300 rows further down before the drag.
for y in 50 300 700; do
  [ "$(row_sum "$S/list0.ppm" $y 1060 1280)" = "$(row_sum "$S/list1.ppm" $y 1060 1280)" ] || fail "the sidebar changed"
done
want=$(row_sum "$S/list1.ppm" 57 42 1024)
moved=
for ((d = 250; d <= 300; d++)); do
  [ "$(row_sum "$S/list0.ppm" $((57 + d)) 42 1024)" = "$want" ] && { moved=$d; break; }
done
[ -n "$moved" ] || fail "the drag did not scroll the list"
echo "rtl test passed"
