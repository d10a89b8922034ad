#!/usr/bin/env bash
# Every built screen in Arabic, with the program's miss recorder on: each
# screen, every Settings page with its rows, buttons and the restore popup,
# the clipboard menu of a text field, toasts of the built features (backup,
# restore, copy, open, a refused restore), the folded sidebar, tooltips, the
# phone layout with its menu, the Planner's five tabs with a task typed into
# its editor, a course page and their popups (wide and in the phone layout),
# and a read-only copy (the strip and the warning). Fails listing every drawn English text that has no entry, and
# every drawn line with a Latin unit beside a number ("22d", "3 days") or an
# English weekday or month name, except the short allow-list below.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: whole lines, as extended regular
# expressions (the student's own data is added per run below).
ALLOWED=(
  '^Vardel Dedur$'              # the program's name
  '^Vardel Dedur [0-9][0-9.]*$' # its name and version (About)
  '^English$'                   # the language switch names its own language
  '^Ctrl\+[0-9]$'               # key names of the shortcut hints
  '^[0-9][0-9.]*x$'             # the text size factor: a number and a unit
  '^Debug$'                     # the UI library's hidden fallback window, measured but never shown
  # the sample deck: the student's own data
  '^Getting started$' '^What do.*\?$' '^How do I add my own cards\?$' '^Shows each card right before'
  '^Flashcards > open a deck' '^Again = forgot it' "^Delete me once you've made your own deck$"
  '^Sample quiz$'               # the sample quiz: the student's own data too
  # what the walk types into the Planner: a task, its course, a project, a topic
  '^Lab report$' '^Anatomy$' '^Anatomy › Lab report$' '^Poster   0/0$' '^Cardiac cycle$'
  '^Restored$'                  # the restored backup's course, in the Planner's course lists
)

# A data folder in Arabic, the welcome skipped.
data_dir() {
  mkdir -p "$SCRATCH/$1"
  printf '{"language": "ar", "welcome_done": true}\n' > "$SCRATCH/$1/settings.json"
  echo "$SCRATCH/$1"
}
DATA=$(data_dir data)
BACKUP="$SCRATCH/backup.json"
printf '%s\n' '{"collections": {"subjects": [{"id": "restored-subject-1", "name": "Restored", "created_at": 1,' \
  '"updated_at": 5, "deleted": false}]}, "dirty": [], "format": 1, "sync_cursor": 0}' > "$BACKUP"

# Positions in a 1280 x 820 window, mirrored: the sidebar on the right, the
# Settings rows across x 42..1024, each page's Back button at (970, 41).
BACK="click 970 41"
TOP="wheel 40
frames 3"
BOTTOM="wheel -40
frames 3"
HOVER=40  # frames with the mouse still: past the tooltip delay
# The first-run setup, opened again from a Settings row: skipped through to
# the end, which opens Today; then back to the Settings list.
WIZARD="wait_text 5 Skip for now
clicktext Skip for now
frames 3
clicktext Next: exam dates
frames 3
clicktext Done
frames 3
open settings
frames 3"
# Icon glyphs: the tool buttons "Later" in the mirrored layout and "More".
LATER=$'\xee\x81\xb2'
MORE=$'\xee\x82\xbb'
NO_COURSE=$'\xee\x83\x9c'  # the Planner's course combo on Without a course
SCRIPT="$SCRATCH/walk.txt"
{
  echo "untranslated"
  echo "frames 3"
  for id in dashboard flashcards quizzes planner calendar focus stats materials documents listen assistant \
            settings ai_activity; do
    echo "open $id"
  done
  echo "# Cards: a study of the sample deck with the review page's tooltips, menu, tags"
  echo "# dialog and card info, its end page, then a page that isn't built yet"
  echo "open flashcards"
  echo "frames 3"
  echo "# the Dedur button of the Getting started row"
  echo "click 133 222"
  echo "frames 3"
  for x in 866 826 786 746 706 666; do printf 'move %d 366\nframes %d\n' "$x" $HOVER; done
  printf '%s\n' "click 666 366" "frames 3" "key Escape" "click 786 366" "frames 3" "key Escape" "key I" "key Space"
  echo "frames 3"
  for _ in 1 2 3 4 5 6; do printf 'key 4\nframes 2\nkey Space\nframes 2\n'; done
  echo "frames 3"
  echo "click 630 190"
  echo "frames 3"
  echo "cards"
  echo "# the add-cards editor of the sample deck: the card types with their notes, the"
  echo "# reverse box, the gap button and two refusals; then Done"
  echo "key Escape"
  echo "frames 3"
  echo "clicktext =Getting started"
  echo "frames 3"
  echo "clicktext =Add cards"
  echo "frames 5"
  echo "key CtrlEnter"
  echo "frames 3"
  echo "clicktext =Basic"
  echo "frames 3"
  echo "clicktext =Basic (optional reversed card)"
  echo "frames 3"
  echo "clicktext =Basic (optional reversed card)"
  echo "frames 3"
  echo "clicktext =Cloze"
  echo "frames 3"
  echo "key CtrlEnter"
  echo "frames 3"
  echo "decks"
  echo "key Escape"
  echo "frames 3"
  echo "# the shortcut hint of an entry, the foot's tooltips; Log in to sync opens Settings"
  for at in "1200 146" "1218 784" "1254 784"; do printf 'move %s\nframes %d\n' "$at" $HOVER; done
  echo "click 1210 748"
  echo "move 540 400"
  echo "$TOP"
  echo "# Account, the setup again, Daily goal, Focus timer (and its link to Focus), Major"
  echo "click 540 168"
  echo "$BACK"
  echo "click 540 236"
  echo "$WIZARD"
  echo "click 540 362"
  echo "$BACK"
  echo "click 540 498"
  echo "click 850 439"
  echo "screen"
  echo "open settings"
  echo "$BACK"
  echo "click 540 566"
  echo "$WIZARD"
  echo "# Week starts on: Monday, then Saturday again"
  echo "click 220 668"
  echo "click 847 668"
  echo "# Theme: Light (and the switch's tooltip in the light theme), Dark"
  echo "$BOTTOM"
  echo "click 540 24"
  echo "click 540 139"
  printf 'move 1254 784\nframes %d\n' $HOVER
  echo "click 540 189"
  echo "$BACK"
  echo "# the accent swatches' names"
  echo "$BOTTOM"
  for x in 78 230 381 533 685 836 988; do printf 'move %d 124\nframes 2\n' "$x"; done
  echo "# Text size: Back to normal"
  echo "click 540 213"
  echo "click 937 180"
  echo "$BACK"
  echo "# Back up and restore: export; the restore popup with a path that isn't there (the import dialog"
  echo "# says so),"
  echo "# the field's clipboard menu, then a real backup"
  echo "$BOTTOM"
  echo "click 540 503"
  echo "click 940 191"
  echo "frames 3"
  echo "toasts"
  echo "click 940 313"
  echo "frames 2"
  echo "type /nowhere/backup.json"
  echo "key Enter"
  echo "frames 3"
  echo "# the import dialog can't read it"
  echo "wait_text 10 Couldn't read that file."
  echo "shot $SCRATCH/unreadable.ppm"
  echo "clicktext =Cancel"
  echo "frames 3"
  echo "click 940 313"
  echo "frames 3"
  echo "rclick 700 313"
  echo "frames 3"
  echo "shot $SCRATCH/clipboard.ppm"
  echo "key Escape"
  echo "click 700 313"
  echo "key CtrlA"
  echo "type $BACKUP"
  echo "key Enter"
  echo "wait_text 10 =Restore"
  echo "clicktext =Restore"
  echo "frames 10"
  echo "toasts"
  echo "$BACK"
  echo "# Where your data is kept: copy the path, open the folder"
  echo "$BOTTOM"
  echo "click 540 571"
  echo "click 955 201"
  echo "click 845 201"
  echo "frames 2"
  echo "toasts"
  echo "$BACK"
  echo "# Plugins (opens Cards), About, Advanced settings"
  echo "$BOTTOM"
  echo "click 540 639"
  echo "screen"
  echo "open settings"
  echo "$BOTTOM"
  echo "click 540 707"
  echo "$BACK"
  echo "$BOTTOM"
  echo "click 960 783"
  echo "$BACK"
  echo "# the menu as icons only, its tooltips, then shown again"
  echo "$BOTTOM"
  echo "click 990 272"
  echo "frames 3"
  for at in "1248 146" "1248 712" "1248 748" "1248 784"; do printf 'move %s\nframes %d\n' "$at" $HOVER; done
  echo "click 1248 784"
  echo "# the phone layout: the top bar's tooltips, the menu"
  echo "size 400 800"
  echo "frames 5"
  for at in "375 25" "62 25" "22 25"; do printf 'move %s\nframes %d\n' "$at" $HOVER; done
  echo "click 375 25"
  echo "frames 5"
  printf 'move 157 30\nframes %d\n' $HOVER
  echo "shot $SCRATCH/phone_menu.ppm"
  echo "click 157 30"
  echo "size 1280 820"
  echo "frames 5"
  echo "# the Planner: the other week, a task by quick add in the editor (its attach"
  echo "# popup, steps, the delete question), its course page (the syllabus popup, a"
  echo "# project and its menu), a topic rated, a plan; then its tabs in the phone layout"
  echo "open planner"
  echo "frames 5"
  printf 'clicktext %s\nframes 3\n' "$LATER"
  printf 'move %s\nframes %d\n' "640 400" 3
  echo "clicktext =This week"
  echo "frames 3"
  echo "clicktext =Tasks"
  echo "frames 3"
  echo "clicktext Quick add: Lab report @Anatomy +Practicals fri 5pm 2h !high #writing"
  echo "type Lab report @Anatomy fri 5pm 2h"
  echo "frames 3"
  echo "key Enter"
  echo "frames 5"
  echo "toasts"
  echo "clicktext + Attach"
  echo "frames 3"
  echo "clicktext =A note"
  echo "frames 3"
  echo "clicktext =A web page"
  echo "frames 3"
  echo "key Escape"
  echo "frames 3"
  echo "clicktext Files & links"
  echo "wheel -10"
  echo "frames 3"
  echo "clicktext Break it into steps"
  echo "frames 3"
  echo "clicknear 0 30 e.g. Literature review 3h -> Draft 5h -> Peer review 1h"
  echo "type Outline 1h -> Draft 2h"
  echo "frames 3"
  echo "wheel -10"
  echo "frames 3"
  echo "clicktext =Delete the task"
  echo "frames 3"
  echo "key Escape"
  echo "frames 3"
  echo "clicktext =Anatomy"
  echo "frames 3"
  echo "clicktext Set the syllabus"
  echo "frames 3"
  echo "key Escape"
  echo "frames 3"
  echo "clicktext + New project (a term paper, a poster...)"
  echo "type Poster"
  echo "key Enter"
  echo "frames 3"
  printf 'clicktext %s\nframes %d\n' "$MORE" 3
  echo "key Escape"
  echo "frames 3"
  echo "clicktext =Without a course"
  echo "frames 3"
  echo "clicktext =Timetable"
  echo "frames 3"
  echo "clicktext Revision topics"
  echo "frames 3"
  echo "clicktext =No subject"
  echo "frames 3"
  echo "clicktext =Anatomy"
  echo "frames 3"
  echo "clicktext + Topic (Enter)"
  echo "type Cardiac cycle"
  echo "key Enter"
  echo "frames 3"
  echo "clicktext =Rate"
  echo "frames 3"
  echo "clicktext Wrong (familiar)"
  echo "frames 3"
  echo "toasts"
  echo "key Escape"
  echo "frames 3"
  echo "clicktext Plan & analytics"
  echo "frames 3"
  echo "clicktext =Plan the next days"
  echo "frames 5"
  echo "clicktext =Last 7 days"
  echo "frames 3"
  echo "key Escape"
  echo "size 400 800"
  echo "frames 5"
  echo "clicktext =Week"
  echo "frames 3"
  echo "clicktext =Tasks"
  echo "frames 3"
  echo "# the course combo (on Without a course), a course, its task in place of the lists"
  printf 'clicktext %s\nframes 3\n' "$NO_COURSE"
  echo "clicktext =Anatomy"
  echo "frames 3"
  echo "clicktext =Lab report"
  echo "frames 3"
  echo "clicktext Back to the list"
  echo "frames 3"
  echo "clicktext Topics"
  echo "frames 3"
  echo "clicktext =Plan"
  echo "frames 3"
  echo "planner"
  echo "size 1280 820"
  echo "frames 5"
  echo "untranslated"
  echo "quit"
} > "$SCRIPT"
run_program "$DATA" "$SCRIPT" "$SCRATCH/walk.log" "walk" 300

# A read-only copy: another holder's lock on the folder (held by this shell).
RO=$(data_dir readonly)
exec {lock_fd}>"$RO/vizivudader.lock"
printf '{"program": "the Vardel Dedur desktop app", "at": %d}' "$(date +%s)" >&$lock_fd
flock -n "$lock_fd" || fail "couldn't lock the read-only folder"
printf '%s\n' "untranslated" "frames 5" "restore $BACKUP" "frames 5" "toasts" "untranslated" "quit" > "$SCRATCH/ro.txt"
run_program "$RO" "$SCRATCH/ro.txt" "$SCRATCH/ro.log" "read-only run" 60
exec {lock_fd}>&-

# The walk went where it meant to.
grep -qx 'SCREEN focus' "$SCRATCH/walk.log" || fail "the focus timer's link did not open Focus"
grep -qx 'SCREEN flashcards' "$SCRATCH/walk.log" || fail "the Plugins row did not open Cards"
grep -q "^CARDS page=8 .* done=1 answered=3 " "$SCRATCH/walk.log" || { grep "^CARDS" "$SCRATCH/walk.log"; fail "the study of the sample deck did not end on custom study"; }
grep -q '^DECKS page=3 deck=Getting started ' "$SCRATCH/walk.log" || { grep "^DECKS\|^CLICKTEXT" "$SCRATCH/walk.log"; fail "the walk did not reach the add-cards editor"; }
grep -q '^TOAST info [0-9.-]*: استُعيد ' "$SCRATCH/walk.log" || { cat "$SCRATCH/walk.log"; fail "no restore notice in Arabic"; }
grep -q "^TOAST info [0-9.-]*: Saved $DATA/exports/" "$SCRATCH/walk.log" || fail "no export notice"
grep -q '^TOAST info [0-9.-]*: Copied\.$' "$SCRATCH/walk.log" || fail "the path was not copied"
grep -q "^WAIT_TEXT_AT [0-9.-]* [0-9.-]* Couldn't read that file\.$" "$SCRATCH/walk.log" || fail "an unreadable backup did not say so"
grep -q '^TOAST error [0-9.-]*: Vardel Dedur is also open in ' "$SCRATCH/ro.log" || fail "the second copy was not warned"
clicks_found "$SCRATCH/walk.log" "the walk"
grep -q '^TOAST info [0-9.-]*: Added: Lab report$' "$SCRATCH/walk.log" || fail "the Planner's quick add made no task"
grep -q '^TOAST info [0-9.-]*: Cardiac cycle: next review in 1 day$' "$SCRATCH/walk.log" || fail "the topic was not rated"
grep -q '^PLANNER tab=3 course=[0-9a-f]* task=- ' "$SCRATCH/walk.log" || fail "the Planner's phone layout walk did not end on its plan tab"
grep -q '^restore: Vardel Dedur is open elsewhere' "$SCRATCH/ro.log" || fail "the read-only copy took a restore"
for seen in '1.00x' 'English' 'Ctrl+2' "$DATA"; do
  grep -qxF "UNTRANSLATED $seen" "$SCRATCH/walk.log" || fail "the walk never showed '$seen'"
done

# Every miss but the allowed ones: the student's own data (the data folder's
# path) and the list above.
ALLOWED+=("^$(printf '%s' "$DATA" | sed 's/[][\.*^$+?(){}|]/\\&/g')$")
missed=$(cat "$SCRATCH/walk.log" "$SCRATCH/ro.log" | sed -n 's/^UNTRANSLATED //p' | sort -u |
  grep -Ev "$(IFS='|'; echo "${ALLOWED[*]}")" || true)
if [ -n "$missed" ]; then
  echo "Drawn in Arabic without a translation, or with a Latin unit or date:" >&2
  printf '%s\n' "$missed" | sed 's/^/  - /' >&2
  fail "$(printf '%s\n' "$missed" | wc -l) untranslated text(s)"
fi
echo "arabic walk test passed"
