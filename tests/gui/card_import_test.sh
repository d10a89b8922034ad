#!/usr/bin/env bash
# Card import and export through the screen only: a dropped .csv through the
# import dialog ("10 cards found", Import, the new deck's page), a dropped
# backup restored, a dropped Anki package (made by the npm writer) imported on
# the import page and its deck opened, a CSV typed into the path field with a
# column set to "(ignore)", Markdown pasted ("3 cards found."), the export
# page writing a deck as TSV and as .apkg (opened in the sqlite3 shell) and
# every deck as JSON, and "Make cards": a photo read by a fake AI server on
# 127.0.0.1 into the paste field, and "Type them" on the chosen deck.
# data.json and the exports are checked after each run. Run in English
# (dark, text size 1.0) and Arabic (light, with the miss recorder on); with
# KEEP_SHOTS also in English light at 1.6 and Arabic dark at 1.6, each run
# taking its shots wide and at 400 x 800.
PROGRAM=$1
HERE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

PHOTO_TEXT='Mitochondria make the cell energy.'
start_fake_ai "$PHOTO_TEXT" "$SCRATCH/asked" 1.5

FILES="$SCRATCH/files"
mkdir -p "$FILES"
cp "$HERE/tests/exchange/cards/fixtures/anki/apkg-export-basic.apkg" "$FILES/Chemistry.apkg"
python3 - "$FILES" <<'PY'
import json, struct, sys, zlib
d = sys.argv[1]
open(d + "/Ten pairs.csv", "w").write("".join("Term %d,Meaning %d\n" % (i, i) for i in range(1, 11)))
open(d + "/terms.csv", "w").write("Front,Back,tags\nOsmosis,Water through a membrane,book\n"
                                  "Diffusion,Spreading out,book\nATP,Energy carrier,lecture\n")
rec = {"created_at": 1, "updated_at": 5, "deleted": False}
json.dump({"format": 1, "collections": {"subjects": [dict(rec, id="rs1", name="Restored")],
                                        "decks": [dict(rec, id="rd1", name="From the backup")]}},
          open(d + "/backup.json", "w"))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes([200, 220, 240]) * 8 for _ in range(8))
open(d + "/page.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
                                   + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY

# Texts that stay as they are in Arabic besides the student's own (read from
# data.json, the files and what is typed): the program's name, the UI
# library's hidden window, the file paths shown and the format names.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|/.*|  /.*|JSON|.*\.csv|Front|Back|tags|book|lecture)$'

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
decks = [rec(id="bio", name="Biology", description=""), rec(id="cells", name="Biology::Cells", description="")]
notes, cards = [], []
for i, (f, b, d) in enumerate([("Cell", "Unit of life", "cells"), ("Nucleus", "Holds the DNA", "cells"),
                               ("Heart", "Pumps blood", "bio")]):
    nid = "n%d" % i
    notes.append(rec(id=nid, type="nt-basic", tags=[], **{"f:Front": f, "f:Back": b}))
    cards.append(rec(id="c%s-0" % nid, note_id=nid, deck_id=d, ord=0, state=0, due=today, front=f, back=b))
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
  down() { echo "move 640 500"; echo "wheel -20"; echo "frames 3"; }
  # counted TEXT: a count's line, waited for where it is drawn in English.
  counted() { if [ "$lang" = en ]; then echo "wait_text 10 $1"; else echo "frames 10"; fi; }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 10"
    echo "# a dropped table: the import dialog, then the new deck's page"
    echo "drop $FILES/Ten pairs.csv"
    echo "wait_text 10 Format: one card per line, front,back (tab or ; separated also works)."
    shot dialog-csv
    echo "clicktext =Quiz questions"
    shot dialog-quiz
    echo "clicktext =Note / reading"
    shot dialog-note
    echo "clicktext =Flashcards"
    echo "frames 3"
    echo "clicktext =Import"
    echo "frames 10"
    echo "toasts"
    echo "decks"
    echo "# a dropped backup, restored"
    echo "drop $FILES/backup.json"
    echo "wait_text 10 =Restore"
    shot dialog-backup
    echo "clicktext =Restore"
    echo "frames 20"
    echo "toasts"
    echo "# a dropped Anki package: the import page, its decks put under Biology"
    echo "open flashcards"
    echo "drop $FILES/Chemistry.apkg"
    echo "frames 5"
    echo "card_import"
    shot anki
    echo "clicktext =Ten pairs"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    down
    echo "clicktext   Import"
    echo "wait_text 20 =Open the deck"
    shot anki-result
    echo "clicktext =Open the deck"
    echo "frames 5"
    echo "decks"
    echo "# a table typed into the path field, its tags column ignored"
    echo "clicktext   More"
    echo "frames 3"
    echo "clicktext Import into this deck"
    echo "frames 5"
    echo "clicktext =Table (CSV)"
    echo "frames 3"
    echo "clicktext =From a file"
    echo "frames 3"
    echo "clicktext =Full path to the file (or drop it on the window)"
    echo "frames 2"
    echo "type $FILES/terms.csv"
    echo "key Enter"
    echo "frames 10"
    down
    echo "wait_text 10 =Tags"
    shot csv
    echo "clicktext =Tags"
    echo "frames 3"
    echo "clicktext =(ignore)"
    echo "frames 5"
    echo "card_import"
    echo "clicktext   Import"
    echo "wait_text 20 Import another file"
    shot csv-result
    echo "clicktext =Import another file"
    echo "frames 3"
    echo "# Markdown pasted"
    echo "clicktext =Markdown"
    echo "frames 3"
    echo "clicktext =Paste text"
    echo "frames 3"
    echo "clicknear 0 70 =Paste text"
    echo "frames 2"
    echo "type Glucose :: a sugar"
    echo "key Enter"
    echo "type Insulin :: lowers blood sugar"
    echo "key Enter"
    echo "type Liver :: stores glycogen"
    echo "frames 5"
    down
    counted "3 cards found."
    shot markdown
    echo "clicktext   Import"
    echo "wait_text 20 Import another file"
    echo "card_import"
    echo "# the two other kinds, empty"
    echo "clicktext =Import another file"
    echo "frames 3"
    echo "clicktext =JSON"
    shot json
    echo "clicktext =AI"
    shot ai
    echo "key Escape"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    echo "# the export page: Biology (with Cells) as TSV and as an Anki package"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext   More"
    echo "frames 3"
    echo "clicktext Export this deck"
    echo "frames 5"
    shot export
    echo "clicktext =CSV / TSV"
    echo "frames 3"
    echo "clicktext   Export"
    echo "frames 20"
    echo "toasts"
    echo "clicktext =Anki (.apkg)"
    echo "frames 3"
    echo "clicktext   Export"
    echo "frames 30"
    echo "toasts"
    echo "# every deck as JSON"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext =Every deck"
    echo "frames 3"
    echo "clicktext =JSON"
    echo "frames 3"
    shot export-json
    echo "clicktext   Export"
    echo "frames 30"
    echo "toasts"
    echo "# Make cards: a photo read by the AI into the paste field"
    echo "key Escape"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    echo "clicktext   Make cards"
    echo "frames 5"
    shot make
    echo "clicktext =From a photo"
    echo "frames 5"
    echo "card_import"
    echo "clicktext =Full path to the file (or drop it on the window)"
    echo "frames 2"
    echo "type $FILES/page.png"
    echo "key Enter"
    echo "wait_text 5 Reading the photo with the AI..."
    shot photo-reading
    echo "wait_text 10 $PHOTO_TEXT"
    echo "frames 3"
    echo "card_import"
    shot photo-text
    echo "# Type them, into the chosen deck"
    echo "key Escape"
    echo "frames 3"
    echo "clicktext =A new deck"
    echo "frames 3"
    echo "clicktext =Biology"
    echo "frames 3"
    echo "clicktext =Type them"
    echo "frames 5"
    echo "card_import"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" data="$SCRATCH/$1"
  clicks_found "$log" "$name"
  grep -q '^WAIT_TEXT_MISSING' "$log" && { grep '^WAIT_TEXT\|^TOAST\|^CARD_IMPORT' "$log"; fail "$name: a text never showed"; }
  toast() { grep -qF "$1" <(sed -n 's/^TOAST [a-z]* [0-9.-]*: //p' "$log") || { grep '^TOAST' "$log"; fail "$name: no notice '$1'"; }; }
  # Counted notices are made in the language's own plural forms.
  if [ "$lang" = ar ]; then
    toast 'استُوردت 10 بطاقات'
    toast 'استُعيد سجلان من النسخة الاحتياطية'
  else
    toast 'Imported 10 cards'
    toast 'Restored 2 records from the backup'
  fi
  toast " $data/exports/Biology.tsv"
  toast " $data/exports/Biology.apkg"
  toast " $data/exports/Vardel Dedur cards.json"
  grep -q '^DECKS page=1 deck=Ten pairs ' "$log" || { grep '^DECKS' "$log"; fail "$name: the table's deck was not shown"; }
  grep -q '^DECKS page=1 deck=Biology ' "$log" || { grep '^DECKS' "$log"; fail "$name: Open the deck did not open Biology"; }
  mapfile -t states < <(sed -n 's/^CARD_IMPORT //p' "$log")
  [[ ${states[0]} == "page=6 kind=1 "* ]] || fail "$name: the package opened ${states[0]}"
  [[ ${states[3]} == "page=6 kind=4 source=0 "* ]] || fail "$name: From a photo opened ${states[3]}"
  [[ ${states[4]} == *"error= text=$PHOTO_TEXT" ]] || fail "$name: the photo's text: ${states[4]}"
  [[ ${states[5]} == "page=3 "*"editor_deck=Biology "* ]] || fail "$name: Type them opened ${states[5]}"
  local misses
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
    python3 "$(dirname "$0")/own_texts.py" "$data/data.json" --words "$PHOTO_TEXT" || true)
  [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  # The photo request as the fake server got it.
  python3 - "$SCRATCH/asked" "$FILES/page.png" <<'PY' || fail "$name: the photo request"
import base64, json, sys
lines = [json.loads(l) for l in open(sys.argv[1], "rb").read().splitlines() if l.strip()]
picture = base64.b64encode(open(sys.argv[2], "rb").read()).decode()
def strings(v):
    if isinstance(v, dict):
        for x in v.values(): yield from strings(x)
    elif isinstance(v, list):
        for x in v: yield from strings(x)
    else:
        yield v
def is_photo_request(request):
    found = list(strings(request))
    return ("You read photos of documents accurately." in found and 4000 in found
            and any(isinstance(s, str) and s.startswith("This is a photo of study notes") for s in found)
            and any(isinstance(s, str) and picture in s for s in found))
assert any(is_photo_request(r) for r in lines), [list(r.keys()) for r in lines]
PY
  # The exports: a table, a package whose collection the sqlite3 shell opens,
  # and every deck as a deck file.
  local ex="$data/exports"
  grep -q $'Nucleus\tHolds the DNA\t' "$ex/Biology.tsv" || { cat "$ex/Biology.tsv"; fail "$name: Biology.tsv"; }
  rm -rf "$SCRATCH/apkg" && mkdir -p "$SCRATCH/apkg"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$ex/Biology.apkg" "$SCRATCH/apkg"
  [ "$(sqlite3 "$SCRATCH/apkg/collection.anki2" 'select count(*) from cards')" -ge 3 ] || fail "$name: Biology.apkg"
  python3 - "$data/data.json" "$ex/Vardel Dedur cards.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
decks = {d["id"]: d["name"] for d in live("decks")}
names = sorted(decks.values())
for want in ["Ten pairs", "From the backup", "Biology::Chemistry::Elements", "Biology::Cells"]:
    assert any(n == want or n.endswith("::" + want.split("::")[-1]) for n in names), (want, names)
by_name = {v: k for k, v in decks.items()}
cards = live("cards")
count = lambda deck: sum(1 for c in cards if c.get("deck_id") == by_name[deck])
assert count("Ten pairs") == 10, count("Ten pairs")
assert any(s["name"] == "Restored" for s in live("subjects"))
notes = {n["id"]: n for n in live("cardnotes")}
terms = [n for n in notes.values() if n.get("f:Front") in ("Osmosis", "Diffusion", "ATP")]
assert len(terms) == 3 and all(not n.get("tags") for n in terms), terms
md = [n for n in notes.values() if n.get("f:Front") in ("Glucose", "Insulin", "Liver")]
assert len(md) == 3, md
every = json.load(open(sys.argv[2]))
assert isinstance(every, dict) and every, "the JSON export"
PY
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
echo "card import test passed"
