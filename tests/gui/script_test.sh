#!/usr/bin/env bash
# A scripted walk through the screens, screenshots, the files the run leaves in
# its data folder, and a broken data file.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

DATA="$SCRATCH/data"
past_welcome "$DATA"
SCRIPT="$SCRATCH/walk.txt"
{
  echo "# every listed screen: Ctrl+1..5, then clicks on the navigation"
  echo "frames 3"
  echo "shot $SCRATCH/start.ppm"
  for k in 1 2 3 4 5; do
    echo "key Ctrl$k"
    echo "frames 2"
    echo "shot $SCRATCH/key$k.ppm"
  done
  # The sidebar's entries at 1280 x 820: three groups, Settings at the foot.
  i=0
  for y in 107 146 185 254 293 332 371 440 479 518 557 682; do
    echo "click 100 $y"
    echo "frames 2"
    echo "shot $SCRATCH/click$i.ppm"
    i=$((i + 1))
  done
  echo "# the theme switch, then folding the sidebar to icons"
  echo "click 26 789"
  echo "frames 3"
  echo "click 62 789"
  echo "frames 3"
  echo "shot $SCRATCH/folded_light.ppm"
  echo "# the phone layout"
  echo "size 400 800"
  echo "frames 4"
  echo "shot $SCRATCH/phone.ppm"
  echo "quit"
} > "$SCRIPT"
run_program "$DATA" "$SCRIPT" "$SCRATCH/err.log" "script run" 120

# Screenshots: P6 with the exact window size; each screen looks different.
for f in "$SCRATCH"/start.ppm "$SCRATCH"/key*.ppm "$SCRATCH"/click*.ppm; do
  [ "$(head -c 16 "$f" | od -An -c | tr -s ' ')" = "$(printf 'P6\n1280 820\n255\n' | od -An -c | tr -s ' ')" ] || fail "$f header"
  [ "$(stat -c %s "$f")" = $((16 + 1280 * 820 * 3)) ] || fail "$f size"
done
distinct=$(md5sum "$SCRATCH"/key*.ppm | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" = 5 ] || fail "Ctrl+1..5 showed $distinct different screens"
distinct=$(md5sum "$SCRATCH"/click*.ppm | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" = 12 ] || fail "clicks showed $distinct different screens"

[ "$(head -c 14 "$SCRATCH/phone.ppm" | od -An -c | tr -s ' ')" = "$(printf 'P6\n400 800\n255' | od -An -c | tr -s ' ')" ] \
  || fail "phone screenshot size"
cmp -s "$SCRATCH/click0.ppm" "$SCRATCH/folded_light.ppm" && fail "theme switch and folding changed nothing"

# What the run leaves behind.
[ -f "$DATA/data.json" ] || fail "no data.json"
[ -f "$DATA/backups/data-$(date +%F).json" ] || fail "no backup of today"
[ ! -e "$DATA/vizivudader.lock" ] || fail "lock file left behind"
S="$DATA/settings.json"
[ "$(stat -c %a "$S")" = 600 ] || fail "settings.json mode $(stat -c %a "$S")"
sed -n 2p "$S" | grep -q '^  "[a-z_0-9]*": ' || fail "settings.json is not indented by 2"
grep -Eq '^  "device_id": "[0-9a-f]{12}",?$' "$S" || fail "no 12-hex device_id"
grep -q '^  "light_theme": true,$' "$S" || fail "the theme switch did not choose the light theme"
grep -q '^  "follow_system_theme": false,$' "$S" || fail "the theme switch still follows the system"
grep -q '^  "sidebar_folded": true,$' "$S" || fail "folding the sidebar was not kept"
for key in server_url token welcome_done setup_done language light_theme follow_system_theme accent2 font_scale \
           new_per_day daily_goal week_start focus_state plugins calendar_secrets; do
  grep -q "^  \"$key\": " "$S" || fail "settings.json lacks $key"
done

# A broken data file is copied aside and the program still starts and saves.
printf '{"collections": {' > "$DATA/data.json"
printf 'frames 3\nquit\n' > "$SCRATCH/quit.txt"
VIZIVUDADER_DATA_DIR="$DATA" VIZIVUDADER_SCRIPT="$SCRATCH/quit.txt" "$PROGRAM" 2>"$SCRATCH/broken.log" ||
  lsan_tracer_crashed "$SCRATCH/broken.log" || fail "broken data run"
ls "$DATA"/data.json.broken-* >/dev/null 2>&1 || fail "no data.json.broken-<ms> copy"
[ "$(cat "$DATA"/data.json.broken-*)" = '{"collections": {' ] || fail "the copy differs from the broken file"
echo "script test passed"
