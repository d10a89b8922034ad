#!/usr/bin/env bash
# The question editor through clicks and typing only: from a bank page's "Add
# a question", one question of each of the ten kinds is written and added in
# a row (the Add button and Ctrl+Enter), with empty option, stem, item and
# pair rows left to be dropped, a "fill" stem without a blank, a tolerance in
# percent and key points split at ";"; then two questions in a new case (the
# second attached to the case the first one made). Then an existing question
# is opened from the question browser, changed and saved, and another deleted
# through its confirmation. data.json is checked after the
# run. Run in English (dark) and in Arabic (light, mirrored clicks, with the
# miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own data (the deleted
# question's stem is gone from data.json), the program's name and the UI
# library's hidden window.
ALLOWED='^(Physiology|Vardel Dedur|Debug|A|B|C|D|\?|Delete me: the lungs pump blood\.)$'
# The up arrow of an order item's row (U+E04E).
UP=$'\xee\x81\x8e'
# Physiology with two questions to edit and delete (q2 has a schedule and a
# case).
make_data() {
  local data=$1 lang=$2 theme=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$theme"
  python3 - "$data/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bp", name="Physiology")]
questions = [
    rec(id="q1", bank_id="bp", type="mcq", stem="Edit me: which gas do we breathe out?",
        options=["Oxygen", "Carbon dioxide"], answer=1, bloom="remember"),
    rec(id="q2", bank_id="bp", type="tf", stem="Delete me: the lungs pump blood.", options=["True", "False"],
        answer=1, case_id="k1"),
]
cases = [rec(id="k1", bank_id="bp", title="Lungs", text="A case about the lungs.")]
qstate = [rec(id="q2", due=1, seen=1, last_ok=True)]
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "cases": cases, "qstate": qstate}},
          open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2 theme=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$theme"
  # The pair sides' hints are drawn in the language of the run.
  local left=Left right=Right theme=Theme
  if [ "$lang" = ar ]; then left='الطرف الأول'; right='الطرف المقابل'; theme='الموضوع'; fi
  # pick N: the open combo's N-th entry (0 the first) by the arrow keys, as
  # a keyboard user goes through a list.
  pick() {
    local i
    for ((i = 0; i < $1; i++)); do echo "key Down"; done
    [ "$1" != 0 ] || printf 'key Down\nkey Up\n'  # the keys start at the first entry
    echo "key Enter"
    echo "frames 3"
  }
  # kind N: the Kind combo set to the N-th kind of its list (0 "mcq").
  kind() {
    echo "clicknear 0 30 =Kind"
    echo "frames 3"
    pick "$1"
  }
  # field DX DY LABEL TEXT: a click beside a label, then the text typed.
  field() {
    echo "clicknear $1 $2 $3"
    echo "type $4"
  }
  added() {
    echo "frames 3"
    echo "quizzes"
    echo "toasts"
  }
  {
    echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext =Physiology"
    echo "frames 3"
    echo "clicktext Add a question"
    echo "frames 3"
    echo "quizzes"
    echo "# mcq: option C left empty, D marked right (saved as the third), tags kept for the next ones"
    field 0 40 =Question "Which chamber pumps blood to the body?"
    field 60 0 =A "Left ventricle"
    field 60 0 =B "Right atrium"
    field 60 0 =D "Left atrium"
    echo "clicknear -30 0 =D"
    field 0 32 "=Tags (topics)" "heart exam"
    echo "frames 2"
    echo "shot $SCRATCH/$name-mcq.ppm"
    echo "clicktext =Add"
    added
    echo "# multi: A and C ticked, each option explained (B's left empty)"
    kind 1  # Select all that apply
    field 0 40 =Question "Which of these carry oxygen?"
    field 60 0 =A Haemoglobin
    field 60 0 =B Albumin
    field 60 0 =C Myoglobin
    field 60 0 =D Insulin
    echo "clicknear -30 0 =A"
    echo "clicknear -30 0 =C"
    echo "clicktext =Explain each option"
    echo "frames 3"
    field 60 38 =A "It carries oxygen in red cells."
    field 60 38 =C "It holds oxygen in muscle."
    echo "frames 2"
    echo "shot $SCRATCH/$name-multi.ppm"
    echo "key CtrlEnter"
    added
    echo "# tf: False"
    kind 2  # True / false
    field 0 40 =Question "The heart has three chambers."
    echo "clicktext =False"
    echo "key CtrlEnter"
    added
    echo "# tfr: False with its reason"
    kind 3  # True / false with a reason
    field 0 40 =Question "Veins always carry deoxygenated blood."
    echo "clicktext =False"
    field 0 40 "=The reason (model answer)" "Pulmonary veins carry oxygenated blood."
    echo "frames 2"
    echo "shot $SCRATCH/$name-tfr.ppm"
    echo "clicktext =Add"
    added
    echo "# fill: a stem without a blank (one is appended), then the valve with two answers"
    kind 4  # Fill in the blank
    field 0 40 "=Question (write ___ for each blank)" "The capital of France is"
    echo "frames 2"
    echo "shot $SCRATCH/$name-fill.ppm"
    field 0 0 "Blank 1" "Paris | paris "
    echo "clicktext =Add"
    added
    field 0 40 "=Question (write ___ for each blank)" "The ___ valve has two cusps."
    field 0 0 "Blank 1" "mitral | bicuspid "
    echo "key CtrlEnter"
    added
    echo "# short: a model answer and key points"
    kind 5  # Short answer
    field 0 40 =Question "Why do alveoli have thin walls?"
    field 0 40 "=Model answer" "So that gases diffuse quickly."
    echo "# the key points' field, just above the explanation's label (its own label may wrap)"
    field 0 -43 "=Explanation (shown after answering)" "a; b|c ;; d"
    echo "shot $SCRATCH/$name-short.ppm"
    echo "clicktext =Add"
    added
    echo "# numeric: 4.5 within 5%"
    kind 6  # Number
    field 0 40 =Question "Upper limit of normal serum potassium?"
    field 0 30 "=The answer" "4.5"
    field 0 30 "=Allowed error" "5%"
    field 0 30 "=Unit" "mmol/L"
    echo "frames 2"
    echo "shot $SCRATCH/$name-numeric.ppm"
    echo "clicktext =Add"
    added
    echo "# match: the first pair's right side left empty (dropped)"
    kind 7  # Matching
    field 0 40 =Question "Match each vessel to what it carries."
    field 0 0 "=$right" "Blood for the heart"
    field 0 0 "=$right" "Deoxygenated blood"
    field 0 0 "=$left" "Coronary artery"
    field 0 0 "=$left" "Pulmonary artery"
    field 0 0 "=$left" "Aorta"
    echo "frames 2"
    echo "shot $SCRATCH/$name-match.ppm"
    echo "clicktext =Add"
    added
    echo "# order: the last item moved up one, an added item left empty"
    kind 8  # Put in order
    field 0 40 =Question "Put the path of air in order."
    field 80 0 =1. Trachea
    field 80 0 =2. Bronchi
    field 80 0 =3. Alveoli
    field 80 0 =4. Bronchioles
    echo "clicktext $UP"
    echo "frames 2"
    echo "clicktext Add an item"
    echo "frames 2"
    echo "shot $SCRATCH/$name-order.ppm"
    echo "clicktext =Add"
    added
    echo "# emq: option C left empty, stem 1 on D (saved as C)"
    kind 9  # Extended matching (EMQ)
    field 0 30 "=$theme" "Lung volumes"
    field 0 40 =Instruction "Choose the volume for each description."
    field 60 -40 =B "Tidal volume"
    field 60 0 =B "Vital capacity"
    field 60 0 =D "Residual volume"
    echo "# the stems below the fold: the page scrolled to its end"
    echo "move 550 500"
    echo "wheel -10"
    echo "frames 3"
    field 0 0 "=e.g. A 60-year-old smoker with crushing chest pain" "Air moved in a quiet breath"
    field 0 0 "=e.g. A 60-year-old smoker with crushing chest pain" "Air left after a full breath out"
    echo "clicknear 0 -40 =A"
    echo "frames 3"
    pick 3  # D, Residual volume
    echo "shot $SCRATCH/$name-emq.ppm"
    echo "clicktext =Add"
    added
    echo "# a new case: two questions in it"
    kind 0  # Single best answer
    echo "clicktext =No case"
    echo "frames 3"
    pick 1  # A new case (vignette)
    field 0 40 "=The case" "A 60-year-old man has crushing chest pain."
    field 0 40 =Question "What is the likely diagnosis?"
    field 60 0 =A "Myocardial infarction"
    field 60 0 =B "Reflux"
    echo "frames 2"
    echo "shot $SCRATCH/$name-case.ppm"
    echo "clicktext =Add"
    added
    field 0 40 =Question "Which test comes first?"
    field 60 0 =A "ECG"
    field 60 0 =B "Chest X-ray"
    echo "frames 2"
    echo "shot $SCRATCH/$name-case2.ppm"
    echo "key CtrlEnter"
    added
    echo "# Done: back to the bank page"
    echo "clicktext =Done"
    echo "frames 3"
    echo "quizzes"
    echo "# an existing question from the browser: changed and saved"
    echo "clicktext =Browse"
    echo "frames 5"
    echo "browser_wait 5"
    echo "quizzes"
    echo "clicktext =Edit me: which gas do we breathe out?"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-edit.ppm"
    echo "clicknear 60 0 =A"
    echo "key End"
    echo "type  (CO2 is the other)"
    echo "clicknear -30 0 =A"
    echo "clicktext =Save"
    echo "frames 3"
    echo "quizzes"
    echo "toasts"
    echo "# another deleted through its confirmation"
    echo "clicktext =Delete me: the lungs pump blood."
    echo "frames 3"
    echo "clicktext =Delete question"
    echo "frames 3"
    echo "shot $SCRATCH/$name-delete.ppm"
    echo "clicktext =Delete"
    echo "frames 3"
    echo "quizzes"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 450
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  mapfile -t states < <(grep '^QUIZZES ' "$log" | sed 's/ filter=.*//')
  local want=("QUIZZES page=5 bank=Physiology")
  local i
  for i in $(seq 13); do want+=("QUIZZES page=5 bank=Physiology"); done
  want+=("QUIZZES page=1 bank=Physiology")
  want+=("QUIZZES page=6 bank=Physiology" "QUIZZES page=5 bank=Physiology" "QUIZZES page=6 bank=Physiology"
         "QUIZZES page=6 bank=Physiology")
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^QUIZ\|^TOAST' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  local added
  added=$(grep -c '^TOAST info [0-9.]*: \(Question added\|أُضيف السؤال\)$' "$log" || true)
  [ "$added" -ge 13 ] || fail "$name: $added notices of an added question, wanted one a save"
  local misses
  # A line made only of the student's own texts (the case, options in the
  # stems' answer lists), option letters and punctuation needs no entry.
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- |
    python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$name/data.json" | grep -Ev "$ALLOWED" || true)
  [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = [q for q in data["questions"] if not q.get("deleted")]
new = {q["stem"]: q for q in live if q["id"] not in ("q1", "q2")}
assert len(new) == 13, sorted(new)
for q in new.values():
    assert q["bank_id"] == "bp" and q["tags"] == ["heart", "exam"], q
def get(stem, kind):
    q = new[stem]
    assert q["type"] == kind, q
    return q
q = get("Which chamber pumps blood to the body?", "mcq")
assert q["options"] == ["Left ventricle", "Right atrium", "Left atrium"] and q["answer"] == 2, q
assert "option_expl" not in q, q
q = get("Which of these carry oxygen?", "multi")
assert q["options"] == ["Haemoglobin", "Albumin", "Myoglobin", "Insulin"] and q["answers"] == [0, 2], q
assert q["option_expl"] == ["It carries oxygen in red cells.", "", "It holds oxygen in muscle.", ""], q
q = get("The heart has three chambers.", "tf")
assert q["options"] == ["True", "False"] and q["answer"] == 1, q
q = get("Veins always carry deoxygenated blood.", "tfr")
assert q["answer"] == 1 and q["model"] == "Pulmonary veins carry oxygenated blood.", q
q = get("The capital of France is ___", "fill")
assert q["blanks"] == [["Paris", "paris"]], q
q = get("The ___ valve has two cusps.", "fill")
assert q["blanks"] == [["mitral", "bicuspid"]], q
q = get("Why do alveoli have thin walls?", "short")
assert q["model"] == "So that gases diffuse quickly." and q["keywords"] == ["a", "b|c", "d"], q
q = get("Upper limit of normal serum potassium?", "numeric")
assert q["value"] == 4.5 and q["tolerance_pct"] == 5 and q["tolerance"] == 0 and q["unit"] == "mmol/L", q
q = get("Match each vessel to what it carries.", "match")
assert q["pairs"] == [["Pulmonary artery", "Deoxygenated blood"], ["Coronary artery", "Blood for the heart"]], q
q = get("Put the path of air in order.", "order")
assert q["items"] == ["Trachea", "Bronchi", "Bronchioles", "Alveoli"], q
q = get("Choose the volume for each description.", "emq")
assert q["theme"] == "Lung volumes" and q["options"] == ["Tidal volume", "Vital capacity", "Residual volume"], q
assert q["stems"] == [{"text": "Air left after a full breath out", "answer": 2},
                      {"text": "Air moved in a quiet breath", "answer": 0}], q
assert "option_expl" not in q, q
# One new case, both questions in it.
cases = [c for c in data["cases"] if c["id"] != "k1"]
assert len(cases) == 1, cases
case = cases[0]
text = "A 60-year-old man has crushing chest pain."
assert case["bank_id"] == "bp" and case["text"] == text and case["title"] == text[:40] + "...", case
for stem in ("What is the likely diagnosis?", "Which test comes first?"):
    q = get(stem, "mcq")
    assert q["case_id"] == case["id"] and len(q["options"]) == 2, q
assert all("case_id" not in q for s, q in new.items() if s not in ("What is the likely diagnosis?", "Which test comes first?"))
q1 = next(q for q in data["questions"] if q["id"] == "q1")
q2 = next(q for q in data["questions"] if q["id"] == "q2")
k1 = next(c for c in data["cases"] if c["id"] == "k1")
assert not k1.get("deleted"), k1
assert q1["stem"] == "Edit me: which gas do we breathe out?", q1
assert q1["options"] == ["Oxygen (CO2 is the other)", "Carbon dioxide"] and q1["answer"] == 0, q1
assert q1["bloom"] == "remember" and q1["created_at"] == 1, q1
assert q2.get("deleted") and "stem" not in q2, q2
assert next(s for s in data["qstate"] if s["id"] == "q2").get("deleted"), data["qstate"]
PY
}

run en en ""
keep en
check en
run ar ar '"light_theme": true, "follow_system_theme": false'
keep ar
check ar
echo "question editor test passed"
