#!/usr/bin/env bash
# AI-made material through the screens only, against a fake AI server on
# 127.0.0.1: the card import page's AI kind on pasted text ("Make cards",
# the "Review AI suggestions" dialog with two cards unticked, the rest added
# to the deck); a textbook PDF opened in the reader, "With these pages" on
# all of it, "Whole book, chapter by chapter...", its chapters started, the
# library home's progress panel, each chapter's cards checked and added; and
# "Save pages to Materials..." storing one note. data.json and what the
# server was asked are checked. Run in English (dark, text size 1.0) and
# Arabic (light, with the miss recorder on); with KEEP_SHOTS also in English
# light at 1.6 and Arabic dark at 1.6, each run taking its shots wide and at
# 400 x 800.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

HERE=$(cd "$(dirname "$0")/../.." && pwd)
BOOK="$SCRATCH/textbook.pdf"
cp "$HERE/tests/pdf/fixtures/textbook.pdf" "$BOOK"
MORE=$'\xee\x82\xbb'
BACK_LTR=$'\xee\x81\x8c'
BACK_RTL=$'\xee\x81\x8d'

python3 - "$SCRATCH/rules.json" <<'PY'
import json, sys
card = lambda f, c: {"type": "basic", "front": f, "back": f"Part of chapter {c}.", "tags": ["biology"]}
words = {1: ["Membrane", "Nucleus", "Ribosome", "Cytoplasm"], 2: ["Epithelium", "Muscle", "Nerve", "Cartilage"],
         3: ["Heart", "Lung", "Stomach", "Bladder"]}
titles = {1: "The Cell", 2: "Tissues", 3: "Organs"}
rules = []
for c, w in words.items():
    label = f'"Chapter {c}: {titles[c]}" of the book "textbook", part '
    rules.append([label + "1 of", json.dumps([card(x, c) for x in w[:2]])])
    rules.append([label + "2 of", json.dumps([card(x, c) for x in w[2:]])])
pasted = [{"front": "Mitochondria", "back": "Power house"},
          {"front": "Glucose", "back": "A sugar"},
          {"front": "Insulin", "back": "Lowers blood sugar"},
          {"front": "Liver", "back": "Stores glycogen"},
          {"front": "Kidney", "back": "Filters blood"}]
json.dump(rules + [["STUDY MATERIAL", json.dumps(pasted)]], open(sys.argv[1], "w"))
PY
start_fake_ai "@$SCRATCH/rules.json" "$SCRATCH/asked" 0.3

# The student's own texts, the fake answers and the book's text.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Biology|BI|textbook.*|Chapter [0-9].*|Fact [0-9].*|.*membrane.*|.*nucleus.*|'\
'Membrane|Nucleus|Ribosome|Cytoplasm|Epithelium|Muscle|Nerve|Cartilage|Heart|Lung|Stomach|Bladder|Part of chapter [0-9]\.|Mitochondria|Power house|Glucose|A sugar|Insulin|'\
'Lowers blood sugar|Liver|Stores glycogen|Kidney|Filters blood|.*[0-9]+ / [0-9]+.*|[0-9]+)$'
PASTED="Cells use glucose for energy. Insulin lowers blood sugar and the liver stores glycogen."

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
notes = [rec(id="n1", type="nt-basic", tags=[], **{"f:Front": "Mitochondria", "f:Back": "Power house"})]
cards = [rec(id="cn1-0", note_id="n1", deck_id="bio", ord=0, state=0, due=today)]
json.dump({"format": 1, "collections": {
    "decks": [rec(id="bio", name="Biology", description="")], "cardnotes": notes, "cards": cards}},
    open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2 more=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$more"
  : > "$SCRATCH/asked"  # what this run asks
  # From a card's front text to its tick box (the script mirrors it in Arabic).
  case "$more" in *1.6*) KEEP_X=-70 ;; *) KEEP_X=-60 ;; esac
  BACK=$BACK_LTR
  LATER=Later
  # Over the book dialog, which stands at the start side once the narrow
  # shot has made it small.
  DIALOG_X=200
  [ "$lang" = ar ] && DIALOG_X=1080
  if [ "$lang" = ar ]; then BACK=$BACK_RTL LATER="لاحقًا"; fi
  # review: a batch's Review (the last row's) and its check dialog on show.
  review() {
    echo "clicktext =Review"
    echo "frames 5"
    echo "wait_text 10 =Check the chapter's cards"
  }
  shot() {
    echo "frames 3"
    echo "shot $SCRATCH/$name-$1-wide.ppm"
    echo "size 400 800"
    echo "frames 5"
    echo "shot $SCRATCH/$name-$1-narrow.ppm"
    echo "size 1280 820"
    echo "frames 5"
  }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 5"
    echo "# the import page's AI kind on pasted text"
    echo "open flashcards"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext   More"
    echo "frames 3"
    echo "clicktext Import into this deck"
    echo "frames 5"
    echo "clicktext =AI"
    echo "frames 3"
    echo "clicktext =Paste text"
    echo "frames 3"
    echo "clicknear 0 70 =Paste text"
    echo "frames 2"
    echo "type $PASTED"
    echo "frames 3"
    shot ai-kind
    echo "move 640 500"
    echo "wheel -20"
    echo "frames 3"
    echo "clicktext   Make cards"
    echo "frames 3"
    echo "toasts"
    echo "ai_wait"
    echo "wait_text 10 =Review AI suggestions"
    echo "clicknear $KEEP_X 0 =Glucose"
    echo "frames 2"
    echo "clicknear $KEEP_X 0 =Insulin"
    echo "frames 2"
    echo "frames 3"
    echo "shot $SCRATCH/$name-review-unticked-wide.ppm"
    echo "clicktext =Add 3 cards"
    echo "frames 5"
    echo "toasts"
    echo "# the textbook in the reader, all of it with these pages"
    echo "open documents"
    echo "frames 3"
    echo "clicktext =Open"
    echo "frames 3"
    echo "clicktext /home/you/Documents/lecture.pdf"
    echo "key CtrlA"
    echo "type $BOOK"
    echo "key Enter"
    echo "frames 20"
    echo "reader"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Flashcards, quiz or summary (AI)..."
    echo "frames 5"
    shot pages
    echo "clicktext =All"
    echo "frames 5"
    shot pages-all
    echo "clicktext Whole book, chapter by chapter..."
    echo "frames 5"
    echo "wait_text 10 =Chapter 2: Tissues"
    shot book
    echo "move $DIALOG_X 700"
    echo "wheel -20"
    echo "frames 3"
    echo "clicktext   Start"
    echo "frames 5"
    echo "toasts"
    echo "# the progress panel on the library home, each chapter checked"
    echo "clicktext $BACK"
    echo "frames 5"
    shot panel-working
    echo "ai_wait"
    echo "frames 5"
    echo "wait_text 30 =Finished."
    shot panel
    echo "# the last chapter's cards (the last row's Review), one unticked, left"
    echo "# for later and added"
    echo "wait_text 10 Chapter 3: Organs"
    review
    shot check
    echo "clicknear $KEEP_X 0 =Lung"
    echo "frames 2"
    echo "wait_text 10 =Add 3 cards"
    echo "clicktext =$LATER"
    echo "frames 5"
    review
    shot check-unticked
    echo "clicktext =Add 3 cards"
    echo "frames 5"
    echo "toasts"
    echo "# one of the others added whole, the last one discarded"
    review
    echo "clicktext =Add 4 cards"
    echo "frames 5"
    # the notice may come some frames later on a loaded machine; it is read off the log below
    [ "$lang" = en ] && echo "wait_text 10 Added 4 cards to textbook::0"
    review
    echo "clicktext =Discard"
    echo "frames 5"
    echo "toasts"
    shot panel-done
    echo "clicktext =Close"
    echo "frames 3"
    echo "# a page saved to Materials"
    echo "clicktext =textbook.pdf"
    echo "frames 20"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Save pages to Materials..."
    echo "frames 5"
    shot save
    echo "clicktext Save to Materials"
    echo "frames 5"
    echo "toasts"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" data="$SCRATCH/$1"
  clicks_found "$log" "$name"
  grep -q '^WAIT_TEXT_MISSING' "$log" && { grep '^WAIT_TEXT\|^TOAST' "$log"; fail "$name: a text never showed"; }
  toast() { grep -qF "$1" <(sed -n 's/^TOAST [a-z]* [0-9.-]*: //p' "$log") || { grep '^TOAST' "$log"; fail "$name: no notice '$1'"; }; }
  if [ "$lang" = en ]; then
    toast 'Added 2 cards (1 were already in the deck)'
    toast 'Making cards from the book in the background - 6 requests.'
    toast 'Added 3 cards to textbook::03 Chapter 3: Organs'
    toast 'Added 4 cards to textbook::0'
    toast 'Saved to Materials: textbook - Page 1'
  fi
  python3 - "$data/data.json" "$SCRATCH/asked" <<'PY' || fail "$name: data.json or the requests"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
decks = {d["id"]: d["name"] for d in live("decks")}
notes = {n["id"]: n for n in live("cardnotes")}
by_deck = {}
for c in live("cards"):
    by_deck.setdefault(decks[c["deck_id"]], set()).add(notes[c["note_id"]]["f:Front"])
assert by_deck.pop("Biology") == {"Mitochondria", "Liver", "Kidney"}, by_deck
# The last chapter less its unticked card; one of the other two whole.
assert by_deck.pop("textbook::03 Chapter 3: Organs") == {"Heart", "Stomach", "Bladder"}, by_deck
assert by_deck in ({"textbook::01 Chapter 1: The Cell": {"Membrane", "Nucleus", "Ribosome", "Cytoplasm"}},
                   {"textbook::02 Chapter 2: Tissues": {"Epithelium", "Muscle", "Nerve", "Cartilage"}}), by_deck
book_notes = [n for n in notes.values() if n.get("source") == "book: textbook"]
assert len(book_notes) == 7, book_notes
saved = live("notes")
assert [n["title"] for n in saved] == ["textbook - Page 1"] and "Chapter 1: The Cell" in saved[0]["body"], saved
asked = [json.loads(l) for l in open(sys.argv[2], "rb").read().splitlines() if l.strip()]
asked = [r["messages"][-1]["content"] for r in asked if "messages" in r]
assert len([a for a in asked if 'of the book "textbook"' in a]) == 6, len(asked)
assert any(a.startswith("Create 15") for a in asked), asked
PY
  no_misses "$log" "$name"
}

run en en ''
keep en
check en en
run ar ar '"light_theme": true, "follow_system_theme": false'
keep ar
check ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  # Only for looking at: the other themes and the larger text.
  run en_light en '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
  keep en_light
  check en_light en
  run ar_dark ar '"font_scale": 1.6'
  keep ar_dark
  check ar_dark ar
fi
echo "ai material test passed"
