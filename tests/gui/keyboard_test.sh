#!/usr/bin/env bash
# The keyboard alone, from start-up: the menu to Cards (by Stats's entry, as
# Today's first control holds the focus: Tab shows it, Up moves to Cards,
# Enter opens it), "Review all" focused
# on the deck list, a review of three cards (Space shows each answer, the keys
# and the focused Good grade it), Quizzes by Ctrl+3 with "Take a quiz"
# focused, Tab to "New quiz" and Escape out of its dialog, Shift+Tab back,
# the start page's "Start 3 questions", and a quiz of three questions answered
# by their keys and Enter to its results page. One program start per
# language, English and Arabic (with the miss recorder on); no pointer input.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The student's own texts (decks, cards, questions and their options), option
# letters, the short interval marks, the key names of the menu's shortcut
# hints, the program's name and the UI library's hidden window stay as they are.
OWN='Anatomy|Physiology|Largest bone\?|Femur|Heart chambers\?|Four|Smallest bone\?|Stapes'
OWN+='|Which chamber pumps blood to the body\?|Left ventricle|Right atrium|Left atrium|The heart has four chambers\.'
OWN+='|Which vessel leaves the left ventricle\?|Aorta|Vena cava|Pulmonary vein'
ALLOWED="^($OWN|[A-Z]|<?[0-9.]+(m|h|d|mo|y)|Ctrl\+[0-9]|Vardel Dedur|Debug)\$"

make_data() {
  python3 - "$1/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
rec = lambda **kw: dict(kw, created_at=1, updated_at=2, deleted=False)
cols = {"decks": [rec(id="d1", name="Anatomy")], "cards": [], "cardnotes": [], "revlog": []}
for i, (front, back) in enumerate([("Largest bone?", "Femur"), ("Heart chambers?", "Four"),
                                   ("Smallest bone?", "Stapes")]):
    cols["cardnotes"].append(rec(id=f"n{i}", type="nt-basic", tags=[], **{"f:Front": front, "f:Back": back}))
    cols["cards"].append(rec(id=f"c{i}", deck_id="d1", note_id=f"n{i}", ord=0, front=front, back=back, state=2,
                             due=today, interval=5, stab=5.0, diff=5.0, last_review=today - 5, first_day=today - 20))
cols["banks"] = [rec(id="b1", name="Physiology")]
q = lambda i, **kw: rec(id=f"q{i}", bank_id="b1", **kw)
cols["questions"] = [
    q(1, type="mcq", stem="Which chamber pumps blood to the body?",
      options=["Left ventricle", "Right atrium", "Left atrium"], answer=0),
    q(2, type="tf", stem="The heart has four chambers.", options=["True", "False"], answer=0),
    q(3, type="mcq", stem="Which vessel leaves the left ventricle?",
      options=["Aorta", "Vena cava", "Pulmonary vein"], answer=0),
]
json.dump({"collections": cols, "dirty": [], "format": 1, "sync_cursor": 0}, open(sys.argv[1], "w"))
PY
}

# One question of the run: its answer by key, Enter checks it (the focus then
# rests on Next, or Finish), Enter again moves on.
answer() {
  cat <<'STEPS'
when_kind mcq
key 2
end_when
when_kind tf
key T
end_when
frames 2
key Enter
frames 3
quizzes
key Enter
frames 3
STEPS
}

run() {
  local name=$1 lang=$2 data="$SCRATCH/$1"
  mkdir -p "$data"
  make_data "$data"
  write_settings "$data" "$lang"
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "screen"
    echo "# the menu: Today gives its first control the focus, so the walk goes"
    echo "# through Stats (no controls: the focus rests on its menu entry);"
    echo "# Tab shows it, Up to Cards"
    printf 'key Ctrl7\nframes 3\nkey Tab\nframes 2\n'
    for _ in 1 2 3 4 5 6; do printf 'key Up\nframes 2\n'; done
    printf 'key Enter\nframes 3\n'
    echo "screen"
    echo "cards"
    echo "shot $SCRATCH/$name-decks.ppm"
    echo "# Review all, focused on the deck list"
    printf 'key Enter\nframes 3\n'
    echo "cards"
    echo "# Space shows the answer; a grade key, Enter on the focused Good, Space"
    for grade in "key 3" "key Enter" "key Space"; do
      printf 'key Space\nframes 2\n'
      echo "cards"
      [ "$grade" = "key Enter" ] && echo "shot $SCRATCH/$name-answer.ppm"
      printf '%s\nframes 3\n' "$grade"
      echo "cards"
    done
    echo "# Quizzes by its shortcut; Take a quiz focused, Tab to New quiz"
    printf 'key Ctrl3\nframes 3\n'
    echo "screen"
    echo "quizzes"
    printf 'key Tab\nframes 2\nkey Enter\nframes 3\n'
    echo "quizzes"
    printf 'type Pharmacology\nkey Escape\nframes 3\n'
    echo "quizzes"
    printf 'key ShiftTab\nframes 2\nkey Enter\nframes 3\n'
    echo "quizzes"
    echo "shot $SCRATCH/$name-start.ppm"
    printf 'key Enter\nframes 3\n'
    echo "quizzes"
    echo "shot $SCRATCH/$name-run.ppm"
    for _ in 1 2 3; do answer; done
    echo "quizzes"
    echo "shot $SCRATCH/$name-results.ppm"
    [ "$lang" = ar ] && echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  if grep -Eq '^(click|rclick|dclick|move|down|up|drag|dragtext|clicktext|clicknear|ctrlclicktext|shiftclick|ctrlclick|wheel|grid_)' \
    "$SCRATCH/$name.txt"; then
    fail "$name: the walk uses the pointer"
  fi
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 180
  keep "$name"
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  mapfile -t states < <(grep '^SCREEN \|^CARDS \|^QUIZZES \|^QUIZ_RUN ' "$log" |
    sed -e 's/ card=[^ ]*//' -e 's/ bank=.* new_quiz=\([01]\).*/ new_quiz=\1/' -e 's/ message=.*//')
  local want=(
    "SCREEN dashboard"
    "SCREEN flashcards"
    "CARDS page=0 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=1 done=0 answered=0 again=0 undo=0"
    "CARDS page=2 answer_shown=0 done=0 answered=1 again=0 undo=1"
    "CARDS page=2 answer_shown=1 done=0 answered=1 again=0 undo=1"
    "CARDS page=2 answer_shown=0 done=0 answered=2 again=0 undo=2"
    "CARDS page=2 answer_shown=1 done=0 answered=2 again=0 undo=2"
    "CARDS page=2 answer_shown=0 done=1 answered=3 again=0 undo=3"
    "SCREEN quizzes"
    "QUIZZES page=0 new_quiz=0"
    "QUIZZES page=0 new_quiz=1"
    "QUIZZES page=0 new_quiz=0"
    "QUIZZES page=2 new_quiz=0"
    "QUIZZES page=3 new_quiz=0"
    "QUIZ_RUN index=0 items=3 checked=0 answered=0 exam=0 finished=0 self_marking=0 time_up=0"
  )
  for i in 0 1 2; do
    want+=("QUIZZES page=3 new_quiz=0"
           "QUIZ_RUN index=$i items=3 checked=1 answered=$((i + 1)) exam=0 finished=0 self_marking=0 time_up=0")
  done
  want+=("QUIZZES page=4 new_quiz=0")
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^SCREEN\|^CARDS\|^QUIZ' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  grep -q '^QUIZ_RESULT correct=[0-3] questions=3 ' "$log" || { grep '^QUIZ_RESULT' "$log"; fail "$name: no results of 3"; }
  no_misses "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
grades = sorted(r["grade"] for r in live("revlog"))
assert grades == [3, 3, 3], f"review log grades {grades}"
assert len(live("attempts")) == 1 and live("attempts")[0]["questions"] == 3, live("attempts")
assert [b["name"] for b in live("banks")] == ["Physiology"], "Escape made a quiz"
PY
}

run en en
check en
run ar ar
check ar
echo "keyboard test passed"
