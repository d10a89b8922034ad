#!/usr/bin/env bash
# The Quizzes screen's bank list and bank page through clicks and keys only:
# banks made with the New quiz dialog (top-level ones from the header, a
# typed path inside Medicine from a row's menu), "Find a quiz" absent with six
# banks and there from the seventh (and it filters), Medicine folded, a move
# through Rename quiz (its new parent made), a refused rename with its notice, a deletion through
# the confirmation, and Medicine's page with its counts and its five newest
# scores (an attempt of its sub-bank left out). data.json is checked after
# the run. Run in English and in Arabic (mirrored clicks, with the miss
# recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own data.
ALLOWED='^(Medicine|Cardiology|Neuro|EEG|Biology|Chemistry|Anatomy|Science|Science::Biology|Medicine::Neuro|Vardel Dedur|Debug)$'

# Medicine (pass mark 80, 8 questions, one due and wrong, seven attempts)
# and Medicine::Cardiology (4 questions, one attempt).
make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bm", name="Medicine", options={"pass_mark": 80, "exam_questions": 30}),
         rec(id="bmc", name="Medicine::Cardiology")]
questions = [rec(id=f"q{i}", bank_id="bm" if i < 8 else "bmc", type="mcq", stem=f"Question {i}",
                 options=["a", "b", "c"], answer=0) for i in range(12)]
qstate = [rec(id="q1", due=today - 1, last_ok=False, seen=1)]
attempts = [rec(id=f"a{i}", bank_id="bm", at=1000 * i, total=10, score=4 + i, day=today - 7 + i, full=True,
                mode="practice" if i % 2 else "exam") for i in range(1, 7)]
attempts.append(rec(id="a7", bank_id="bm", at=7000, total=10, pct=79.5, day=today, mode="practice"))
attempts.append(rec(id="s1", bank_id="bmc", at=99000, total=4, score=4, day=today, mode="practice"))
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "qstate": qstate,
                                        "attempts": attempts}}, open(sys.argv[1], "w"), indent=1)
PY
}

# Positions in a 1280 x 820 window (mirrored in Arabic: x becomes 1280 - x).
# The header's "New quiz" at (1037, 47). The tree's rows from y 225, 44
# apart (from y ROWS_FILTERED once "Find a quiz" shows at (400, FILTER_Y)),
# each row's More at x 1195 and fold button at x 295; a row's menu lists
# "Add a sub-quiz", "Rename or move" and "Delete" 314, 340 and 366 below the
# click.
FILTER_Y=170
ROWS_FILTERED=269
run() {
  local name=$1 lang=$2
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  at() { if [ $mirror = 1 ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  click() { echo "click $(at "$1" "$2")"; echo "frames 3"; }
  row_y() { echo $(( ${2:-0} == 1 ? ROWS_FILTERED + 44 * $1 : 225 + 44 * $1 )); }
  # new_quiz NAME: the header's New quiz, the name, Enter; back to the list.
  new_quiz() {
    click 1037 47
    echo "type $1"
    echo "key Enter"
    echo "frames 3"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
  }
  # menu ROW FILTERED OFFSET: a row's More, then the item OFFSET below it.
  menu() {
    local y
    y=$(row_y "$1" "$2")
    click 1195 "$y"
    click 1100 $((y + $3))
  }
  {
    echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "quizzes"
    echo "# a top-level bank from the header: its page opens"
    new_quiz Biology
    echo "# a typed path inside Medicine from its row (rows: Biology, Medicine, Cardiology)"
    menu 1 0 314
    echo "shot $SCRATCH/$name-new.ppm"
    echo "type   Neuro::EEG  "
    echo "key Enter"
    echo "frames 3"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    new_quiz Chemistry
    echo "# six banks: no Find a quiz, typing there changes nothing"
    click 400 $FILTER_Y
    echo "type zz"
    echo "quizzes"
    new_quiz Anatomy
    echo "# seven banks: Find a quiz filters"
    click 400 $FILTER_Y
    echo "type cardio"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-filter.ppm"
    echo "key CtrlA"
    echo "key Backspace"
    echo "key Escape"
    echo "frames 3"
    echo "quizzes"
    echo "# rows: Anatomy, Biology, Chemistry, Medicine; Medicine folded"
    click 295 "$(row_y 3 1)"
    echo "quizzes"
    echo "shot $SCRATCH/$name-folded.ppm"
    echo "# Biology moved into Science"
    menu 1 1 340
    echo "shot $SCRATCH/$name-rename.ppm"
    echo "key CtrlA"
    echo "type Science::Biology"
    echo "key Enter"
    echo "frames 3"
    echo "quizzes"
    echo "toasts"
    echo "# rows: Anatomy, Chemistry, Medicine, Science::Biology; Chemistry onto Medicine is refused"
    menu 1 1 340
    echo "key CtrlA"
    echo "type Medicine"
    echo "key Enter"
    echo "frames 3"
    echo "quizzes"
    echo "toasts"
    echo "# Anatomy deleted through its confirmation"
    menu 0 1 366
    echo "shot $SCRATCH/$name-confirm.ppm"
    click 563 452
    echo "quizzes"
    echo "toasts"
    echo "# rows: Chemistry, Medicine, Science, Science::Biology: Medicine's page"
    click 600 "$(row_y 1 1)"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-page.ppm"
    echo "key Escape"
    echo "frames 3"
    echo "quizzes"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  mapfile -t states < <(grep '^QUIZZES \|^QUIZ_BANK ' "$log" | sed 's/ start_bank=[^ ]*//')
  local want=(
    "QUIZZES page=0 bank= filter= new_quiz=0 rename=0 folded="
    "QUIZZES page=1 bank=Biology filter= new_quiz=0 rename=0 folded="
    "QUIZ_BANK questions=0 due=0 wrong=0 best=-1 recent="
    "QUIZZES page=1 bank=Medicine::Neuro::EEG filter= new_quiz=0 rename=0 folded="
    "QUIZ_BANK questions=0 due=0 wrong=0 best=-1 recent="
    "QUIZZES page=1 bank=Chemistry filter= new_quiz=0 rename=0 folded="
    "QUIZ_BANK questions=0 due=0 wrong=0 best=-1 recent="
    "QUIZZES page=0 bank=Chemistry filter= new_quiz=0 rename=0 folded="
    "QUIZZES page=1 bank=Anatomy filter= new_quiz=0 rename=0 folded="
    "QUIZ_BANK questions=0 due=0 wrong=0 best=-1 recent="
    "QUIZZES page=0 bank=Anatomy filter=cardio new_quiz=0 rename=0 folded="
    "QUIZZES page=0 bank=Anatomy filter= new_quiz=0 rename=0 folded="
    "QUIZZES page=0 bank=Anatomy filter= new_quiz=0 rename=0 folded=bm"
    "QUIZZES page=0 bank=Anatomy filter= new_quiz=0 rename=0 folded=bm"
    "QUIZZES page=0 bank=Anatomy filter= new_quiz=0 rename=0 folded=bm"
    "QUIZZES page=0 bank= filter= new_quiz=0 rename=0 folded=bm"
    "QUIZZES page=1 bank=Medicine filter= new_quiz=0 rename=0 folded=bm"
    "QUIZ_BANK questions=12 due=1 wrong=1 best=100 recent=a7,a6,a5,a4,a3"
    "QUIZZES page=0 bank=Medicine filter= new_quiz=0 rename=0 folded=bm"
  )
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^QUIZ\|^TOAST' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  grep -q "^TOAST error [0-9.]*: Can't use that name\.$" "$log" || fail "$name: no refusal notice"
  grep -q '^TOAST info [0-9.]*: Quiz deleted$' "$log" || fail "$name: no delete notice"
  no_misses "$log" "$name"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = sorted(b["name"] for b in data["banks"] if not b.get("deleted"))
assert live == ["Chemistry", "Medicine", "Medicine::Cardiology", "Medicine::Neuro", "Medicine::Neuro::EEG",
                "Science", "Science::Biology"], live
# Anatomy is a tombstone now (it syncs as deleted).
gone = [b for b in data["banks"] if b.get("deleted")]
assert len(gone) == 1 and "name" not in gone[0], gone
ids = {b["name"]: b["id"] for b in data["banks"] if not b.get("deleted")}
assert ids["Medicine"] == "bm" and ids["Medicine::Cardiology"] == "bmc", ids
questions = [q for q in data["questions"] if not q.get("deleted")]
assert len(questions) == 12, questions
PY
}

run en en
check en
run ar ar
check ar
echo "quiz banks test passed"
