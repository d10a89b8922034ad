#!/usr/bin/env bash
# Books and PDFs through clicks and typing only. Without the PDF engine
# module (a copy of the program in a folder of its own) the library home says
# so and a PDF opens as its text. With it: a typed path opens a PDF whose
# page pictures come from the worker; Bigger and Smaller by the tool buttons
# and by Ctrl+= and Ctrl+-; Page Down and Page Up; a search that marks its
# hits on the page; a password PDF that asks for its password (a wrong one
# is refused); a Word file with a table, a sheet, a Python file, an EPUB with
# a picture and an SVG in the text view; and a 300-page PDF left on page 12
# that opens there again after a restart ("last_page" in library.json). The
# walk runs in English (dark, text size 1.0) and in Arabic (light, 1.6, with
# the miss recorder on), and for the screenshots also in English light at
# 1.6 and 1.0, English dark at 1.6 and Arabic dark at 1.0; each run takes
# its shots wide and at 400 x 800.
#   documents_test.sh PROGRAM MODULE
PROGRAM=$1
MODULE=$2
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/docs_walk.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
[ -f "$MODULE" ] || fail "no PDF engine module at $MODULE"
[ "$(dirname "$MODULE")" = "$(dirname "$PROGRAM")" ] || fail "the module isn't beside the program"
command -v qpdf >/dev/null || fail "qpdf is needed to make the password PDF"
start_xvfb

HERE=$(cd "$(dirname "$0")/../.." && pwd)
FILES="$SCRATCH/files"
# Icon glyphs of the tool buttons: Back (mirrored in Arabic), Smaller, Bigger.
BACK_LTR=$'\xee\x81\x8c'
BACK_RTL=$'\xee\x81\x8d'
SMALLER=$'\xee\x84\xa0'
BIGGER=$'\xee\x85\x81'
MORE=$'\xee\x82\xbb'
# Texts that stay as they are in Arabic: the program's name and the UI
# library's hidden window.
ALLOWED='^(Vardel Dedur|Debug)$'
STATUS="The PDF engine (libvdpdf.so) isn't next to the program, so PDFs open as text."

# The documents: fixtures, a password copy of book.pdf, and a Python file,
# an SVG and an EPUB with a PNG picture written here.
make_files() {
  mkdir -p "$FILES"
  cp "$HERE/tests/pdf/fixtures/book.pdf" "$HERE/tests/pdf/fixtures/long.pdf" \
    "$HERE/tests/docs/fixtures/notes.docx" "$HERE/tests/docs/fixtures/grades.xlsx" "$FILES"/
  qpdf --encrypt user owner 256 -- "$FILES/book.pdf" "$FILES/locked.pdf"
  python3 - "$FILES" <<'PY'
import struct, sys, zipfile, zlib
out = sys.argv[1]
open(out + "/lesson.py", "w").write('''"""Counting cells in a sample."""
import math

# Cells double every generation.
GROWTH = 2


def cells_after(generations, start=1):
    """The cells after some generations."""
    if generations < 0:
        raise ValueError("generations can't be negative")
    return start * GROWTH ** generations


def doubling_time(hours, generations):
    return hours / max(generations, 1)


for g in range(5):
    print(f"after {g} generations: {cells_after(g)} cells")
print("log2 of 1024 is", math.log2(1024))
''')
open(out + "/cell.svg", "w").write('''<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120" viewBox="0 0 200 120">
  <rect x="10" y="10" width="180" height="100" fill="none" stroke="black"/>
  <circle cx="100" cy="60" r="30" fill="none" stroke="black"/>
  <line x1="10" y1="60" x2="70" y2="60" stroke="black"/>
  <text x="120" y="30">Nucleus</text>
</svg>
''')
# A 120 x 80 picture: a green cell with a purple nucleus on pale blue.
w, h = 120, 80
rows = b""
for y in range(h):
    row = b"\x00"
    for x in range(w):
        dx, dy = (x - 60) / 50, (y - 40) / 32
        if (x - 66) ** 2 + (y - 36) ** 2 < 120:
            row += b"\x90\x30\xb0"
        elif dx * dx + dy * dy < 1:
            row += b"\x40\xc0\x50"
        else:
            row += b"\xd8\xe8\xf8"
    rows += row
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
with zipfile.ZipFile(out + "/cells.epub", "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
               'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
               'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
    z.writestr("OEBPS/content.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
               'version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
               '<dc:identifier id="id">cells-1</dc:identifier><dc:title>A Look at Cells</dc:title>'
               '<dc:language>en</dc:language></metadata><manifest>'
               '<item id="c1" href="text/one.xhtml" media-type="application/xhtml+xml"/>'
               '<item id="pic" href="images/cell.png" media-type="image/png"/></manifest>'
               '<spine><itemref idref="c1"/></spine></package>')
    z.writestr("OEBPS/text/one.xhtml", '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml">'
               '<head><title>One</title></head><body><h1>A look at cells</h1>'
               '<p>Under a microscope a cell shows its nucleus.</p>'
               '<p><img src="../images/cell.png" alt="A cell under the microscope"/></p>'
               '<p>The nucleus is the dark part near the middle.</p></body></html>')
    z.writestr("OEBPS/images/cell.png", png)
PY
}

# open_file FILE TEXT: "Open" on the library home, the path typed into the
# dialog's field (its hint, or the path typed before), Enter, and a wait
# until TEXT shows.
PREVIOUS=
open_file() {
  open_path "${PREVIOUS:+files/$PREVIOUS}" "$FILES/$1"
  say "wait_text 10 $2" "frames 3"
  PREVIOUS=$1
}
back() { say "clicktext $BACK" "frames 3"; }

# The documents the walk opens, and the texts of theirs it waits for.
DOC_FILES=(book.pdf locked.pdf notes.docx grades.xlsx lesson.py cells.epub cell.svg long.pdf)
DOC_TEXTS=("Holds the DNA" "Exam date" "cells_after(generations, start=" "Under a microscope a cell shows its nucleus."
           "Nucleus")
walk() {
  say "frames 10" "key Ctrl9" "frames 5" "screen" "reader"
  open_file book.pdf "=/ 4"
  say "idle 1" "frames 3" "reader"
  say "# Bigger and Smaller, by the buttons and by the keys"
  say "clicktext $BIGGER" "frames 3" "reader" "clicktext $SMALLER" "frames 3" "reader"
  say "key CtrlEqual" "frames 3" "reader" "key CtrlMinus" "frames 3" "reader"
  say "# back to Fit width through the zoom list"
  say "clicktext =100%" "frames 3" "clicktext =Fit width" "frames 3" "reader"
  say "key PageDown" "frames 3" "reader" "key PageDown" "frames 3" "reader" "key PageUp" "frames 3" "reader"
  say "clicktext Search this document" "type mitochondria" "key Enter" "frames 3" "idle 1" "frames 3" "reader"
  shot pdf 1
  say "# Show as text from the More menu, and back to the pictures"
  say "clicktext $MORE" "frames 3" "clicktext Show as text" "frames 3" "reader"
  say "clicktext $MORE" "frames 3" "clicktext Show as text" "frames 3" "reader"
  back
  say "# the password PDF: its text with the prompt; a wrong password, then the right one"
  open_file locked.pdf "Type its password to see the pages as they look."
  say "reader"
  shot password
  say "type wrong" "key Enter" "wait_text 5 That password isn't right." "frames 3" "reader"
  say "key Tab" "key CtrlA" "type user" "key Enter" "frames 5" "idle 1" "frames 3" "reader"
  back
  open_file notes.docx "=${DOC_TEXTS[0]}"
  say "# a misspelt search: no matches, and the word it suggests; then Clear"
  say "clicktext Search this document" "type ribosme" "key Enter" "frames 3" "wait_text 3 No matches for \"ribosme\".  Did you mean:"
  say "clicktext =ribosome" "frames 3" "reader" "clicktext $CLEAR" "frames 3" "reader"
  shot prose
  back
  open_file grades.xlsx "=${DOC_TEXTS[1]}"
  say "reader"
  shot sheet
  back
  open_file lesson.py "${DOC_TEXTS[2]}"
  say "# the number of its seventh line, an empty one"
  say "wait_text 3 =7" "reader"
  shot code
  back
  open_file cells.epub "${DOC_TEXTS[3]}"
  say "frames 3" "reader"
  shot epub
  back
  open_file cell.svg "=${DOC_TEXTS[4]}"
  say "reader"
  shot svg
  back
  shot home
  say "# the long PDF left on page 12"
  open_file long.pdf "=/ 300"
  say "clicktext =1" "key CtrlA" "type 12" "key Enter" "frames 5" "reader"
}

# run NAME LANG MORE: the whole walk on a fresh data folder.
run() {
  NAME=$1
  local lang=$2 more=$3 data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$1.txt"
  PREVIOUS=
  BACK=$BACK_LTR
  # The search's Clear, translated in a context of its own.
  CLEAR=Clear
  if [ "$lang" = ar ]; then BACK=$BACK_RTL CLEAR="امسح البحث"; fi
  make_data "$data" "$lang" "$more"
  : > "$SCRIPT"
  say "untranslated"
  walk
  say "untranslated" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$1.log" "$1" 120
}

# The READER lines of a log, one a line, with only the named fields.
reader_lines() {
  local log=$1
  shift
  grep '^READER ' "$log" | while read -r line; do
    local out=() f
    for f in "$@"; do out+=("$(sed -n "s/.* $f=\([^ ]*\).*/$f=\1/p" <<< "$line")"); done
    echo "${out[*]}"
  done
}

check_walk() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  if grep -q '^WAIT_TEXT_MISSING' "$log"; then grep '^WAIT_TEXT' "$log"; fail "$name: a text never showed"; fi
  grep -qx 'SCREEN documents' "$log" || fail "$name: Ctrl+9 didn't open Books and PDFs"
  local got want
  got=$(reader_lines "$log" open pdf pictures page count zoom)
  want="open=0 pdf=0 pictures=0 page=0 count=0 zoom=Fit
open=1 pdf=1 pictures=1 page=0 count=4 zoom=Fit
open=1 pdf=1 pictures=1 page=0 count=4 zoom=120%
open=1 pdf=1 pictures=1 page=0 count=4 zoom=100%
open=1 pdf=1 pictures=1 page=0 count=4 zoom=120%
open=1 pdf=1 pictures=1 page=0 count=4 zoom=100%
open=1 pdf=1 pictures=1 page=0 count=4 zoom=Fit
open=1 pdf=1 pictures=1 page=1 count=4 zoom=Fit
open=1 pdf=1 pictures=1 page=2 count=4 zoom=Fit
open=1 pdf=1 pictures=1 page=1 count=4 zoom=Fit"
  [ "$(head -n 10 <<< "$got")" = "$want" ] || { grep '^READER' "$log"; fail "$name: the PDF's steps"; }
  # The search: hits, and their rectangles known on the page it went to.
  local search
  search=$(sed -n 11p <<< "$(reader_lines "$log" hits marks)")
  [[ $search =~ ^hits=[1-9][0-9]*\ marks=1$ ]] || { grep '^READER' "$log"; fail "$name: search gave '$search'"; }
  # Show as text and back; the password PDF; the text view's documents
  # (a suggested word found in the Word file, then the search cleared); the
  # long PDF.
  got=$(reader_lines "$log" pdf as_text password hits kind sheet code book_pictures name | sed -n '12,$p')
  want="pdf=1 as_text=1 password=0 hits=2 kind=PDF sheet=0 code=0 book_pictures=0 name=book.pdf
pdf=1 as_text=0 password=0 hits=2 kind=PDF sheet=0 code=0 book_pictures=0 name=book.pdf
pdf=0 as_text=0 password=1 hits=0 kind=PDF sheet=0 code=0 book_pictures=0 name=locked.pdf
pdf=0 as_text=0 password=1 hits=0 kind=PDF sheet=0 code=0 book_pictures=0 name=locked.pdf
pdf=1 as_text=0 password=0 hits=0 kind=PDF sheet=0 code=0 book_pictures=0 name=locked.pdf
pdf=0 as_text=0 password=0 hits=1 kind=Word sheet=0 code=0 book_pictures=0 name=notes.docx
pdf=0 as_text=0 password=0 hits=0 kind=Word sheet=0 code=0 book_pictures=0 name=notes.docx
pdf=0 as_text=0 password=0 hits=0 kind=Spreadsheet sheet=1 code=0 book_pictures=0 name=grades.xlsx
pdf=0 as_text=0 password=0 hits=0 kind=Code sheet=0 code=1 book_pictures=0 name=lesson.py
pdf=0 as_text=0 password=0 hits=0 kind=EPUB sheet=0 code=0 book_pictures=1 name=cells.epub
pdf=0 as_text=0 password=0 hits=0 kind=SVG sheet=0 code=0 book_pictures=0 name=cell.svg
pdf=1 as_text=0 password=0 hits=0 kind=PDF sheet=0 code=0 book_pictures=0 name=long.pdf"
  [ "$got" = "$want" ] || { grep '^READER' "$log"; diff <(echo "$want") <(echo "$got") || true; fail "$name: the documents' steps"; }
  # Page pictures of the password PDF once its password was typed, and of the long PDF.
  [ "$(reader_lines "$log" pictures | sed -n '16p;$p' | tr '\n' ' ')" = "pictures=1 pictures=1 " ] ||
    fail "$name: no page pictures after the password, or of the long PDF"
  [ "$(reader_lines "$log" page count | tail -n 1)" = "page=11 count=300" ] || fail "$name: page 12 of the long PDF"
  if [ "$lang" = ar ]; then
    # A line made only of the student's own texts needs no entry: file
    # names, what the documents hold (the script looks for some of it, which
    # looks it up too; the search suggests one of its words) and their page
    # labels (the sheet's name).
    local misses file own=("${DOC_TEXTS[@]}" Grades ribosome)
    for file in "${DOC_FILES[@]}"; do own+=("$file" "files/$file"); done
    misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$SCRATCH/$name/data.json" "${own[@]}" || true)
    [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  fi
}

# The long PDF again after a restart on the same data folder: it opens at
# page 12, as library.json remembers.
run_again() {
  NAME=$1_again
  local data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$NAME.txt"
  PREVIOUS=
  : > "$SCRIPT"
  say "frames 10" "key Ctrl9" "frames 5"
  open_file long.pdf "=/ 300"
  say "frames 5" "reader" "quit"
  run_program "$data" "$SCRIPT" "$SCRATCH/$NAME.log" "$NAME" 60
  clicks_found "$SCRATCH/$NAME.log" "$NAME"
  [ "$(reader_lines "$SCRATCH/$NAME.log" pdf page count name)" = "pdf=1 page=11 count=300 name=long.pdf" ] ||
    { grep '^READER\|^WAIT' "$SCRATCH/$NAME.log"; fail "$NAME: the long PDF didn't open on page 12"; }
  python3 - "$data/reader/library.json" <<'PY' || fail "$NAME: library.json"
import json, sys
lib = json.load(open(sys.argv[1]))
entries = lib["entries"] if isinstance(lib, dict) and "entries" in lib else lib
found = [e for e in entries if e.get("name") == "long.pdf"]
assert len(found) == 1 and found[0]["last_page"] == 11, found
PY
}

# Without the module: a copy of the program and its fonts in a folder of
# their own.
run_without_module() {
  NAME=nomodule
  local folder="$SCRATCH/program" data="$SCRATCH/nomodule"
  mkdir -p "$folder"
  cp "$PROGRAM" "$folder"/
  cp -r "$(dirname "$PROGRAM")/fonts" "$folder"/
  SCRIPT="$SCRATCH/$NAME.txt"
  PREVIOUS=
  make_data "$data" en ''
  : > "$SCRIPT"
  say "frames 10" "key Ctrl9" "frames 5" "wait_text 5 $STATUS"
  shot home
  open_file book.pdf "=/ 4"
  say "reader" "quit"
  PROGRAM="$folder/$(basename "$PROGRAM")" run_program "$data" "$SCRIPT" "$SCRATCH/$NAME.log" "$NAME" 60
  clicks_found "$SCRATCH/$NAME.log" "$NAME"
  grep -q '^WAIT_TEXT_MISSING' "$SCRATCH/$NAME.log" && fail "$NAME: no engine status on the library home"
  [ "$(reader_lines "$SCRATCH/$NAME.log" open pdf count kind)" = "open=1 pdf=0 count=4 kind=PDF" ] ||
    { grep '^READER\|^WAIT' "$SCRATCH/$NAME.log"; fail "$NAME: the PDF didn't open as text"; }
}

make_files
run_without_module
keep nomodule
run en en ''
keep en
check_walk en en
run_again en
run ar ar '"light_theme": true, "follow_system_theme": false, "font_scale": 1.6'
keep ar
check_walk ar ar
if [ -n "${KEEP_SHOTS:-}" ]; then
  # Only for looking at: the other themes and sizes.
  for look in "en_light16 en \"light_theme\": true, \"follow_system_theme\": false, \"font_scale\": 1.6" \
              "en_light10 en \"light_theme\": true, \"follow_system_theme\": false" \
              "en_dark16 en \"font_scale\": 1.6" \
              "ar_dark10 ar "; do
    read -r name lang more <<< "$look"
    run "$name" "$lang" "$more"
    keep "$name"
    check_walk "$name" "$lang"
  done
fi
echo "documents test passed"
