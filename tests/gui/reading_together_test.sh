#!/usr/bin/env bash
# Reading together between two students, through the screens: two data
# folders (ana, bo) signed in to one stand-in server, in one group that ana
# owns. Ana shares a PDF made by LibreOffice from its "Read together" panel
# and highlights a passage for the group (the note editor opens once the
# server has it, and she writes a note), then one "Just for me". Bo opens the
# document from "Shared in your groups" (saved under "groupdocs", tied in
# "reader/groups.json"), sees her highlight, whose quote is the words
# pdftotext -bbox puts under its boxes, and replies. Ana's panel counts the
# reply; she saves her notes to Materials, writes a PDF copy with the marks
# in it and a redacted copy, and shares the file as version 2. Bo opens
# version 2 and compares it with version 1. Checked afterwards: the files,
# the links, the marks in data.json (the group's never), the annotated copy
# (qpdf --check and --json) and the redacted page (no words left).
# Runs in English (light, text size 1.0).
PROGRAM=$1
STANDIN=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure
FIXTURES=$(cd "$(dirname "$0")/../pdf/fixtures" && pwd)

# Glyphs of the icon font: the reader's "More" and the highlighter.
MORE=$'\xee\x82\xbb'
HIGHLIGHTER=$'\xee\x83\xb8'
GROUP="Anatomy"
NOTE="Learn this by heart"
MINE="Only for my revision"
REPLY="Agreed, it comes up every year"
PAGE_NOTE="Revise before Friday"

# api NAME|TOKEN PATH JSON: a call to the stand-in; prints the reply.
api() {
  python3 - "$url" "$1" "$2" "$3" <<'PY'
import json, sys, urllib.request
url, token, path, body = sys.argv[1:]
headers = {"Content-Type": "application/json"}
if token:
    headers["Authorization"] = "Bearer " + token
req = urllib.request.Request(url + "/api/" + path, method="POST", data=body.encode(), headers=headers)
print(json.dumps(json.load(urllib.request.urlopen(req, timeout=10))))
PY
}

# account NAME: a token of a new account on the stand-in.
account() {
  api "" register "{\"name\": \"$1\", \"password\": \"pass-$1\"}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])'
}

# done_ok LOG WHAT: every text clicked and waited for was there, and every
# wait for the server ended.
done_ok() {
  found "$1" "$2"
  if grep -q '^SERVER_WAIT_TIMEOUT' "$1"; then fail "$2: the server did not answer in time"; fi
}

# open_lecture SIZE WATCH PATH: the start of a run of ana's, the lecture
# opened with its "Highlights and notes" panel and the groups fetched.
open_lecture() {
  cat <<EOS
size $1
$2
frames 10
open documents
frames 3
drop $3
wait_text 10 =lecture.pdf
frames 10
clicktext $MORE
frames 3
clicktext Highlights and notes
frames 3
server_wait 10
EOS
}

# run NAME LANGUAGE LOOKS SIZE DRAG MINE: the whole walk; DRAG is where the
# group highlight and the redaction box are dragged on the first page, MINE
# where her own highlight is (screen pixels, as the layout puts the page).
run() {
  local name=$1 lang=$2 looks=$3 size=$4 drag=$5 mine_drag=$6
  local a=${name}_ana b=${name}_bo
  # The reply count, as each language draws it (other texts are looked for
  # in English, which the script mode translates).
  local one_reply="1 reply"
  if [ "$lang" = ar ]; then
    one_reply="ردّ واحد"
  fi
  "$STANDIN" --port 0 >"$SCRATCH/$name-standin.out" &
  for _ in $(seq 1 100); do grep -q '^Stand-in server on ' "$SCRATCH/$name-standin.out" 2>/dev/null && break; sleep 0.05; done
  url=$(sed -n 's/^Stand-in server on \([^ ]*\) .*/\1/p' "$SCRATCH/$name-standin.out")
  [ -n "$url" ] || fail "$name: the stand-in did not start"
  local watch=
  [ "$lang" = ar ] && watch=untranslated
  local ana_token bo_token code group
  ana_token=$(account ana)
  bo_token=$(account bo)
  code=$(api "$ana_token" groups/create "{\"name\": \"$GROUP\"}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["code"])')
  api "$bo_token" groups/join "{\"code\": \"$code\"}" >/dev/null
  group=$(api "$ana_token" groups/list '{}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["groups"][0]["id"])')

  mkdir -p "$SCRATCH/$a/docs" "$SCRATCH/$b"
  cp "$FIXTURES/book.pdf" "$SCRATCH/$a/docs/lecture.pdf"
  write_settings "$SCRATCH/$a" "$lang" "$looks, \"auto_sync\": false, \"server_url\": \"$url\", \"token\": \"$ana_token\", \"account_name\": \"ana\""
  write_settings "$SCRATCH/$b" "$lang" "$looks, \"auto_sync\": false, \"server_url\": \"$url\", \"token\": \"$bo_token\", \"account_name\": \"bo\""
  local lecture
  lecture=$(cd "$SCRATCH/$a/docs" && pwd -P)/lecture.pdf

  # 1. Ana shares the lecture and highlights a passage for the group, then
  # one and a page note just for herself.
  {
    open_lecture "$size" "$watch" "$lecture"
    echo "wait_text 10 Share with the group"
    echo "shot $SCRATCH/$name-before-sharing.ppm"
    echo "clicktext Share with the group"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "wait_text 10 Shared in $GROUP"
    echo "server_wait 10"
    echo "shot $SCRATCH/$name-after-sharing.ppm"
    echo "clicktext $HIGHLIGHTER"
    echo "frames 5"
    echo "drag $drag"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "server_wait 10"
    echo "wait_text 10 =Save"
    echo "type $NOTE"
    echo "clicktext =Save"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "server_wait 10"
    echo "clicktext Just for me"
    echo "frames 3"
    echo "drag $mine_drag"
    echo "frames 3"
    echo "wait_text 10 =Save"
    echo "type $MINE"
    echo "clicktext =Save"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    echo "clicktext =Page note"
    echo "frames 3"
    echo "wait_text 10 =Save"
    echo "type $PAGE_NOTE"
    echo "clicktext =Save"
    echo "frames 3"
    echo "together"
    echo "toasts"
    echo "shot $SCRATCH/$name-ana-marks.ppm"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$a.txt"
  run_program "$SCRATCH/$a" "$SCRATCH/$a.txt" "$SCRATCH/$a.log" "$name: ana's first run" 90
  done_ok "$SCRATCH/$a.log" "$name: ana's first run"
  grep -q "^TOAST info .*: Shared with $GROUP - everyone there can read it and add notes.$" "$SCRATCH/$a.log" ||
    fail "$name: ana's share was not told"
  grep -q "^TOGETHER doc=[^ ]\+ group=$GROUP version=1 .* pending=0 .* user=ana " "$SCRATCH/$a.log" ||
    fail "$name: ana's lecture is not tied to the group: $(grep '^TOGETHER ' "$SCRATCH/$a.log")"
  grep -q "^TOGETHER_MARK id=s:[^ ]* page=0 shared=1 author=ana replies=0 note=$NOTE quote=." "$SCRATCH/$a.log" ||
    fail "$name: ana's group highlight: $(grep '^TOGETHER_MARK' "$SCRATCH/$a.log")"
  grep -q "^TOGETHER_MARK id=[0-9a-f]* page=0 shared=0 author= replies=0 note=$MINE quote=" "$SCRATCH/$a.log" ||
    fail "$name: ana's own highlight: $(grep '^TOGETHER_MARK' "$SCRATCH/$a.log")"

  # The group's mark, as the server keeps it: its quote is the words under
  # its boxes.
  local doc marks
  doc=$(sed -n 's/^TOGETHER doc=\([^ ]*\) .*/\1/p' "$SCRATCH/$a.log" | tail -1)
  marks=$(api "$ana_token" groups/docs/marks "{\"group\": \"$group\", \"doc\": \"$doc\"}")
  pdftotext -bbox -f 1 -l 1 "$FIXTURES/book.pdf" "$SCRATCH/$name-words.html"
  python3 - "$marks" "$SCRATCH/$name-words.html" <<'PY' || fail "$name: the quote is not the words under the highlight"
import json, re, sys
mark = json.loads(sys.argv[1])["marks"][0]
html = open(sys.argv[2]).read()
w, h = (float(v) for v in re.search(r'<page width="([\d.]+)" height="([\d.]+)"', html).groups())
under = []
for x0, y0, x1, y1, word in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
    cx, cy = (float(x0) + float(x1)) / 2 / w, (float(y0) + float(y1)) / 2 / h
    if any(r[0] <= cx <= r[2] and r[1] <= cy <= r[3] for r in mark["rects"]):
        under.append(word.replace("&amp;", "&").replace("&#39;", "'").replace("&quot;", '"'))
quote = mark["quote"].split()
if not under or quote != under:
    sys.exit(f"quote {quote} but under its boxes {under}")
PY

  # 2. Bo opens it from "Shared in your groups", sees the highlight and
  # answers it.
  {
    echo "size $size"
    echo "$watch"
    echo "frames 10"
    echo "open documents"
    echo "frames 3"
    echo "clicktext Documents shared in your groups"
    echo "frames 2"
    echo "server_wait 10"
    echo "wait_text 10 =lecture.pdf"
    echo "shot $SCRATCH/$name-shared-list.ppm"
    echo "clicktext =lecture.pdf"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "wait_text 20 Shared in $GROUP"
    echo "frames 3"
    echo "server_wait 30"
    echo "wait_text 30 $NOTE"
    echo "together"
    echo "shot $SCRATCH/$name-bo-panel.ppm"
    echo "clicktext $NOTE"
    echo "frames 3"
    echo "clicktext Reply..."
    echo "type $REPLY"
    echo "key Enter"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "server_wait 10"
    echo "wait_text 10 $REPLY"
    echo "shot $SCRATCH/$name-bo-reply.ppm"
    echo "key Escape"
    echo "frames 3"
    echo "together"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$b.txt"
  run_program "$SCRATCH/$b" "$SCRATCH/$b.txt" "$SCRATCH/$b.log" "$name: bo's first run" 120
  done_ok "$SCRATCH/$b.log" "$name: bo's first run"
  grep -q "^TOAST info .*: Getting lecture.pdf...$" "$SCRATCH/$b.log" || fail "$name: bo's download was not told"
  grep -q "^TOGETHER_MARK id=s:[^ ]* page=0 shared=1 author=ana replies=1 note=$NOTE " "$SCRATCH/$b.log" ||
    fail "$name: bo doesn't see ana's highlight with his reply: $(grep '^TOGETHER_MARK' "$SCRATCH/$b.log")"
  local saved
  saved=$(find "$SCRATCH/$b/groupdocs" -type f | sort)
  [ "$saved" = "$SCRATCH/$b/groupdocs/$group/lecture.pdf" ] || fail "$name: bo's download is at $saved"
  python3 - "$SCRATCH/$b/reader/groups.json" "$doc" <<'PY' || fail "$name: bo's reader/groups.json"
import json, sys
links = json.load(open(sys.argv[1]))
(path, link), = links.items()
assert path.endswith("/lecture.pdf") and link["doc"] == sys.argv[2] and link["version"] == 1, links
PY

  # 3. Ana sees the reply, saves her notes, writes the two copies and shares
  # the file again as version 2.
  {
    open_lecture "$size" "$watch" "$lecture"
    echo "frames 3"
    echo "server_wait 10"
    echo "wait_text 10 $one_reply"
    echo "shot $SCRATCH/$name-ana-reply.ppm"
    echo "clicktext Save them to Materials"
    echo "frames 3"
    echo "toasts"
    echo "clicktext What changed (optional)"
    echo "type The second chapter is new"
    echo "clicktext Share this file as a new version"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "together"
    echo "clicktext A PDF copy with them in it"
    echo "wait_text 30 =lecture (with notes).pdf"
    echo "frames 5"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Redact (black out)..."
    echo "frames 5"
    echo "drag $drag"
    echo "frames 3"
    echo "shot $SCRATCH/$name-redact.ppm"
    echo "clicktext Redact a copy"
    echo "wait_text 30 =lecture (redacted).pdf"
    echo "frames 5"
    echo "toasts"
    echo "together"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$a-2.txt"
  run_program "$SCRATCH/$a" "$SCRATCH/$a-2.txt" "$SCRATCH/$a-2.log" "$name: ana's second run" 120
  done_ok "$SCRATCH/$a-2.log" "$name: ana's second run"
  grep -q "^TOAST info .*: Saved to Materials: Notes: lecture$" "$SCRATCH/$a-2.log" || fail "$name: no Materials note"
  grep -q "^TOAST info .*: Shared version 2 with $GROUP$" "$SCRATCH/$a-2.log" || fail "$name: version 2 not told"

  # 4. Bo opens version 2 and compares it with version 1. His own copy of
  # version 1 is on the library home too: the shared row is clicked on its
  # line of group, sharer and version.
  {
    echo "size $size"
    echo "$watch"
    echo "frames 10"
    echo "open documents"
    echo "frames 3"
    echo "clicktext Documents shared in your groups"
    echo "frames 2"
    echo "server_wait 10"
    echo "wait_text 10 $GROUP - ana, v2"
    echo "clicktext $GROUP - ana, v2"
    echo "frames 2"
    echo "server_wait 10"
    echo "wait_text 20 Version 2 of 2."
    echo "server_wait 10"
    echo "frames 3"
    echo "clicktext Compare with a version..."
    echo "frames 3"
    echo "clicktext Version 1 - ana"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 5"
    echo "reader"
    echo "shot $SCRATCH/$name-compare.ppm"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$b-2.txt"
  run_program "$SCRATCH/$b" "$SCRATCH/$b-2.txt" "$SCRATCH/$b-2.log" "$name: bo's second run" 120
  done_ok "$SCRATCH/$b-2.log" "$name: bo's second run"
  grep -q "^READER open=1 .* tool=2 compare=[1-9][0-9]* name=lecture (v2).pdf$" "$SCRATCH/$b-2.log" ||
    fail "$name: bo's compare view: $(grep '^READER' "$SCRATCH/$b-2.log")"
  [ -f "$SCRATCH/$b/groupdocs/$group/lecture (v2).pdf" ] || fail "$name: version 2 was not saved"

  # The marks: her own one in data.json, the group's in neither folder; the
  # Materials note; the copies.
  local own_notes="$MINE|$PAGE_NOTE"
  python3 - "$SCRATCH/$a/data.json" "$SCRATCH/$b/data.json" "$own_notes" "$NOTE" "$REPLY" <<'PY' || fail "$name: data.json"
import json, sys
a = json.load(open(sys.argv[1]))["collections"]
b = json.load(open(sys.argv[2]))["collections"]
own, note, reply = sys.argv[3:]
own = own.split("|")
marks = [m for m in a.get("docmarks", []) if not m.get("deleted")]
assert sorted(m["note"] for m in marks) == sorted(own), marks
# Saved to Materials, the group's marks are in the note's text; no mark of
# theirs is kept anywhere else.
for folder in (a, b):
    text = json.dumps({k: v for k, v in folder.items() if k != "notes"})
    assert note not in text and reply not in text, "a group mark in data.json"
notes = [n for n in a.get("notes", []) if not n.get("deleted")]
assert [n["title"] for n in notes] == ["Notes: lecture"], notes
assert all(t in notes[0]["body"] for t in own + [note]), notes[0]["body"]
PY
  local copy="$SCRATCH/$a/docs/lecture (with notes).pdf" redacted="$SCRATCH/$a/docs/lecture (redacted).pdf"
  qpdf --check "$copy" >/dev/null || fail "$name: qpdf --check refuses the copy with notes"
  qpdf --json=2 --json-key=qpdf "$copy" | python3 -c '
import json, sys
objs = json.load(sys.stdin)["qpdf"][1]
values = [o.get("value") for o in objs.values()]
kinds = sorted(v.get("/Subtype") for v in values if isinstance(v, dict) and "/Subtype" in v and "/Rect" in v)
assert "/Highlight" in kinds and "/Text" in kinds, kinds' || fail "$name: the copy lacks its highlight and text annotations"
  [ -z "$(pdftotext -f 1 -l 1 "$redacted" - | tr -d '[:space:]\f')" ] || fail "$name: words left on the redacted page"
  [ -n "$(pdftotext -f 2 -l 2 "$redacted" - | tr -d '[:space:]\f')" ] || fail "$name: the redacted copy lost page 2's text"

  # Arabic: every text of the program's own has its entry; the students'
  # texts (names, file names, notes, the quote, the document's lines in the
  # compare view) stay as they are.
  if [ "$lang" = ar ]; then
    local misses
    misses=$(cat "$SCRATCH/$a.log" "$SCRATCH/$a-2.log" "$SCRATCH/$b.log" "$SCRATCH/$b-2.log" | grep '^UNTRANSLATED ' |
      cut -d' ' -f2- | sort -u | python3 -c '
import json, re, sys
# Also the hidden window of the UI library, the key hints of the sidebar,
# the names of the new files and what the script itself looked for.
own = set(sys.argv[2:]) | {"ana", "bo", "lecture.pdf", "lecture (v2).pdf", "lecture (with notes).pdf",
                           "lecture (redacted).pdf", "Vardel Dedur", "Debug", "Version 2 of 2."}
own.add(json.loads(sys.argv[1])["marks"][0]["quote"])
own = sorted((t for t in own if len(t) > 1), key=len, reverse=True)
for line in sys.stdin:
    rest = line.rstrip("\n")
    for t in own:
        rest = rest.replace(t, " ")
    rest = re.sub(r"Ctrl\+[0-9]|[0-9.,;:?()/\x27 -]", " ", rest)
    if re.search("[A-Za-z]", rest):
        print(line.rstrip("\n"))
' "$marks" "$GROUP" "$NOTE" "$MINE" "$PAGE_NOTE" "$REPLY" "The second chapter is new" $(pdftotext "$FIXTURES/book.pdf" - | tr -s ' \n' '\n\n' | sort -u) || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi

  if [ -n "${KEEP_SHOTS:-}" ]; then
    mkdir -p "$KEEP_SHOTS"
    cp "$SCRATCH/$name"-*.ppm "$SCRATCH/$name"_*.log "$KEEP_SHOTS"/
  fi
}

run en en '"light_theme": true, "follow_system_theme": false, "font_scale": 1.0' "1280 820" "640 390 1180 420" "640 560 1180 590"
[ -n "${ONLY_EN:-}" ] || run ar ar '"light_theme": false, "follow_system_theme": false, "font_scale": 1.6' "1280 1100" "95 428 279 440" "95 492 279 503"
echo "reading together test passed"
