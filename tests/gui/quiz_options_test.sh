#!/usr/bin/env bash
# The Quizzes screen's options page through clicks and keys only: Medicine's
# page, its "Options", the three numbers typed (0 held to 1 on the way), a
# blueprint typed with its sum warning, each marking scheme picked in turn
# (certainty-based with its line), the penalty typed, "All or nothing" ticked,
# a planner course picked, the narrow layout, and Escape back to the bank's
# page. data.json is checked after the run: Medicine's "options" holds exactly
# the five members with the values set. Run in English and in Arabic
# (mirrored clicks, with the miss recorder on); THEME as in quiz_run_test.sh,
# KEEP_SHOTS=DIR keeps the screenshots.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own data, the
# program's name and the UI library's hidden window.
ALLOWED='^(Medicine|Cardiology|Anatomy|Physiology|cardio, pharm, renal|Vardel Dedur|Debug)$'

# Medicine (pass mark 60 and a member the page doesn't know), its sub-bank
# Cardiology with tagged questions, and two planner courses.
make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang" "${THEME:-}"
  python3 - "$data/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bm", name="Medicine", options={"pass_mark": 60, "old": 1}),
         rec(id="bmc", name="Medicine::Cardiology")]
questions = [rec(id=f"q{i}", bank_id="bmc", type="tf", stem=f"Question {i}", options=["True", "False"], answer=0,
                 tags=[["cardio"], ["renal"], ["pharm"]][i % 3]) for i in range(6)]
subjects = [rec(id="s1", name="Anatomy", exam_day=0), rec(id="s2", name="Physiology", exam_day=0)]
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "subjects": subjects}},
          open(sys.argv[1], "w"), indent=1)
PY
}

# Positions in a 1280 x 820 window (mirrored in Arabic: x becomes 1280 - x):
# the number fields (each under its label) at x 298, y 218, 284 and 350; the
# penalty field, shown under the scheme with negative marking, at (800, 284).
# The rest is found by its text.
run() {
  local name=$1 lang=$2
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  at() { if [ $mirror = 1 ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  # number X Y VALUE: the field's text replaced by VALUE, then Enter.
  number() {
    echo "click $(at "$1" "$2")"
    echo "frames 3"
    echo "key CtrlA"
    echo "type $3"
    echo "key Enter"
    echo "frames 3"
  }
  # pick SHOWN ENTRY: a combo by the text it shows, then one of its entries.
  pick() {
    echo "clicktext =$1"
    echo "frames 3"
    echo "clicktext =$2"
    echo "frames 3"
  }
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext =Medicine"
    echo "frames 3"
    echo "clicktext =Options"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-open.ppm"
    number 298 218 0
    echo "wait_text 2 =1"
    number 298 218 75
    number 298 284 40
    number 298 350 90
    echo "clicktext empty = no blueprint"
    echo "frames 3"
    echo "type cardio 30%, renal 20"
    echo "key Enter"
    echo "frames 3"
    echo "wait_text 2 They add up to 50% - shares are scaled to fit."
    pick "Normal: 1 mark each" "Certainty-based"
    echo "wait_text 2 Say how sure you are: sure and right +3, sure and wrong -6; unsure +2 / -2; guessing +1 / 0."
    echo "shot $SCRATCH/$name-wide.ppm"
    pick "Certainty-based" "Normal: 1 mark each"
    pick "Normal: 1 mark each" "Negative marking"
    echo "wait_text 2 Marks off a wrong answer %"
    number 800 284 40
    echo "clicktext All or nothing (no part marks for multi-part questions)"
    echo "frames 3"
    echo "clicktext =None"
    echo "frames 3"
    echo "shot $SCRATCH/$name-course.ppm"
    echo "clicktext =Physiology"
    echo "frames 3"
    echo "shot $SCRATCH/$name-set.ppm"
    echo "size 700 820"
    echo "frames 5"
    echo "shot $SCRATCH/$name-narrow.ppm"
    echo "move 350 500"
    echo "wheel -10"
    echo "frames 5"
    echo "shot $SCRATCH/$name-narrow-end.ppm"
    echo "size 1280 820"
    echo "frames 5"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    echo "quizzes"
    [ "$lang" = ar ] && echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  if grep -q 'MISSING' "$log"; then
    grep 'MISSING' "$log"
    fail "$name: a text was not on show"
  fi
  mapfile -t states < <(grep '^QUIZZES ' "$log" | sed 's/ start_bank=[^ ]*//')
  local want=(
    "QUIZZES page=11 bank=Medicine filter= new_quiz=0 rename=0 folded="
    "QUIZZES page=11 bank=Medicine filter= new_quiz=0 rename=0 folded="
    "QUIZZES page=1 bank=Medicine filter= new_quiz=0 rename=0 folded="
  )
  [ "${states[*]}" = "${want[*]}" ] || fail "$name: states were '${states[*]}'"
  no_misses "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
banks = {b["id"]: b for b in data["banks"]}
bm = banks["bm"]
want = {"pass_mark": 75, "exam_questions": 40, "exam_minutes": 90, "blueprint": {"cardio": 30, "renal": 20},
        "marking": {"partial": False, "negative": 0.4, "cbm": False}}
assert bm["options"] == want, bm["options"]
assert bm["subject_id"] == "s2", bm
assert "options" not in banks["bmc"] and "subject_id" not in banks["bmc"], banks["bmc"]
PY
}

run en en
keep en
check en
run ar ar
keep ar
check ar
echo "quiz options test passed"
