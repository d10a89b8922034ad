#!/usr/bin/env bash
# The Quizzes screen's file pages through clicks, keys and drops only, with a
# fake AI server on 127.0.0.1: a GIFT file's path typed into the import page
# ("GIFT (Moodle)", the summary, "Open the quiz"), Aiken pasted ("Aiken"), an
# unknown text ("Unknown format", Import disabled), a QTI package dropped on
# a bank page (imported into that quiz), a PDF dropped on the import page
# (make-questions on its text), a dropped backup left alone; questions made
# from typed notes (one unticked in the check dialog, "Add 2 questions"),
# from a deck without the AI, and the "four cards" notice; the export page
# writing all eight formats into "exports/" (the PDF checked by qpdf); and
# from a quiz's results with three mistakes, "New questions on what I
# missed" opening the check dialog on that quiz. data.json and the exports
# are checked after each run. Run in English (dark, 1.0) and Arabic (light,
# with the miss recorder on); with KEEP_SHOTS also in English light at 1.6
# and Arabic dark at 1.6.
PROGRAM=$1
HERE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH VIZIVUDADER_PDF_FONT
start_xvfb

FILES="$SCRATCH/files"
mkdir -p "$FILES"
# The AI's replies: follow-up questions for a follow-up prompt, else three
# questions (one of them extended matching).
python3 - "$SCRATCH/ai_rules.json" <<'PY'
import json, sys
made = {"questions": [
    {"type": "mcq", "stem": "Which vessel carries blood from the heart to the body?",
     "options": ["Aorta", "Vena cava", "Pulmonary vein", "Portal vein"], "answer": 0,
     "explanation": "The aorta leaves the left ventricle."},
    {"type": "emq", "theme": "Heart valves", "stem": "Choose the valve for each description.",
     "options": ["Mitral valve", "Tricuspid valve", "Aortic valve", "Pulmonary valve"],
     "stems": [{"text": "Between the left atrium and left ventricle", "answer": 0},
               {"text": "Between the right atrium and right ventricle", "answer": 1}],
     "explanation": "Valves keep blood moving one way."},
    {"type": "tf", "stem": "Veins always carry blood low in oxygen.", "answer": 1,
     "explanation": "The pulmonary veins carry blood rich in oxygen."}]}
follow = {"questions": [
    {"type": "mcq", "stem": "How many chambers does the human heart have?",
     "options": ["Two", "Three", "Four", "Five"], "answer": 2, "explanation": "Two atria and two ventricles."},
    {"type": "mcq", "stem": "Which vessels carry blood away from the heart?",
     "options": ["Veins", "Arteries", "Capillaries", "Lymph vessels"], "answer": 1,
     "explanation": "Arteries carry blood away."}]}
json.dump([["got these questions wrong", json.dumps(follow)], ["", json.dumps(made)]], open(sys.argv[1], "w"))
PY
start_fake_ai "@$SCRATCH/ai_rules.json" "$SCRATCH/asked" 0.5

python3 - "$FILES" "$HERE" <<'PY'
import json, shutil, sys, zipfile
d, here = sys.argv[1], sys.argv[2]
open(d + "/Pharmacology.gift", "w").write(
    "::Q1:: Which drug is a beta blocker? {=Atenolol ~Amlodipine ~Furosemide}\n\n"
    "::Q2:: Warfarin is an anticoagulant. {T}\n\n"
    "::Q3:: Digoxin comes from which plant? {=Foxglove ~Willow ~Poppy}\n")
with zipfile.ZipFile(d + "/Cardio package.zip", "w") as z:
    for n in ["imsmanifest.xml", "cardio_quiz.xml", "assessment_meta.xml"]:
        z.write(here + "/tests/exchange/questions/fixtures/qti/" + n, n)
shutil.copy(here + "/tests/docs/fixtures/circulation.pdf", d + "/Circulation.pdf")
open(d + "/lecture.dat", "w").write("Notes from the lecture on the heart, in no question format.\n")
rec = {"created_at": 1, "updated_at": 5, "deleted": False}
json.dump({"format": 1, "collections": {"banks": [dict(rec, id="x1", name="From a backup")]}},
          open(d + "/backup.json", "w"))
PY

# Texts that stay as they are in Arabic besides the student's own (read from
# data.json, the files and the AI's replies): the program's name, the UI
# library's hidden window, file paths, the format names and the True/False
# keys of the run page.
ALLOWED='^(Vardel Dedur|Debug|/.*|  /.*|.*\.(gift|zip|pdf)|GIFT \(Moodle\)|Aiken|CSV|Markdown|QTI.*|Vardel Dedur JSON|Medicine|Cardiology|Physiology|Pharmacology|Circulation|Biology|Tiny|Medicine::Cardiology|[A-Z]\) .*|[0-9]\) .*|Pasted questions|exports/.*|questions\.csv|T|F|The heart has four chambers\.|Arteries carry blood away from the heart\.|Red cells carry oxygen\.)$'

make_data() {
  local data=$1 lang=$2 more=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token"'"${more:+, $more}"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bm", name="Medicine"), rec(id="bmc", name="Medicine::Cardiology"), rec(id="bp", name="Physiology")]
def q(i, bank, **kw):
    r = rec(id="q%02d" % i, bank_id=bank, **kw)
    r["created_at"] = 100 + i
    return r
questions = [
    q(1, "bmc", type="mcq", stem="Which chamber pumps blood into the aorta?",
      options=["Right atrium", "Right ventricle", "Left atrium", "Left ventricle"], answer=3,
      explanation="The left ventricle pumps into the aorta."),
    q(2, "bmc", type="short", stem="Name the pacemaker of the heart.", model="The sinoatrial node"),
    q(3, "bmc", type="order", stem="Put the blood's path in order.",
      items=["Right atrium", "Right ventricle", "Lungs", "Left atrium"]),
    q(4, "bm", type="tf", stem="Aspirin thins the blood.", options=["True", "False"], answer=0),
    q(5, "bp", type="tf", stem="The heart has four chambers.", options=["True", "False"], answer=0),
    q(6, "bp", type="tf", stem="Arteries carry blood away from the heart.", options=["True", "False"], answer=0),
    q(7, "bp", type="tf", stem="Red cells carry oxygen.", options=["True", "False"], answer=0),
]
decks = [rec(id="dbio", name="Biology"), rec(id="dtiny", name="Tiny")]
notes, cards = [], []
pairs = [("Mitochondria", "Makes energy", "dbio"), ("Ribosome", "Makes proteins", "dbio"),
         ("Nucleus", "Holds the DNA", "dbio"), ("Membrane", "Wraps the cell", "dbio"),
         ("Golgi body", "Packs proteins", "dbio"), ("Lysosome", "Breaks down waste", "dbio"),
         ("Heart", "Pumps blood", "dtiny"), ("Lung", "Takes in air", "dtiny")]
for i, (f, b, d) in enumerate(pairs):
    nid = "n%d" % i
    notes.append(rec(id=nid, type="nt-basic", tags=[], **{"f:Front": f, "f:Back": b}))
    cards.append(rec(id="c%s-0" % nid, note_id=nid, deck_id=d, ord=0, state=0, due=today, front=f, back=b))
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "decks": decks,
                                        "cardnotes": notes, "cards": cards}}, open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2 more=$3 scale=$4
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$more"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  at() { if [ $mirror = 1 ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  shot() { echo "frames 3"; echo "shot $SCRATCH/$name-$1.ppm"; }
  # The bank list's header buttons (Questions with AI, Import, More) in
  # window pixels; at text size 1.6 they wrap under the title, after the
  # wider Arabic labels.
  local tools=(1111 1151 1231 47)
  [ "$lang" = ar ] && tools=(169 129 49 47)
  [ "$scale" = 1.6 ] && tools=(768 818 918 163)
  [ "$scale" = 1.6 ] && [ "$lang" = ar ] && tools=(537 487 389 163)
  tool() { echo "click ${tools[$1]} ${tools[3]}"; echo "frames 3"; }
  # menu ITEM: the header's More menu, then the item.
  menu() { tool 2; echo "clicktext   $1"; echo "frames 3"; }
  down() { echo "move $(at "${1:-700}" 500)"; echo "wheel -20"; echo "frames 3"; }
  # make: the make-questions page's button, at the foot of its right column.
  make() { down 1000; echo "clicktext   Make questions"; }
  # The checkbox left of a question's kind label in the check dialog, and a
  # field under its label.
  local box_dx field_dy
  box_dx=$(awk -v s="$scale" 'BEGIN { printf "%d", -80 * s }')
  field_dy=$(awk -v s="$scale" 'BEGIN { printf "%d", 33 * s }')
  field() { echo "clicknear 0 $field_dy =$1"; echo "frames 3"; }
  # The start page's button, under "More options".
  local start_dy
  start_dy=$(awk -v s="$scale" 'BEGIN { printf "%d", 64 * s }')
  local -A extension=(["Printable PDF"]=pdf ["Printable page (HTML)"]=html ["Vardel Dedur JSON"]=json
                      ["Moodle GIFT"]=gift ["Aiken"]=txt ["QTI (.zip)"]=zip ["Markdown"]=md)
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "# a GIFT file's typed path: its label, Import, the summary, Open the quiz"
    tool 1
    echo "quizzes"
    shot import-empty
    echo "clicktext =Full path to the file (or drop it on the window)"
    echo "frames 2"
    echo "type \"$FILES/Pharmacology.gift\""
    echo "key Enter"
    echo "wait_text 10 =GIFT (Moodle)"
    echo "quizzes"
    shot import-input
    echo "clicktext   Import"
    echo "wait_text 10 =Open the quiz"
    echo "quizzes"
    shot import-result
    echo "clicktext =Open the quiz"
    echo "frames 3"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    echo "# Aiken pasted, then a text of no known format"
    tool 1
    echo "clicktext =Paste text"
    echo "frames 3"
    echo "clicknear 0 80 =Paste text"
    echo "frames 2"
    echo "type Which organ makes insulin?"
    echo "key Enter"
    echo "type A. Pancreas"
    echo "key Enter"
    echo "type B. Liver"
    echo "key Enter"
    echo "type ANSWER: A"
    echo "wait_text 10 =Aiken"
    echo "quizzes"
    shot import-aiken
    echo "clicktext   Import"
    echo "wait_text 10 =Import another file"
    echo "quizzes"
    echo "clicktext =Import another file"
    echo "frames 3"
    echo "clicktext =From a file"
    echo "frames 3"
    echo "clicktext =Full path to the file (or drop it on the window)"
    echo "frames 2"
    echo "type $FILES/lecture.dat"
    echo "key Enter"
    echo "wait_text 10 =Unknown format"
    echo "quizzes"
    shot import-unknown
    echo "clicktext   Import"
    echo "frames 5"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    echo "# a QTI package dropped on Cardiology's page goes into Cardiology"
    echo "clicktext =Cardiology"
    echo "frames 3"
    echo "drop $FILES/Cardio package.zip"
    echo "wait_text 10 =QTI (Canvas / Moodle / Blackboard)"
    echo "quizzes"
    echo "clicktext   Import"
    echo "wait_text 10 =Open the quiz"
    echo "quizzes"
    echo "clicktext =Import another file"
    echo "frames 3"
    echo "# a PDF dropped on the import page: make-questions on its text; a backup isn't taken"
    echo "drop $FILES/Circulation.pdf"
    echo "wait_text 10 =Questions with AI"
    echo "frames 3"
    echo "quizzes"
    echo "drop $FILES/backup.json"
    echo "frames 5"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    echo "# questions from typed notes: the first unticked, two added to a new quiz"
    echo "clicknear 0 80 =Text / a file"
    echo "frames 2"
    echo "key CtrlA"
    echo "type The heart pumps blood through arteries and veins to every part of the body."
    echo "frames 2"
    shot make
    make
    echo "wait_text 10 =Check the new questions"
    echo "frames 5"
    echo "quizzes"
    shot check
    echo "clicknear $box_dx 0 =Single best answer"
    echo "frames 3"
    echo "quizzes"
    down 640
    shot check-emq
    echo "clicktext =Add 2 questions"
    echo "frames 5"
    echo "quizzes"
    echo "toasts"
    echo "# a deck's questions without the AI, then a deck too small"
    echo "key Escape"
    echo "frames 3"
    tool 0
    echo "clicktext =Flashcards"
    echo "frames 3"
    echo "clicktext =Choose a deck"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    make
    echo "wait_text 10 =Check the new questions"
    echo "frames 3"
    echo "quizzes"
    echo "clicktext =Cancel"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext =Tiny"
    echo "frames 3"
    make
    echo "frames 10"
    echo "toasts"
    echo "key Escape"
    echo "frames 3"
    echo "# the export page: Cardiology in every format, then every quiz as CSV"
    echo "clicktext =Cardiology"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    menu "Export or print"
    echo "quizzes"
    for format in "Printable PDF" "Printable page (HTML)" "Vardel Dedur JSON" "Moodle GIFT" "Aiken" "QTI (.zip)" \
                  "Markdown"; do
      field Format
      echo "clicktext =$format"
      echo "frames 3"
      if [ "$format" = "Printable PDF" ]; then
        field Questions
        echo "clicktext Cardiology"
        echo "frames 3"
        shot export-print
      fi
      case $format in Printable*) echo "clicktext   Make it" ;; *) echo "clicktext   Export" ;; esac
      echo "wait_text 20 exports/Cardiology.${extension[$format]}"
      echo "frames 3"
      echo "toasts"
    done
    field Format
    echo "clicktext =CSV"
    echo "frames 3"
    field Questions
    echo "clicktext =Every quiz"
    echo "frames 3"
    shot export-csv
    echo "clicktext   Export"
    echo "wait_text 20 questions.csv"
    echo "frames 3"
    echo "toasts"
    echo "key Escape"
    echo "frames 3"
    echo "# three mistakes in Physiology, then new questions on them"
    echo "clicktext =Physiology"
    echo "frames 3"
    echo "clicktext Take a quiz"
    echo "frames 3"
    echo "clicknear 0 $start_dy More options"
    echo "frames 5"
    for i in 1 2 3; do
      echo "key F"
      echo "key Enter"
      echo "frames 3"
      if [ "$i" = 3 ]; then echo "clicktext =Finish"; else echo "clicktext =Next"; fi
      echo "frames 3"
    done
    echo "quizzes"
    down
    echo "clicktext New questions on what I missed"
    echo "frames 3"
    shot followup-waiting
    echo "wait_text 10 =Check the new questions"
    echo "frames 5"
    echo "quizzes"
    shot followup-check
    echo "clicktext =Add 2 questions"
    echo "frames 5"
    echo "quizzes"
    echo "toasts"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

check() {
  local name=$1 log="$SCRATCH/$1.log" data="$SCRATCH/$1"
  clicks_found "$log" "$name"
  grep -q 'WAIT_TEXT_MISSING' "$log" && { grep 'WAIT_TEXT_MISSING\|^QUIZ\|^TOAST' "$log"; fail "$name: a text never showed"; }
  grep -q '^QUIZ_IMPORT into= path='"$FILES"'/Pharmacology.gift name=Pharmacology bytes=[0-9]* done=1 error= result=3 questions added, 1 quiz made\.$' "$log" ||
    fail "$name: the GIFT file wasn't imported"
  grep -q '^QUIZZES page=1 bank=Pharmacology ' "$log" || fail "$name: Open the quiz didn't open it"
  grep -q '^QUIZ_IMPORT into= path= name=Pasted questions bytes=[0-9]* done=1 error= result=1 question added, 1 quiz made\.$' "$log" ||
    fail "$name: the pasted Aiken text wasn't imported"
  grep -q '^QUIZ_IMPORT into= path='"$FILES"'/lecture.dat name=lecture bytes=[0-9]* done=0 error= result=$' "$log" ||
    fail "$name: a file of no known format was imported"
  grep -q '^QUIZ_IMPORT into=bmc path='"$FILES"'/Cardio package.zip name=Cardio package bytes=[0-9]* done=1 error= result=[0-9]* questions added' "$log" ||
    fail "$name: the dropped QTI package didn't go into Cardiology"
  grep -q '^QUIZ_MAKE source=0 into= title=Circulation text_bytes=[1-9][0-9]* ' "$log" ||
    fail "$name: the dropped PDF's text isn't the make-questions source"
  grep -q '^QUIZ_CHECK questions=3 ticked=2 into=$' "$log" || fail "$name: no question unticked"
  grep -q '^TOAST info [0-9.]*: Added 2 questions$' "$log" || fail "$name: the two questions weren't added"
  grep -q '^QUIZ_CHECK questions=[1-9][0-9]* ticked=[1-9][0-9]* into=$' "$log" || fail "$name: no deck questions"
  grep -q "^TOAST error [0-9.]*: That deck needs at least four cards with short answers\.$" "$log" ||
    fail "$name: no notice for the small deck"
  grep -q '^QUIZ_CHECK questions=2 ticked=2 into=bp$' "$log" || fail "$name: the follow-up isn't aimed at Physiology"
  for f in Cardiology.pdf Cardiology.html Cardiology.json Cardiology.txt Cardiology.zip Cardiology.md \
           "Vardel Dedur questions.csv"; do
    grep -q "^TOAST info [0-9.]*: Saved $data/exports/$f" "$log" || { grep '^TOAST' "$log"; fail "$name: no notice for $f"; }
  done
  grep -q "^TOAST info [0-9.]*: Saved $data/exports/Cardiology\.gift (1 questions of kinds this format can't hold were left out)$" "$log" ||
    { grep '^TOAST' "$log"; fail "$name: the GIFT notice has no left-out count"; }
  for f in Cardiology.pdf Cardiology.html Cardiology.json Cardiology.gift Cardiology.txt Cardiology.zip \
           Cardiology.md "Vardel Dedur questions.csv"; do
    [ -s "$data/exports/$f" ] || fail "$name: no exports/$f"
  done
  if command -v qpdf > /dev/null; then
    qpdf --check "$data/exports/Cardiology.pdf" > "$SCRATCH/$name-qpdf.txt" 2>&1 || { cat "$SCRATCH/$name-qpdf.txt"; fail "$name: qpdf"; }
  elif [ "${CI:-}" = true ]; then
    fail "qpdf is missing"
  fi
  [ "$(grep -c '^UNTRANSLATED' "$log")" -gt 0 ] || [ "$2" = en ] || fail "$name: the miss recorder didn't run"
  [ "$2" = ar ] && no_misses "$log" "$name"
  python3 - "$data/data.json" "$data/exports" <<'PY' || fail "$name: data.json or the exports"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
exports = sys.argv[2]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
banks = {b["id"]: b["name"] for b in live("banks")}
by_bank = {}
for q in live("questions"):
    by_bank.setdefault(banks.get(q["bank_id"]), []).append(q)
assert "From a backup" not in banks.values(), banks
assert sorted(q["stem"] for q in by_bank["Pharmacology"]) == [
    "Digoxin comes from which plant?", "Warfarin is an anticoagulant.", "Which drug is a beta blocker?"], by_bank
assert [q["stem"] for q in by_bank["Pasted questions"]] == ["Which organ makes insulin?"], by_bank
assert len(by_bank["Medicine::Cardiology"]) > 3, by_bank["Medicine::Cardiology"]
made = sorted((q["type"], q["stem"]) for q in by_bank["Circulation"])
assert made == [("emq", "Choose the valve for each description."),
                ("tf", "Veins always carry blood low in oxygen.")], made
stems = sorted(q["stem"] for q in by_bank["Physiology"])
assert "How many chambers does the human heart have?" in stems and len(stems) == 5, stems
md = open(exports + "/Cardiology.md").read()
assert "Which chamber pumps blood into the aorta?" in md, md
csv = open(exports + "/Vardel Dedur questions.csv").read()
assert "Aspirin thins the blood." in csv and "Which drug is a beta blocker?" in csv, csv
html = open(exports + "/Cardiology.html").read()
assert html.startswith("<!doctype html>\n") and "Answer key" in html, html[:200]
assert open(exports + "/Cardiology.pdf", "rb").read().startswith(b"%PDF-1.4\n")
PY
}

run en en '' 1
keep en
check en en
run ar ar '"light_theme": true, "follow_system_theme": false' 1
keep ar
check ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  # Only for looking at: the other themes and the larger text.
  run en_light en '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6' 1.6
  keep en_light
  check en_light en
  run ar_dark ar '"font_scale": 1.6' 1.6
  keep ar_dark
  check ar_dark ar
fi
echo "quiz files test passed"
