#!/usr/bin/env bash
# Taking quizzes on the Quizzes screen through clicks and keys only, over a
# bank of ten questions, one of each kind: the bank page, the quick start
# page, the full form's custom mode (options shuffled, asking how sure), a
# practice run that answers every kind (T/F keys, clicks on the options,
# typing, a self-marked written answer, a flag, a confidence), the results
# ("up from 60% last time"), the review of a mistake (the right answer named
# by the letters of its green rows), a flashcard
# and cards of every mistake, "Take it again" and Stop; then an exam of one
# minute that runs out ("Time's up" once, the page drawing only as its clock
# ticks meanwhile) and is handed in. data.json is
# checked after the run. Run in English (with the exam) and in Arabic (with
# the miss recorder on). Questions come in a shuffled order, so each answer
# is given under "when_kind", as a student reads the question first.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The flag picture of the run page's "Flag it" (U+E0D5).
FLAG=$'\xee\x83\x95'
# Texts that stay as they are in Arabic besides the student's own: the
# program's name and the UI library's hidden window.
ALLOWED='^(Vardel Dedur|Debug)$'

make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang" "${THEME:-}"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bp", name="Physiology", options={"pass_mark": 50})]
def q(i, **kw):
    return rec(id=f"q{i}", bank_id="bp", **kw)
questions = [
    q(1, type="mcq", stem="Which chamber pumps blood to the body?",
      options=["Left ventricle", "Right atrium", "Left atrium", "Right ventricle"], answer=0,
      option_expl=["It pumps into the aorta.", "", "", "It pumps to the lungs."],
      explanation="The left ventricle has the thickest wall.", tags=["heart"]),
    q(2, type="multi", stem="Which of these carry oxygen?", options=["Haemoglobin", "Albumin", "Myoglobin", "Insulin"],
      answers=[0, 2], tags=["lungs"]),
    q(3, type="tf", stem="The heart has four chambers.", options=["True", "False"], answer=0, tags=["heart"]),
    q(4, type="tfr", stem="Veins always carry deoxygenated blood.", options=["True", "False"], answer=1,
      model="Pulmonary veins carry oxygenated blood.", tags=["heart"]),
    q(5, type="fill", stem="The valve between the left atrium and the left ventricle is the ___ valve.",
      blanks=[["mitral", "bicuspid"]], tags=["heart"]),
    q(6, type="short", stem="Why do alveoli have thin walls?", model="So that gases diffuse across them quickly.",
      tags=["lungs"]),
    q(7, type="numeric", stem="What is a typical resting heart rate?", value=72, tolerance=8, unit="bpm",
      tags=["heart"]),
    q(8, type="match", stem="Match each vessel to what it carries.",
      pairs=[["Aorta", "Oxygenated blood"], ["Pulmonary artery", "Deoxygenated blood"],
             ["Coronary artery", "Blood for the heart muscle"]], tags=["heart"]),
    q(9, type="order", stem="Put the path of air into the lungs in order.",
      items=["Trachea", "Bronchi", "Bronchioles", "Alveoli"], tags=["lungs"]),
    q(10, type="emq", stem="Lung volumes", theme="Lung volumes",
      options=["Tidal volume", "Vital capacity", "Residual volume", "Total lung capacity"],
      stems=[{"text": "Air left after a full breath out", "answer": 2},
             {"text": "Air moved in a quiet breath", "answer": 0}], tags=["lungs"]),
]
attempts = [rec(id="a0", bank_id="bp", banks=["bp"], title="Physiology", at=1000, total=10, score=6, pct=60,
                correct=6, questions=10, day=today - 3, full=True, mode="practice")]
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "attempts": attempts}},
          open(sys.argv[1], "w"), indent=1)
PY
}

# One question of the practice run, whatever its kind: the answer (right for
# most kinds), checked with the button or Enter, then Next (Finish last). A
# confidence to click ($1) comes after the answer, as a click on it takes the
# keyboard from a text box.
answer_practice() {
  local conf=${1:-}
  sed -e "s/^@CONF\$/${conf:-# -}/" <<'STEPS'
when_kind mcq
clicktext =Left ventricle
@CONF
clicktext =Check answer
frames 3
end_when
when_kind multi
clicktext =Haemoglobin
clicktext =Albumin
@CONF
clicktext =Check answer
frames 3
end_when
when_kind tf
key T
@CONF
key Enter
frames 3
end_when
when_kind tfr
key F
clicknear 0 40 Why?
type Pulmonary veins carry oxygenated blood.
@CONF
clicktext =Check answer
frames 3
clicktext =Yes
frames 3
end_when
when_kind fill
type mitral
@CONF
key Enter
frames 3
end_when
when_kind short
clicknear 0 60 Why do alveoli have thin walls?
type They are thin.
@CONF
clicktext =Check answer
frames 3
clicktext =No
frames 3
end_when
when_kind numeric
type 75
@CONF
key Enter
frames 3
end_when
when_kind match
clicktext =Choose...
clicktext Blood for the heart muscle
clicktext =Choose...
clicktext Deoxygenated blood
clicktext =Choose...
clicktext Oxygenated blood
@CONF
clicktext =Check answer
frames 3
end_when
when_kind order
clicktext This order is my answer
@CONF
clicktext =Check answer
frames 3
end_when
when_kind emq
clicktext =Choose...
clicktext Tidal volume
clicktext =Choose...
clicktext Vital capacity
@CONF
clicktext =Check answer
frames 3
end_when
STEPS
}

# The exam's first question: an answer kept without checking, none of them
# waiting for a self-mark at the hand-in.
answer_exam() {
  cat <<'STEPS'
when_kind mcq
key 1
end_when
when_kind multi
key 1
end_when
when_kind tf
key T
end_when
when_kind tfr
key T
end_when
when_kind fill
type mitral
end_when
when_kind short
clicknear 0 60 Why do alveoli have thin walls?
type So that gases diffuse across them quickly.
end_when
when_kind numeric
type 72
end_when
when_kind match
clicktext =Choose...
clicktext Blood for the heart muscle
end_when
when_kind order
clicktext This order is my answer
end_when
when_kind emq
clicktext =Choose...
clicktext Tidal volume
end_when
STEPS
}

run() {
  local name=$1 lang=$2 exam=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext Physiology"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-bank.ppm"
    echo "clicktext Take a quiz"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-quick.ppm"
    echo "clicktext More options"
    echo "frames 3"
    echo "clicktext =Custom"
    echo "frames 3"
    echo "shot $SCRATCH/$name-full.ppm"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext Ask how sure I am"
    echo "clicktext =Start"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-run.ppm"
    for i in $(seq 1 10); do
      # the first question with a confidence, a flag after checking
      if [ "$i" = 1 ]; then answer_practice "clicktext Sure"; else answer_practice; fi
      echo "quizzes"
      [ "$i" = 1 ] && echo "clicktext $FLAG" && echo "shot $SCRATCH/$name-checked.ppm"
      if [ "$i" = 10 ]; then echo "clicktext =Finish"; else echo "clicktext =Next"; fi
      echo "frames 3"
    done
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-results.ppm"
    echo "# a mistake's review: a flashcard of it, then back"
    echo "clicktext Which of these carry oxygen?"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-review.ppm"
    echo "# where each option's row is, and the letters the answer lines give"
    for option in Haemoglobin Albumin Myoglobin Insulin; do echo "wait_text 0.5 =$option"; done
    for letter in A B C D; do
      for option in Haemoglobin Albumin Myoglobin; do echo "wait_text 0.5 $letter) $option"; done
    done
    echo "clicktext =Make a flashcard"
    echo "frames 3"
    echo "toasts"
    echo "clicktext =Results"
    echo "frames 3"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext =Make cards of these"
    echo "frames 3"
    echo "toasts"
    echo "clicktext =Take it again"
    echo "frames 3"
    echo "quizzes"
    echo "clicktext =Stop"
    echo "frames 3"
    echo "quizzes"
    if [ "$exam" = 1 ]; then
      echo "# an exam of one minute: two answers, then the time runs out"
      echo "clicktext Take a quiz"
      echo "frames 3"
      echo "clicktext =Exam"
      echo "frames 3"
      echo "clicknear -40 33 Minutes (0 = no limit)"  # its field, under the label
      echo "key CtrlA"
      echo "type 1"
      echo "key Enter"
      echo "frames 3"
      echo "clicktext =Start"
      echo "frames 3"
      echo "quizzes"
      echo "shot $SCRATCH/$name-exam.ppm"
      echo "# left alone (once the notices have gone), the page draws as its"
      echo "# clock's seconds end, no more"
      echo "idle 5"
      echo "idle 4"
      answer_exam
      echo "clicktext =Flag"
      echo "clicktext =Next"
      echo "frames 3"
      echo "quizzes"
      echo "quiz_wait 75"
      echo "frames 5"
      echo "quizzes"
      echo "toasts"
      echo "shot $SCRATCH/$name-exam-results.ppm"
    fi
    [ "$lang" = ar ] && echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

# The review of the multiple-choice mistake (Haemoglobin and Albumin ticked,
# Haemoglobin and Myoglobin right) on shuffled options: the rows from top to
# bottom carry the letters A to D; the right ones are drawn green, the wrong
# tick red; the "Answer:" and "You answered:" lines name each option by the
# letter of its row, and by no other.
review_letters() {
  python3 - "$SCRATCH/$1.log" "$SCRATCH/$1-review.ppm" <<'PY' || fail "$1: the review's letters"
import re, sys
log = open(sys.argv[1], encoding="utf-8").read().splitlines()
rows, named = {}, {}
for line in log:
    m = re.match(r"WAIT_TEXT_AT (\d+) (\d+) (=?)(?:([A-D])\) )?(\w+)$", line)
    if not m:
        continue
    x, y, exact, letter, option = int(m[1]), int(m[2]), m[3], m[4], m[5]
    if exact:
        rows[option] = (x, y)
    else:
        named.setdefault(option, set()).add(letter)
assert len(rows) == 4, rows
letters = {o: "ABCD"[i] for i, o in enumerate(sorted(rows, key=lambda o: rows[o][1]))}
data = open(sys.argv[2], "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
pixels = head[3]
def tone(option):
    # Along the row's middle line, near its text: the circle and the row's
    # border carry the mark's colour.
    x0, y = rows[option]
    green = red = 0
    for x in range(max(0, x0 - 160), min(w, x0 + 160)):
        r, g, b = pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
        green += g - r > 60 and g - b > 30
        red += r - g > 120 and r - b > 120
    return "green" if green > 8 and red == 0 else "red" if red > 8 and green == 0 else "plain"
want = {"Haemoglobin": "green", "Myoglobin": "green", "Albumin": "red", "Insulin": "plain"}
tones = {o: tone(o) for o in rows}
assert tones == want, (tones, letters)
for option in ("Haemoglobin", "Myoglobin", "Albumin"):
    assert named.get(option) == {letters[option]}, (option, named.get(option), letters)
PY
}

check() {
  local name=$1 exam=$2 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  mapfile -t states < <(grep '^QUIZZES \|^QUIZ_RUN \|^QUIZ_BANK \|^QUIZ_RESULT ' "$log" |
    sed -e 's/ filter=[^ ]* new_quiz=0 rename=0 start_bank=[^ ]* folded=//' -e 's/ recent=[^ ]*//' \
        -e 's/ message=.*//' -e 's/^QUIZ_RESULT .*review=-1 .*/QUIZ_RESULT/' -e 's/^QUIZ_RESULT .*/QUIZ_RESULT review/')
  # The order question is answered as shuffled, so it is right once in 24
  # runs: six or seven right, the rest to go over.
  local result pct right wrong
  result=$(grep -m1 '^QUIZ_RESULT ' "$log")
  [[ "$result" =~ correct=([0-9]+)\ questions=10\ mistakes=([0-9]+).*summary=([0-9]+)% ]] ||
    fail "$name: the results: $result"
  right=${BASH_REMATCH[1]} wrong=${BASH_REMATCH[2]} pct=${BASH_REMATCH[3]}
  # The time taken ends the sentence: under a minute, or more on a slow machine.
  if [ "$name" = en ]; then
    [[ "$result" =~ summary=$pct%,\ up\ from\ 60%\ last\ time\.\ (Under\ a\ minute|[0-9]+\ minutes?)\.$ ]] ||
      fail "$name: the summary: $result"
  else
    [[ "$result" == *"summary=$pct%، ارتفاعًا من 60% في المرة السابقة. "* ]] || fail "$name: the summary: $result"
  fi
  { [ $((right + wrong)) = 10 ] && [ "$right" -ge 6 ] && [ "$right" -le 7 ]; } || fail "$name: $right right, $wrong wrong"
  local want=(
    "QUIZZES page=1 bank=Physiology"
    "QUIZ_BANK questions=10 due=0 wrong=0 best=60"
    "QUIZZES page=2 bank=Physiology"
    "QUIZZES page=3 bank=Physiology"
    "QUIZ_RUN index=0 items=10 checked=0 answered=0 exam=0 finished=0 self_marking=0 time_up=0"
  )
  for i in $(seq 0 9); do
    want+=("QUIZZES page=3 bank=Physiology"
           "QUIZ_RUN index=$i items=10 checked=1 answered=$((i + 1)) exam=0 finished=0 self_marking=0 time_up=0")
  done
  want+=(
    "QUIZZES page=4 bank=Physiology"
    "QUIZ_RESULT"
    "QUIZZES page=4 bank=Physiology"
    "QUIZ_RESULT review"
    "QUIZZES page=3 bank=Physiology"
    "QUIZ_RUN index=0 items=10 checked=0 answered=0 exam=0 finished=0 self_marking=0 time_up=0"
    "QUIZZES page=1 bank=Physiology"
    "QUIZ_BANK questions=10 due=0 wrong=$wrong best=60"
  )
  if [ "$exam" = 1 ]; then
    want+=(
      "QUIZZES page=3 bank=Physiology"
      "QUIZ_RUN index=0 items=10 checked=0 answered=0 exam=1 finished=0 self_marking=0 time_up=0"
      "QUIZZES page=3 bank=Physiology"
      "QUIZ_RUN index=1 items=10 checked=0 answered=1 exam=1 finished=0 self_marking=0 time_up=0"
      "QUIZZES page=4 bank=Physiology"
      "QUIZ_RESULT"
    )
  fi
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^QUIZ\|^TOAST' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  review_letters "$name"
  grep -q '^TOAST info [0-9.]*: Added to the deck "Quiz mistakes"\.$' "$log" || fail "$name: no flashcard notice"
  grep -q "^TOAST info [0-9.]*: $wrong flashcards in the deck \"Quiz mistakes\"\.\$" "$log" || fail "$name: no cards notice"
  if [ "$exam" = 1 ]; then
    # One question answered (right, or partly for some kinds), nine blank.
    grep -q "^QUIZ_RESULT correct=[01] questions=10 mistakes=[91]0* review=-1 summary=[0-9]*%, down from $pct% last time\. [0-9] minutes*\.\$" "$log" ||
      fail "$name: the exam's summary"
    [ "$(grep -c "Time's up - your answers are handed in\.$" "$log")" = 1 ] || fail "$name: time's up not told once"
    # Four seconds with the exam's clock on show: about two frames a second
    # (a busy loop would draw forty).
    local idle
    idle=$(grep '^IDLE ' "$log" | tail -n 1)
    [[ "$idle" =~ frames=([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -le 14 ] || fail "$name: idle run page: $idle"
  fi
  # A line made only of the student's own texts (stems, options, answers),
  # option letters, numbers and punctuation needs no entry.
  local misses
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | python3 -c '
import json, re, sys
data = json.load(open(sys.argv[1]))["collections"]
own = set()
def walk(v):
    if isinstance(v, str):
        own.add(v)
    elif isinstance(v, list):
        for x in v: walk(x)
    elif isinstance(v, dict):
        for x in v.values(): walk(x)
for name in ("banks", "questions"):
    walk(data[name])
own = sorted((t for t in own if len(t) > 1), key=len, reverse=True)
for line in sys.stdin:
    rest = line.rstrip("\n")
    for t in own:
        rest = rest.replace(t, " ")
    rest = re.sub(r"\b[A-Z]\)|\b[A-Z]\b|->|[0-9.;|>)( -]", " ", rest)
    if re.search("[A-Za-z]", rest):
        print(line.rstrip("\n"))
' "$SCRATCH/$name/data.json" | grep -Ev "$ALLOWED" || true)
  [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  python3 - "$SCRATCH/$name/data.json" "$exam" "$right" "$pct" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
exam = sys.argv[2] == "1"
right, pct = int(sys.argv[3]), int(sys.argv[4])
meta = {"id", "created_at", "updated_at", "deleted"}
attempts = sorted((a for a in data["attempts"] if a["id"] != "a0"), key=lambda a: a["at"])
assert len(attempts) == (2 if exam else 1), attempts
keys = {"at", "bank_id", "banks", "correct", "day", "full", "items", "marking", "max", "mode", "ms", "pct", "points",
        "questions", "score", "title", "total"}
for a in attempts:
    assert set(a) - meta == keys, sorted(a)
practice = attempts[0]
assert practice["mode"] == "custom" and practice["title"] == "Physiology - custom", practice
assert practice["correct"] == right and practice["questions"] == 10 and round(practice["pct"]) == pct, practice
items = {i["q"]: i for i in practice["items"]}
assert len(items) == 10
first = practice["items"][0]
assert first.get("flag") is True and first["r"]["conf"] == 3, first
assert items["q4"]["r"]["self"] == 1 and items["q4"]["f"] == 1, items["q4"]
assert items["q6"]["r"]["self"] == 0 and items["q6"]["f"] == 0, items["q6"]
assert items["q7"]["r"]["texts"] == ["75"] and items["q7"]["f"] == 1, items["q7"]
assert items["q8"]["r"]["matches"] == [0, 1, 2] and items["q8"]["f"] == 1, items["q8"]
# Every question answered once in practice has its schedule.
assert len(data["qstate"]) == 10, len(data["qstate"])
# The mistakes as cards in the bank's mistakes deck, one of them made from the review.
deck = [d for d in data["decks"] if d["name"] == "Quiz mistakes::Physiology"]
assert len(deck) == 1, data["decks"]
cards = [c for c in data["cards"] if c.get("deck_id") == deck[0]["id"]]
assert len(cards) == 10 - right, cards
if exam:
    e = attempts[1]
    assert e["mode"] == "exam" and e["correct"] <= 1, e
    assert sum(1 for i in e["items"] if i.get("flag")) == 1, e["items"]
    assert sum(1 for i in e["items"] if i["r"].get("answered")) == 1, e["items"]
PY
}

run en en 1
keep en
check en 1
run ar ar 0
keep ar
check ar 0
echo "quiz run test passed"
