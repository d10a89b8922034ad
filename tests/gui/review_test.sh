#!/usr/bin/env bash
# A review of the sample deck in the Cards screen by keys and clicks: the
# page's keys do nothing while the tags dialog is open, Space shows the
# answer, 1-4 grade, 3 does nothing while the answer is hidden,
# Ctrl+Z undoes, the session ends on its end page, and data.json then holds
# one review-log record per kept answer and the day's "<day>_<device>" count.
# Run in English and in Arabic (with the miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are: the sample deck (the student's own data), the
# short interval marks, the program's name and the UI library's hidden window.
ALLOWED='^(Getting started|What do.*\?|How do I add my own cards\?|Shows each card right before.*|Flashcards > open a deck.*|Again = forgot it.*|now|Vardel Dedur|Debug)$'

# run NAME LANGUAGE: the walk below in a fresh data folder.
run() {
  local data="$SCRATCH/$1"
  mkdir -p "$data"
  write_settings "$data" "$2"
  # The Dedur button of the "Getting started" row (the deck list's only row),
  # mirrored in Arabic.
  local study="click 1147 222" tags="click 494 366"
  [ "$2" = ar ] && study="click 133 222" tags="click 786 366"
  {
    echo "untranslated"
    echo "frames 10"
    echo "open flashcards"
    echo "frames 3"
    echo "$study"
    echo "frames 3"
    echo "cards"
    echo "# while the tags dialog is open the page's keys do nothing; Escape closes it"
    echo "$tags"
    echo "frames 3"
    printf 'key %s\n' Space E I 1
    echo "cards"
    echo "key Escape"
    echo "frames 2"
    echo "# 3 while the answer is hidden does nothing; Space shows it; 3 grades Good"
    echo "key 3"
    echo "cards"
    echo "key Space"
    echo "cards"
    echo "key 3"
    echo "cards"
    echo "# Ctrl+Z takes it back: the same card, its answer hidden"
    echo "key CtrlZ"
    echo "frames 2"
    echo "cards"
    echo "# Again, then Easy until the session ends"
    echo "key Space"
    echo "key 1"
    echo "cards"
    for _ in 1 2 3 4 5 6; do printf 'key Space\nframes 2\nkey 4\nframes 2\n'; done
    echo "cards"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  mapfile -t states < <(grep '^CARDS ' "$log" | sed 's/ card=[^ ]*//')
  local want=(
    "CARDS page=2 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=1 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=1 again=0 undo=1"
    "CARDS page=2 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=1 again=1 undo=1"
    "CARDS page=2 answer_shown=0 done=1 answered=4 again=1 undo=4"
  )
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] || { grep '^CARDS' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  # The card after the undo is the one that was graded.
  mapfile -t cards < <(grep '^CARDS ' "$log" | sed -n 's/.* card=\([^ ]*\).*/\1/p')
  [ "${cards[4]}" != "${cards[5]}" ] && [ "${cards[3]}" = "${cards[5]}" ] || fail "$name: undo showed ${cards[5]}, not ${cards[3]}"
  grep -qx 'CARDS_END You studied 4 cards in under a minute\.' "$log" || { grep CARDS_END "$log"; fail "$name: end text"; }
  no_misses "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
revlog = live("revlog")
grades = sorted(r["grade"] for r in revlog)
assert grades == [1, 4, 4, 4], f"review log grades {grades}"
assert all(r["card"].startswith("sample-card-") and r["deck"] == "sample-deck" for r in revlog), revlog
stats = [r for r in live("daystats") if r["id"].endswith("_testdev")]
assert len(stats) == 1 and stats[0]["id"] == f'{stats[0]["day"]}_testdev', stats
assert stats[0]["reviews"] == 4, stats
PY
}

run en en
check en
run ar ar
check ar
echo "review test passed"
