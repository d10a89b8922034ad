#!/usr/bin/env bash
# The add-cards editor through clicks and typing only: Cards > a deck > Add
# cards, a Basic note typed (Front, Tab, Back, tags) and added by Ctrl+Enter
# ("Added"), a reversed one ("Added (2 cards)"), a cloze one through the gap
# button, the first front typed again (the duplicate warning); then from the
# card browser a note opened, a field changed and saved ("Saved."), and a
# card without a deck opened and Ctrl+Enter pressed ("Choose a deck first
# ..."). data.json is checked after each run. Run in English (dark, text size
# 1.0) and Arabic (light, 1.6, with the miss recorder on), and for the
# screenshots also in English light at 1.6 and Arabic dark at 1.0; each run
# takes its shots wide and at 400 x 800.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic besides the student's own (read from
# data.json, and typed): the program's name and the UI library's hidden window.
ALLOWED='^(Vardel Dedur|Debug)$'
TYPED='what pumps blood around the body? '

# Biology and Chemistry, a note to edit in Biology and one whose card has no deck.
make_data() {
  local data=$1 lang=$2 more=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$more"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
decks = [rec(id="bio", name="Biology", description=""), rec(id="chem", name="Chemistry", description="")]
notes = [rec(id="n-edit", type="nt-basic", tags=["heart"], **{"f:Front": "Edit me: how many chambers has the heart?",
                                                              "f:Back": "Four"}),
         rec(id="n-lost", type="nt-basic", tags=[], **{"f:Front": "A card without a deck", "f:Back": "Lost"})]
cards = [rec(id="cn-edit-0", note_id="n-edit", deck_id="bio", ord=0, state=0, due=today,
             front="Edit me: how many chambers has the heart?", back="Four"),
         rec(id="cn-lost-0", note_id="n-lost", deck_id="", ord=0, state=0, due=today,
             front="A card without a deck", back="Lost")]
json.dump({"format": 1, "collections": {"decks": decks, "cardnotes": notes, "cards": cards}},
          open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2 more=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$more"
  # shot WHAT: the window wide, then at 400 x 800.
  shot() {
    echo "frames 3"
    echo "shot $SCRATCH/$name-$1-wide.ppm"
    echo "size 400 800"
    echo "frames 5"
    echo "shot $SCRATCH/$name-$1-narrow.ppm"
    echo "size 1280 820"
    echo "frames 5"
  }
  # choose TYPE: the card type drop-down (showing SHOWN) set to TYPE.
  choose() {
    echo "clicktext =$1"
    echo "frames 3"
    echo "clicktext =$2"
    echo "frames 3"
  }
  {
    echo "untranslated"
    echo "frames 10"
    echo "open flashcards"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext =Add cards"
    echo "frames 5"
    echo "decks"
    echo "# the first field has the keyboard; Tab goes on to the next"
    echo "type What pumps blood around the body?"
    echo "key Tab"
    echo "type The heart"
    echo "clicknear 0 30 =Tags"
    echo "type cardio exam"
    shot adding
    echo "key CtrlEnter"
    echo "frames 3"
    echo "toasts"
    echo "decks"
    echo "# a reversed note: two cards; the tags stay"
    choose Basic "Basic (and reversed card)"
    echo "clicknear 0 40 =Front"
    echo "type Aorta"
    echo "clicknear 0 30 =Back"
    echo "type The main artery"
    echo "frames 2"
    echo "key CtrlEnter"
    echo "frames 3"
    echo "toasts"
    echo "# a cloze note: the gap button, the hidden word typed inside it"
    choose "Basic (and reversed card)" Cloze
    echo "clicknear 0 40 =Text"
    echo "type The heart has four"
    echo "clicktext Add gap {{c1::...}}"
    echo "frames 3"
    echo "clicknear 0 40 =Text"
    echo "key End"
    echo "key Left"
    echo "key Left"
    echo "type chambers"
    echo "frames 3"
    echo "wait_text 2 Add gap {{c2::...}}"
    shot cloze
    echo "key CtrlEnter"
    echo "frames 3"
    echo "toasts"
    echo "# the first front again: the warning, and nothing added"
    choose Cloze Basic
    echo "clicknear 0 40 =Front"
    echo "type $TYPED"
    echo "frames 3"
    echo "wait_text 2 You already have a note starting like that."
    shot duplicate
    echo "clicktext =Done"
    echo "frames 3"
    echo "decks"
    echo "# from the card browser: a note changed and saved"
    echo "browse "
    echo "browser_wait 5"
    echo "clicktext Edit me:"
    echo "frames 3"
    echo "clicktext =Edit"
    echo "frames 5"
    echo "decks"
    shot editing
    echo "clicknear 0 30 =Back"
    echo "key End"
    echo "type  (two atria, two ventricles)"
    echo "frames 2"
    echo "# the button may be below the fold at text size 1.6"
    echo "move 640 400"
    echo "wheel -10"
    echo "frames 3"
    echo "clicktext =Save"
    echo "frames 3"
    echo "toasts"
    echo "decks"
    echo "# a card without a deck: Ctrl+Enter says why nothing is saved"
    echo "clicktext =Lost"
    echo "frames 3"
    echo "clicktext =Edit"
    echo "frames 5"
    echo "key CtrlEnter"
    echo "frames 3"
    echo "wait_text 2 Choose a deck first (or make one on the Flashcards page)."
    echo "shot $SCRATCH/$name-nodeck.ppm"
    echo "decks"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  mapfile -t pages < <(grep '^DECKS ' "$log" | sed 's/^DECKS page=\([0-9]*\).*/\1/')
  local want=(3 3 1 3 4 3)
  [ "${pages[*]}" = "${want[*]}" ] || { grep '^DECKS\|^TOAST' "$log"; fail "$name: pages ${pages[*]}, wanted ${want[*]}"; }
  grep -q '^WAIT_TEXT_MISSING' "$log" && { grep '^WAIT_TEXT' "$log"; fail "$name: a text never showed"; }
  # Notices are kept in English, translated as they are drawn.
  local added=Added saved=Saved. two='Added (2 cards)'
  for toast in "$added" "$two" "$saved"; do
    grep -qxF "$toast" <(sed -n 's/^TOAST info [0-9.-]*: //p' "$log") || { grep '^TOAST' "$log"; fail "$name: no toast '$toast'"; }
  done
  [ "$(sed -n 's/^TOAST info [0-9.-]*: //p' "$log" | grep -cxF "$added")" -ge 2 ] || fail "$name: two notes of one card"
  # A line made only of the student's own texts (whole, or cut with "…"),
  # the hidden gap "[...]" and punctuation needs no entry.
  local misses
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
    python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$name/data.json" --words "$TYPED" "[...]" || true)
  [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
notes = {n["id"]: n for n in data["cardnotes"] if not n.get("deleted")}
cards = [c for c in data["cards"] if not c.get("deleted")]
def cards_of(nid):
    return sorted((c["id"], c["deck_id"]) for c in cards if c["note_id"] == nid)
new = {n["type"]: n for i, n in notes.items() if i not in ("n-edit", "n-lost")}
assert len(new) == 3 and len(notes) == 5, sorted(notes)
b = new["nt-basic"]
assert b["f:Front"] == "What pumps blood around the body?" and b["f:Back"] == "The heart", b
assert b["tags"] == ["cardio", "exam"], b
assert cards_of(b["id"]) == [("c%s-0" % b["id"], "bio")], cards_of(b["id"])
r = new["nt-basic-reversed"]
assert r["f:Front"] == "Aorta" and r["f:Back"] == "The main artery" and r["tags"] == ["cardio", "exam"], r
assert cards_of(r["id"]) == [("c%s-0" % r["id"], "bio"), ("c%s-1" % r["id"], "bio")], cards_of(r["id"])
c = new["nt-cloze"]
assert c["f:Text"] == "The heart has four {{c1::chambers}}" and "f:Back Extra" not in c, c
assert cards_of(c["id"]) == [("c%s-1" % c["id"], "bio")], cards_of(c["id"])
e = notes["n-edit"]
assert e["f:Back"] == "Four (two atria, two ventricles)" and e["tags"] == ["heart"], e
assert e["f:Front"] == "Edit me: how many chambers has the heart?", e
assert cards_of("n-edit") == [("cn-edit-0", "bio")], cards_of("n-edit")
lost = notes["n-lost"]
assert lost["updated_at"] == 1 and cards_of("n-lost") == [("cn-lost-0", "")], lost
PY
}

run en en ''
keep en
check en en
run ar ar '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
keep ar
check ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  # Only for looking at: the other themes and sizes.
  run en_light en '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
  keep en_light
  check en_light en
  run ar_dark ar ''
  keep ar_dark
  check ar_dark ar
fi
echo "note editor test passed"
