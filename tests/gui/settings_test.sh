#!/usr/bin/env bash
# The Settings screen by clicks: inline settings of the main list, the goal
# and theme pages, a backup export and a restore through the typed path; then
# settings.json, the exported file and data.json.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

DATA="$SCRATCH/data"
past_welcome "$DATA"
BACKUP="$SCRATCH/backup.json"
printf '%s\n' '{"collections": {"subjects": [{"id": "restored-subject-1", "name": "Restored", "created_at": 1,' \
  '"updated_at": 5, "deleted": false}]}, "dirty": [], "format": 1, "sync_cursor": 0}' > "$BACKUP"

# Positions in a 1280 x 820 window with the program's fonts.
SCRIPT="$SCRATCH/settings.txt"
cat > "$SCRIPT" <<EOF
frames 3
# Settings, at the foot of the sidebar
click 100 682
frames 3
shot $SCRATCH/main.ppm
# week starts on Monday
click 1058 668
frames 3
# Daily goal page: the goal slider's right end, the new-cards slider's left end, back
click 700 362
frames 3
click 1226 190
frames 3
click 276 292
frames 3
shot $SCRATCH/goal.ppm
click 300 41
frames 3
# Theme page: Light, back
click 700 788
frames 3
click 700 139
frames 3
click 300 41
frames 3
# the foot of the list: the fifth accent colour, the folded menu
move 700 400
wheel -40
frames 4
click 898 126
frames 3
click 288 274
frames 3
shot $SCRATCH/look.ppm
# Back up and restore (the list moved left with the folded menu): export, then
# restore through the typed path and the import dialog
click 700 505
frames 3
click 180 191
frames 3
click 183 313
frames 3
# the path field has the keyboard as the popup opens
type $BACKUP
key Enter
frames 3
# the import dialog says it is a backup
wait_text 10 =Restore
clicktext =Restore
frames 10
shot $SCRATCH/restored.ppm
click 140 41
frames 3
# Arabic, last: the layout may turn right to left
move 700 400
wheel -40
frames 4
click 1172 385
frames 3
shot $SCRATCH/arabic.ppm
quit
EOF
run_program "$DATA" "$SCRIPT" "$SCRATCH/err.log" "script run" 120

S="$DATA/settings.json"
expect() { grep -q "^  \"$1\": $2,\?$" "$S" || fail "settings.json: $1 is $(grep "^  \"$1\":" "$S") instead of $2"; }
expect week_start 0
expect daily_goal 600
expect new_per_day 0
expect light_theme true
expect follow_system_theme false
expect accent2 4
expect sidebar_folded true
expect language '"ar"'

EXPORT="$DATA/exports/vizivudader-backup-$(date +%F).json"
[ -f "$EXPORT" ] || fail "no exported backup"
grep -q '"format": 1' "$EXPORT" || fail "the export is not a data document"
grep -q '"restored-subject-1"' "$DATA/data.json" || fail "the restored record is not in data.json"
grep -q '"restored-subject-1"' "$EXPORT" && fail "the export holds a record restored after it"

cmp -s "$SCRATCH/main.ppm" "$SCRATCH/look.ppm" && fail "the look changed nothing on screen"
cmp -s "$SCRATCH/look.ppm" "$SCRATCH/arabic.ppm" && fail "choosing Arabic changed nothing on screen"
# The focus timer and the text size, in a run of their own (a larger text
# size moves everything after it).
DATA2="$SCRATCH/data2"
past_welcome "$DATA2"
cat > "$SCRATCH/timer.txt" <<EOF
frames 3
click 100 682
frames 3
# Focus timer page: the focus block slider's right end, back
click 700 498
frames 3
click 1220 190
frames 3
click 300 41
frames 3
# Text size page, last: the slider's right end
move 700 400
wheel -40
frames 4
click 700 215
frames 3
click 1220 139
frames 3
quit
EOF
run_program "$DATA2" "$SCRATCH/timer.txt" "$SCRATCH/err2.log" "second script run" 120
S="$DATA2/settings.json"
grep -q '^  "pomo_work": 25,$' "$S" && fail "the focus block length did not change"
grep -Eq '^  "font_scale": 1(\.0)?,$' "$S" && fail "the text size did not change"
grep -q '^  "font_scale": ' "$S" || fail "no font_scale in settings.json"
echo "settings test passed"
