#!/usr/bin/env bash
# Every built screen and its main pages with the program's cut-text recorder
# on (the script's "clipped"), at text size 1.0 and 1.6 in a 1280 x 820
# window and at 1.0 and 1.6 in a 340 x 480 one: Cards (deck list, deck page,
# its menu, statistics, deck options, custom study, the card browser with a
# card open, a review's front, back and card info, the session's end),
# Quizzes (bank list, bank page, the start page and its full form, a run
# before and after its check, results, the review of a mistake, the question
# editor, the question browser, options, statistics), the Calendar's views
# with the tray, every Settings page, AI activity and the screens that
# aren't built yet. One program start per size and text size. Fails listing
# every text cut by the edge of its box without "…", by the place it was met.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The sample deck and quiz of a new data folder (made by a first start),
# with a week of calendar items beside them.
SEED="$SCRATCH/seed"
mkdir -p "$SEED"
write_settings "$SEED" en
printf '%s\n' "frames 5" "quit" > "$SCRATCH/seed.txt"
run_program "$SEED" "$SCRATCH/seed.txt" "$SCRATCH/seed.log" "first start"
read -r T < <(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1970, 1, 1)).days)')
python3 - "$SEED/data.json" "$T" <<'PY'
import json, sys
path, t = sys.argv[1], int(sys.argv[2])
data = json.load(open(path))
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
c = data["collections"]
c["subjects"] = [rec(id="s1", name="Physiology and pathophysiology", color=2)]
c["events"] = [rec(id="e1", title="Physiology lecture with the whole year group", kind="event", day=t, start=540,
                   end=600, priority=3, exdates=[]),
               rec(id="e2", title="Weekly lab meeting", kind="event", day=t - 14, start=780, end=840,
                   rrule="FREQ=WEEKLY", priority=3, exdates=[]),
               rec(id="e3", title="Field trip to the coast", kind="event", day=t + 1, start=-1, end=-1, priority=3,
                   exdates=[])]
c["tasks"] = [rec(id="t1", title="Read chapter 3 of the physiology textbook", subject_id="s1", due_day=t + 10,
                  minutes=120, priority=2, done=False),
              rec(id="t2", title="Essay draft", subject_id="s1", due_day=t + 5, minutes=60, priority=3, done=False)]
c["blocks"] = [rec(id="b1", day=t, start=900, end=960, task_id="t2", subject_id="s1", auto=False, kind="study",
                   status="planned", minutes_done=0)]
c["planprefs"] = [rec(id="planner", auto_reschedule=False)]
json.dump(data, open(path, "w"))
PY

# Settings rows, each opened from the list scrolled from its top down in
# steps (a click on a text not on show does nothing; once the row's page is
# open, a click on its title there does nothing either), then Back.
SETTINGS_ROWS=("Guest" "Daily goal" "Focus timer" "Theme" "Text size" "Back up and" "Where your data"
              "About the" "Advanced settings")  # the start of each title (a long one ends in "…")
SETTINGS_TRIES=8
settings_rows() {
  local row i
  for row in "${SETTINGS_ROWS[@]}"; do
    printf '%s\n' "open settings" "$TOP"
    for ((i = 0; i < SETTINGS_TRIES; ++i)); do printf '%s\n' "clicktext $row" "frames 2" "wheel -3" "frames 2"; done
    printf '%s\n' "$TOP" "clipped @settings-page" "$BOTTOM" "clipped @settings-page" "$TOP" "clicktext =Settings" "frames 3"
  done
}

# reach TEXT...: from the page's bottom up in steps, then from its top down,
# a click on each TEXT in turn (a menu's button, then its entry), until the
# page changes; then to the new page's top. The texts aren't on the pages
# they lead to. From the bottom, a main action pinned over the page's foot
# stands in its place and covers nothing yet.
REACH_TRIES=6
reach() {
  local i text start step
  for start in bottom top; do
    if [ $start = bottom ]; then echo "$BOTTOM"; step=3; else echo "$TOP"; step=-3; fi
    for ((i = 0; i < REACH_TRIES; ++i)); do
      for text in "$@"; do printf '%s\n' "clicktext $text" "frames 2"; done
      printf '%s\n' "$MOUSE" "wheel $step" "frames 2"
    done
  done
  echo "$TOP"
}

# The walk, the same at every size: each place ends with "clipped @PLACE".
# One frame after each step that can leave a page, a bare "clipped" takes
# what the page left behind drew in passing (counted at its own place).
walk() {
  local id
  echo "frames 10"
  echo "clipped @start"
  for id in dashboard planner focus stats materials documents listen assistant; do
    printf '%s\n' "open $id" "frames 4" "clipped @placeholder-$id"
  done
  printf '%s\n' "open ai_activity" "frames 4" "clipped @ai-activity"

  echo "# Cards: a review of the sample deck first, then the deck's other pages"
  printf '%s\n' "open flashcards" "frames 4" "clipped @cards-deck-list"
  printf '%s\n' "clicktext =Getting started" "frames 4" "cards" "clipped @cards-deck-page"
  printf '%s\n' "clicktext Dedur now" "frames 4" "cards" "clipped @cards-review-front"
  printf '%s\n' "key Space" "frames 4" "cards" "clipped @cards-review-back"
  printf '%s\n' "key I" "frames 4" "clipped @cards-review-info" "$BOTTOM" "clipped @cards-review-info"
  printf '%s\n' "key I" "$TOP"
  for _ in 1 2 3 4 5 6; do printf '%s\n' "key Space" "frames 2" "key 4" "frames 2"; done
  printf '%s\n' "frames 3" "cards" "clipped @cards-session-end"
  printf '%s\n' "clicktext =Back to decks" "frames 4"
  reach =More =Statistics
  printf '%s\n' "frames 4" "cards" "clipped @cards-statistics" "$BOTTOM" "clipped @cards-statistics"
  printf '%s\n' "$TOP" "clicktext =Back" "frames 4" "clicktext =Getting started" "frames 4"
  reach =More =Options
  printf '%s\n' "frames 4" "cards" "clipped @cards-deck-options"
  printf '%s\n' "$BOTTOM" "clipped @cards-deck-options"
  printf '%s\n' "custom_study open sample-deck" "frames 6" "cards" "clipped @cards-custom-study"
  printf '%s\n' "$BOTTOM" "clipped @cards-custom-study"
  printf '%s\n' "browse " "frames 4"
  reach "What"  # the start of a question (its cell may end in "…")
  printf '%s\n' "frames 4" "browser" "clipped @cards-browser"

  echo "# Quizzes"
  printf '%s\n' "open quizzes" "frames 4" "quizzes" "clipped @quiz-bank-list"
  printf '%s\n' "clicktext Sa" "frames 4" "quizzes" "clipped @quiz-bank-page"  # "Sample quiz", cut at 340 px and 1.6
  reach =More =Statistics
  printf '%s\n' "frames 4" "quizzes" "clipped @quiz-statistics" "$BOTTOM" "clipped @quiz-statistics"
  printf '%s\n' "$TOP" "clicktext =Back" "frames 4"
  reach =Options
  printf '%s\n' "frames 4" "quizzes" "clipped @quiz-options" "$BOTTOM" "clipped @quiz-options"
  printf '%s\n' "$TOP" "clicktext =Back" "frames 4"
  reach =More "=Add a question"
  printf '%s\n' "frames 4" "quizzes" "clipped @quiz-editor" "$BOTTOM" "clipped @quiz-editor"
  printf '%s\n' "$TOP" "clicktext =Done" "frames 4"
  reach =More "=Browse questions"
  printf '%s\n' "frames 4" "browser_wait 5" "quizzes" "clipped @quiz-browser" "$TOP" "clicktext =Back" "frames 4"
  reach "=Take a quiz"
  printf '%s\n' "frames 4" "quizzes" "clipped @quiz-start"
  reach "=More options"
  printf '%s\n' "clipped @quiz-start-full" "$BOTTOM" "clipped @quiz-start-full" "$TOP" "clicktext Fewer options" \
    "frames 4" "clicktext Start 1 question" "frames 4" "quizzes" "clipped @quiz-run"
  # the first option by its key, wherever the layout puts it, then checked
  printf '%s\n' "key 1" "frames 2" "key Enter" "frames 4" "quizzes" "clipped @quiz-run-checked"
  printf '%s\n' "$BOTTOM" "clipped @quiz-run-checked"
  printf '%s\n' "key Enter" "frames 6" "quizzes" "clipped @quiz-results"
  printf '%s\n' "clicktext Which study technique" "frames 4" "quizzes" "clipped @quiz-review"

  echo "# Calendar"
  printf '%s\n' "open calendar" "frames 6" "calendar" "clipped @calendar-week"
  printf '%s\n' "clicktext =Day" "frames 4" "calendar" "clipped @calendar-day"
  printf '%s\n' "clicktext =Month" "frames 4" "calendar" "clipped @calendar-month"
  printf '%s\n' "clicktext =Agenda" "frames 4" "calendar" "clipped @calendar-agenda"
  printf '%s\n' "clicktext Tray (" "frames 4" "calendar" "clipped @calendar-tray"
  printf '%s\n' "clicktext =Week" "clicktext =3 days" "frames 4" "calendar" "clipped @calendar-tray"

  echo "# Settings"
  printf '%s\n' "open settings" "frames 4" "clipped @settings" "$BOTTOM" "clipped @settings"
  settings_rows
  echo "quit"
}

# run NAME SIZE SCALE: the walk; the wheel turns with the mouse over the
# page's right margin (over a card it would not scroll the page)
run() {
  local data="$SCRATCH/$1"
  local w=${2% *} h=${2#* }
  MOUSE="move $((w - 6)) $((h * 2 / 3))"
  TOP="$MOUSE"$'\nwheel 40\nframes 3'
  BOTTOM="$MOUSE"$'\nwheel -40\nframes 3'
  mkdir -p "$data"
  cp "$SEED/data.json" "$data/"
  write_settings "$data" en "\"font_scale\": $3"
  { echo "size $2"; walk; } | awk '{ print } /^(open|clicktext|custom_study|browse|key) / { print "frames 1"; print "clipped" }' \
    > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 400
}
run wide 1280\ 820 1.0
run wide_large 1280\ 820 1.6
run narrow 340\ 480 1.0
run narrow_large 340\ 480 1.6
if [ -n "${KEEP_SHOTS:-}" ]; then
  mkdir -p "$KEEP_SHOTS"
  cp "$SCRATCH"/*.log "$SCRATCH"/*.txt "$KEEP_SHOTS"/
fi

# The walk went where it meant to.
for name in wide wide_large narrow narrow_large; do
  log="$SCRATCH/$name.log"
  for seen in '^CARDS page=9 ' '^CARDS page=5 ' '^CARDS page=8 ' '^BROWSER .* open=sample-card' \
              '^CARDS page=2 .* answer_shown=1 ' '^CARDS page=2 .* done=1 ' '^QUIZZES page=1 ' '^QUIZZES page=10 ' \
              '^QUIZZES page=11 ' '^QUIZZES page=5 ' '^QUIZZES page=6 ' '^QUIZZES page=2 ' '^QUIZ_RUN .* checked=1 ' \
              '^QUIZ_RESULT ' '^CALENDAR view=0 ' '^CALENDAR view=2 ' '^CALENDAR view=3 '; do
    grep -q "$seen" "$log" || { grep -E '^(CARDS|QUIZ|BROWSER|CALENDAR|CLICKTEXT)' "$log" >&2; fail "$name: the walk never reached '$seen'"; }
  done
  # The tray is a panel of its own in the narrow layout only.
  case $name in narrow*) grep -Eq '^CALENDAR .* tray_open=1( |$)' "$log" || fail "$name: the tray never opened" ;; esac
  # Each Settings row was on show in one of its tries.
  for row in "${SETTINGS_ROWS[@]}"; do
    [ "$(grep -cx "CLICKTEXT_MISSING $row" "$log")" -lt $SETTINGS_TRIES ] || fail "$name: the Settings row '$row' was never on show"
  done
done

# Every cut, by size and place.
cuts=
for name in wide wide_large narrow narrow_large; do
  while IFS= read -r line; do
    cuts+="  - $name ${line%%: *}: ${line#*: }"$'\n'
  done < <(sed -n 's/^CLIPPED \(@[a-z0-9-]*: \)/\1/p' "$SCRATCH/$name.log" | sort -u)
done
if [ -n "$cuts" ]; then
  echo "Texts cut by the edge of their box:" >&2
  printf '%s' "$cuts" >&2
  fail "$(printf '%s' "$cuts" | wc -l) cut text(s)"
fi
echo "cut text walk test passed"
