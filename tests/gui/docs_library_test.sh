#!/usr/bin/env bash
# The library home of Books and PDFs through clicks and typing only, from an
# empty data folder: the empty state; a path typed in quotes into "Open a
# document"; a card's reading progress; two folders added (a small tree with
# a linked folder, a link to a file, a file that can't be read and a .dwg;
# then 400 text files, of which 300 are added) with the progress line and
# the counts; the filter; "Open at the start" and "Remove from the list"
# from a card's menu; "~hert" searched in every document and a row opened at
# its page; the reader's search (Ctrl+F, Enter, Next, "Did you mean"); the
# contents, pages (a thumbnail click) and about panels; a password PDF, a
# wrong password then the right one. A second run on the same data folder
# opens an essay whose file changed since the first: "Compare with..." and
# its kept version, "Only the changes" off, and back. Then library.json is
# checked. The walk runs in English (dark, 1.0) and in Arabic (light, 1.6,
# with the miss recorder on), and for looking at also in English light at
# 1.6 and 1.0, English dark at 1.6 and Arabic dark at 1.0; shots wide and at
# 400 x 800.
#   docs_library_test.sh PROGRAM MODULE
PROGRAM=$1
MODULE=$2
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/docs_walk.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
[ -f "$MODULE" ] || fail "no PDF engine module at $MODULE"
command -v qpdf >/dev/null || fail "qpdf is needed to make the password PDF"
start_xvfb

HERE=$(cd "$(dirname "$0")/../.." && pwd)
FILES="$SCRATCH/files"
MORE=$'\xee\x82\xbb'
CONTENTS=$'\xee\x84\x8c'
PAGES=$'\xee\x84\x85'
ABOUT=$'\xee\x83\xbf'
BACK_LTR=$'\xee\x81\x8c'
BACK_RTL=$'\xee\x81\x8d'
# Texts that stay as they are in Arabic: the program's name, the UI
# library's hidden window and the key names of the shortcut hints.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9])$'

# The documents: the ten-page circulation PDF and a password copy; a small
# folder tree and a folder of 400 notes; two states of an essay.
make_files() {
  mkdir -p "$FILES/Semester 3/Week 1" "$FILES/elsewhere" "$FILES/Old notes"
  cp "$HERE/tests/docs/fixtures/circulation.pdf" "$FILES"/
  qpdf --encrypt user owner 256 -- "$FILES/circulation.pdf" "$FILES/locked.pdf"
  local tree="$FILES/Semester 3"
  cp "$HERE/tests/pdf/fixtures/book.pdf" "$tree/cells.pdf"
  cp "$HERE/tests/docs/fixtures/notes.docx" "$FILES/elsewhere/notes.docx"
  printf '# Lecture one\n\nOsmosis moves water across a membrane.\n' > "$tree/Week 1/lecture.md"
  printf 'Diffusion spreads molecules from high to low concentration.\n' > "$FILES/elsewhere/hidden.txt"
  ln -s "$FILES/elsewhere" "$tree/linked"
  ln -s "$FILES/elsewhere/notes.docx" "$tree/notes link.docx"
  printf 'PK\003\004 not really a document' > "$tree/broken.docx"
  printf 'AC1027 a drawing' > "$tree/plan.dwg"
  local i
  for i in $(seq -w 1 400); do printf 'Note %s about the kidney.\n' "$i" > "$FILES/Old notes/note $i.txt"; done
  python3 - "$FILES" <<'PY'
import sys, zipfile
out = sys.argv[1]
def odt(path, paragraphs):
    body = "".join("<text:p>%s</text:p>" % p for p in paragraphs)
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("META-INF/manifest.xml", '<?xml version="1.0"?><manifest:manifest '
                   'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                   '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                   '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   '</manifest:manifest>')
        z.writestr("content.xml", '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
                   'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                   'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">'
                   '<office:body><office:text>' + body + '</office:text></office:body></office:document-content>')
# Twelve paragraphs; the second state changes the sixth.
lines = ["Paragraph %d of the essay on the circulation of the blood." % i for i in range(1, 13)]
lines[5] = "The heart pumps blood to every part of the body."
odt(out + "/essay-1.odt", lines)
lines[5] = "The heart pumps oxygenated blood to every part of the body."
odt(out + "/essay-2.odt", lines)
PY
  cp "$FILES/essay-1.odt" "$FILES/essay.odt"
}

# A path typed into the dialog's file field (its hint, or what was typed
# before), then Enter.
TYPED=
open_typed() {
  open_path "$TYPED" "$1"
  say "frames 3"
  TYPED=$1
}
add_folder() {
  say "clicktext =Add a folder" "frames 3"
  if [ -z "$FOLDERED" ]; then say "clicktext /home/you/Documents/Semester 3"; else say "clicktext $FOLDERED"; fi
  say "key CtrlA" "type $1" "clicktext =Add" "frames 2"
  FOLDERED=$1
}
back() { say "clicktext $BACK" "frames 3"; }
# filter TEXT: the filter field (its hint, or what was typed before)
# emptied, then TEXT typed (nothing for none).
FILTERED=
filter() {
  if [ -z "$FILTERED" ]; then say "clicktext Filter by name"; else say "clicktext =$FILTERED"; fi
  say "key CtrlA" "key Delete"
  [ -z "$1" ] || say "type $1"
  say "frames 3"
  FILTERED=$1
}

first_walk() {
  say "frames 10" "key Ctrl9" "frames 5" "wait_text 5 No documents yet" "library"
  shot empty
  say "clicktext =Open a document" "frames 3"
  shot dialog
  say "clicktext /home/you/Documents/lecture.pdf" "type '$FILES/circulation.pdf'" "key Enter"
  say "wait_text 10 =/ 10" "frames 3" "reader"
  say "# page 3, then back to the cards"
  say "clicktext =1" "key CtrlA" "type 3" "key Enter" "frames 3" "reader"
  back
  say "wait_text 5 Page 3 of 10" "library"
  TYPED="'$FILES/circulation.pdf'"
  open_typed "$FILES/essay.odt"
  say "wait_text 10 Paragraph 1 of the essay" "reader"
  back
  shot cards
  say "# the small tree, then 400 notes"
  add_folder "$FILES/Semester 3"
  say "wait_text 20 Added 3 documents (1 couldn't be read) from Semester 3" "library"
  add_folder "$FILES/Old notes"
  say "frames 1"
  shot progress
  say "wait_text 60 Added 300 documents from Old notes" "frames 3" "library"
  shot many
  say "# the filter; Open at the start; a removal"
  filter circ
  say "library"
  shot filter
  say "rclicktext =circulation.pdf" "frames 3" "clicktext Open at the start" "wait_text 10 =/ 10" "frames 3" "reader"
  back
  filter lecture
  say "rclicktext =lecture.md" "frames 3" "clicktext Remove from the list" "frames 2"
  say "wait_text 5 Removed from the list (the file itself stays)." "library"
  filter ''
  say "# search every document"
  say "clicktext Search every document" "type ~hert" "key Enter" "wait_text 20 Page 3   " "library"
  shot results
  say "clicktext Page 3   " "wait_text 10 =/ 10" "frames 3" "reader"
  say "# the reader's search: Ctrl+F, Enter, Next, then a misspelling"
  say "key CtrlF" "frames 2" "key Enter" "frames 3" "reader" "clicktext Next" "frames 3" "reader"
  say "key CtrlF" "key CtrlA" "type hert" "key Enter" "frames 3" "wait_text 3 Did you mean"
  say "clicktext =heart" "frames 3" "reader"
  say "# contents, pages, about"
  say "clicktext $CONTENTS" "frames 3"
  shot contents
  say "clicktext 4. Valves" "frames 3" "reader"
  say "clicktext $PAGES" "frames 3" "idle 1" "frames 3"
  say "clicktext =3" "frames 3" "reader"
  shot pages
  say "clicktext $ABOUT" "frames 3"
  shot about
  say "clicktext =Close" "frames 3"
  back
  say "# the password PDF"
  open_typed "$FILES/locked.pdf"
  say "wait_text 10 Type its password to see the pages as they look." "reader"
  shot prompt
  say "type wrong" "key Enter" "wait_text 5 That password isn't right." "frames 3" "reader"
  say "key Tab" "key CtrlA" "type user" "key Enter" "frames 5" "idle 1" "frames 3" "reader"
  back
}

second_walk() {
  say "frames 10" "key Ctrl9" "frames 5"
  filter essay
  say "clicktext =essay.odt" "wait_text 10 Paragraph 1 of the essay" "reader"
  say "clicktext $MORE" "frames 3" "clicktext Compare with..." "frames 3"
  shot compare_dialog
  say "clicktext As it was before" "frames 3" "wait_text 5 changed" "reader"
  shot compare
  say "clicktext Only the changes" "frames 3" "reader"
  shot compare_all
  say "clicktext Back to the document" "frames 3" "reader"
  back
}

# run NAME LANG MORE: both walks on a fresh data folder, the essay changed
# between them.
run() {
  NAME=$1
  local lang=$2 more=$3 data="$SCRATCH/$1"
  BACK=$BACK_LTR
  [ "$lang" = ar ] && BACK=$BACK_RTL
  make_data "$data" "$lang" "$more"
  cp "$FILES/essay-1.odt" "$FILES/essay.odt"
  SCRIPT="$SCRATCH/$1.txt" TYPED= FOLDERED= FILTERED=
  : > "$SCRIPT"
  say "untranslated"
  first_walk
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$1.log" "$1" 180
  cp "$FILES/essay-2.odt" "$FILES/essay.odt"
  touch -d '+1 minute' "$FILES/essay.odt"
  NAME=$1_again FILTERED=
  SCRIPT="$SCRATCH/$NAME.txt"
  : > "$SCRIPT"
  say "untranslated"
  second_walk
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$NAME.log" "$NAME" 120
  NAME=$1
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

check_walk() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" again="$SCRATCH/$1_again.log"
  clicks_found "$log" "$name"
  clicks_found "$again" "$name again"
  if grep -q '^WAIT_TEXT_MISSING' "$log" "$again"; then grep -h '^WAIT_TEXT' "$log" "$again"; fail "$name: a text never showed"; fi
  local libs readers
  libs=$(grep '^LIBRARY ' "$log")
  readers=$(grep '^READER ' "$log")
  # Entries: none, circulation, +essay, +3 of the tree, +300 notes; the filter
  # shows one; one removed; the search found pages.
  [ "$(field entries <<< "$libs" | tr '\n' ' ')" = "0 1 5 305 305 304 304 " ] ||
    { echo "$libs"; fail "$name: the library's entries"; }
  [ "$(sed -n 5p <<< "$libs" | field shown)" = 1 ] || { echo "$libs"; fail "$name: the filter"; }
  [ "$(tail -n 1 <<< "$libs" | field all_hits)" -ge 2 ] || { echo "$libs"; fail "$name: search every document"; }
  # The reader: page 3 typed; the essay; open at the start; the search row on
  # page 3; Enter and Next; the suggestion; a chapter; a thumbnail; the
  # password PDF wrong then right.
  local got want
  got=$(field page <<< "$readers" | tr '\n' ' ')
  want="0 2 0 0 2 "
  [[ "$got" == "$want"* ]] || { echo "$readers"; fail "$name: the reader's pages ($got)"; }
  got=$(sed -n '6,$p' <<< "$readers" | while read -r l; do echo "$(field page <<< "$l"):$(field hits <<< "$l")"; done | tr '\n' ' ')
  [[ $got =~ ^[0-9]+:[1-9][0-9]*\ [0-9]+:[1-9][0-9]*\ [0-9]+:[1-9][0-9]*\ 3:[0-9]+\ 2:[0-9]+\  ]] ||
    { echo "$readers"; fail "$name: the search, contents and pages steps ($got)"; }
  [ "$(tail -n 3 <<< "$readers" | field password | tr '\n' ' ')" = "1 1 0 " ] ||
    { echo "$readers"; fail "$name: the password PDF"; }
  [ "$(tail -n 1 <<< "$readers" | field pdf)" = 1 ] || fail "$name: no pages after the right password"
  # The second run: the compare view with a changed row, then every row, then back.
  got=$(grep '^READER ' "$again" | while read -r l; do echo "$(field tool <<< "$l"):$(field compare <<< "$l")"; done | tr '\n' ' ')
  [[ $got =~ ^0:0\ 2:[1-9][0-9]*\ 2:[1-9][0-9]*\ 0:[1-9][0-9]*\ $ ]] || { grep '^READER' "$again"; fail "$name: the compare steps ($got)"; }
  python3 - "$SCRATCH/$name/reader" "$FILES" <<'PY' || fail "$name: library.json"
import json, os, sys
folder, files = sys.argv[1], sys.argv[2]
lib = json.load(open(os.path.join(folder, "library.json")))
entries = lib["entries"] if isinstance(lib, dict) else lib
names = [e["name"] for e in entries]
assert len(entries) == 305, len(entries)  # with the password PDF
assert "lecture.md" not in names, "the removed entry is still there"
assert os.path.exists(os.path.join(files, "Semester 3", "Week 1", "lecture.md")), "the removed file went"
assert "hidden.txt" not in names, "a linked folder was entered"
assert "notes link.docx" in names or "notes.docx" in names, names[:10]
assert not any(n.endswith(".dwg") for n in names)
circ = [e for e in entries if e["name"] == "circulation.pdf"]
assert len(circ) == 1 and circ[0]["last_page"] == 2, circ
essay = [e for e in entries if e["name"] == "essay.odt"][0]
versions = os.path.join(folder, "versions", essay["id"])
assert os.path.isdir(versions) and os.listdir(versions), "no kept version of the essay"
PY
  if [ "$lang" = ar ]; then
    # Lines made only of the student's own texts need no entry: what the
    # script types and looks for (which looks it up too), file names and
    # paths.
    local misses own=(circulation.pdf essay.odt locked.pdf cells.pdf "notes link.docx" lecture.md "Semester 3"
                      "Old notes" heart circ lecture essay "4. Valves" "Paragraph 1 of the essay"
                      "Search every document" "As it was before" changed "$FILES")
    misses=$(cat "$log" "$again" | grep '^UNTRANSLATED ' | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$name/data.json" "${own[@]}" || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi
}

make_files
run en en ''
keep en
keep_again en
check_walk en en
run ar ar '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
keep ar
keep_again ar
check_walk ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  for look in "en_light16 en \"light_theme\": true, \"follow_system_theme\": false, \"font_scale\": 1.6" \
              "en_light10 en \"light_theme\": true, \"follow_system_theme\": false" \
              "en_dark16 en \"font_scale\": 1.6" \
              "ar_dark10 ar "; do
    read -r name lang more <<< "$look"
    run "$name" "$lang" "$more"
    keep "$name"
    keep_again "$name"
    check_walk "$name" "$lang"
  done
fi
echo "library test passed"
