#!/usr/bin/env bash
# A student uses the reader's PDF tools through clicks and keys only:
# organises the pages of a lecture (picks one, turns it, moves it earlier,
# drags another to the front, adds the pages of a second PDF by its path)
# and saves them as one merged PDF, then splits that into files of a page; draws a signature on the pad and clicks the page, which makes
# "(signed).pdf"; fills in a form made by LibreOffice, ticks "Flatten" and
# saves it; opens a protected PDF with its password and makes a copy without
# it; gives the lecture a new password with printing turned off (two
# different passwords first, then the same) and opens the protected copy
# with it; has the AI read a scanned page (the fake AI server answers late), opens
# another document meanwhile, and saves what was read to Materials. The new
# files (the protected copy with qpdf and pdftotext), the scan's kept text
# and data.json are checked afterwards.
# Runs English light at text size 1.0 and Arabic dark at 1.6 (with the miss
# recorder on); KEEP_SHOTS=DIR keeps the shots and also runs English dark at
# 1.6.
#   pdftools_flow_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
FIXTURES=$(cd "$(dirname "$0")/../pdf/fixtures" && pwd)
# The password the protected copy asks for.
NEW_PASSWORD=tulip-42

SCANNED="Chapter 5: Photosynthesis. Plants make sugar from light, water and carbon dioxide."
python3 - "$SCRATCH/replies.json" "$SCANNED" <<'PY'
import json, sys
# The page reading answers 8 s late, so another document is opened meanwhile.
json.dump([["This is a scanned page.", sys.argv[2], 8]], open(sys.argv[1], "w"))
PY
start_fake_ai "@$SCRATCH/replies.json" "$SCRATCH/asked"

# Glyphs of the icon font: the reader's "More", and the organise view's
# turn right and move earlier (an arrow to the left, or to the right in
# Arabic).
MORE=$'\xee\x82\xbb'
TURN_RIGHT=$'\xee\x85\x8d'
# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the key hints of the sidebar, page numbers, and the
# student's own (file names, the form's own fields and options, the
# signature's caption and what the AI read).
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|down|[0-9]+|/ [0-9]+|.*\.pdf.*|lecture.*|extra.*|form|locked|scan|Name|Agree|Size|S|L|Colour|City|Paris|Rome|Red|Green|Blue|Ada|Grace|Signed .*|\[Page 1\].*|Chapter 5.*|[0-9]+ +\(.*)$'

# make_docs DIR: the documents the student works on.
make_docs() {
  local d=$1/docs
  mkdir -p "$d"
  cp "$FIXTURES/book.pdf" "$d/lecture.pdf"
  qpdf --empty --pages "$FIXTURES/textbook.pdf" 1-2 -- "$d/extra.pdf"
  cp "$FIXTURES/form.pdf" "$d/form.pdf"
  qpdf --encrypt user owner 256 -- "$FIXTURES/book.pdf" "$d/locked.pdf"
  python3 - "$d/scan.pdf" <<'PY'
import sys, zlib
# One page that is only a picture: grey lines like a photographed page.
w, h = 300, 400
rows = b"".join(b"\0" + bytes([90 if (y // 12) % 3 == 0 and 30 < x < 270 else 245 for x in range(w)])
                for y in range(h))
img = zlib.compress(rows)
content = b"q 612 0 0 792 0 0 cm /Im1 Do Q"
bodies = [b"<< /Type /Catalog /Pages 2 0 R >>",
          b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 4 0 R >> >> "
          b"/Contents 5 0 R >>",
          (f"<< /Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceGray /BitsPerComponent 8 "
           f"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns {w} >> /Length {len(img)} >>\nstream\n"
           ).encode() + img + b"\nendstream",
          f"<< /Length {len(content)} >>\nstream\n".encode() + content + b"\nendstream"]
out, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(bodies, 1):
    offsets.append(len(out))
    out += f"{n} 0 obj\n".encode() + body + b"\nendobj\n"
xref = len(out)
out += f"xref\n0 {len(bodies) + 1}\n0000000000 65535 f \n".encode()
out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
out += f"trailer\n<< /Size {len(bodies) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(sys.argv[1], "wb").write(out)
PY
}

# run NAME LANGUAGE MORE
run() {
  local name=$1 lang=$2 data="$SCRATCH/$1"
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token"'"${3:+, $3}"
  make_docs "$data"
  # the split's notice as drawn
  local docs size="1280 820" saved6="Saved 6 files in" reading="The AI is reading 1 page..."
  local saved_protected="Saved lecture (protected).pdf"
  local earlier=$'\xee\x81\x8c'
  if [ "$lang" = ar ]; then
    saved6="حُفظت 6 ملفات في" reading="يقرأ الذكاء الاصطناعي صفحة واحدة..." earlier=$'\xee\x81\x8d'
    saved_protected="حُفظ الملف: lecture (protected).pdf"
  fi
  : > "$SCRATCH/asked"
  docs=$(cd "$data/docs" && pwd -P)
  [[ "$3" != *1.6* ]] || size="1280 1200"
  {
    echo "untranslated"
    echo "size $size"
    echo "frames 3"
    echo "open documents"
    echo "frames 3"
    echo "drop $docs/lecture.pdf"
    echo "wait_text 10 =lecture.pdf"
    echo "frames 10"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "shot $SCRATCH/$name-menu.ppm"
    echo "# organise: page 2 picked, turned right and moved to the front; page 4 dragged before it"
    echo "clicktext Organise pages"
    echo "frames 10"
    echo "clicktext =2"
    echo "frames 2"
    echo "clicktext $TURN_RIGHT"
    echo "frames 2"
    echo "clicktext $earlier"
    echo "frames 2"
    echo "dragtext =4 => =1"
    echo "frames 3"
    echo "shot $SCRATCH/$name-organise-one.ppm"
    echo "clicktext Add a PDF: its full path"
    echo "type $docs/extra.pdf"
    echo "key Enter"
    echo "frames 20"
    echo "shot $SCRATCH/$name-organise-two.ppm"
    echo "clicktext Save as a new PDF"
    echo "frames 3"
    echo "wait_text 20 =lecture (merged).pdf"
    echo "frames 10"
    echo "reader"
    echo "# split the merged PDF into files of one page"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Organise pages"
    echo "frames 10"
    echo "clicktext =Split"
    echo "frames 3"
    echo "wait_text 20 $saved6"
    echo "frames 3"
    echo "reader"
    echo "# a signature drawn on the pad and put on the first page"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Sign..."
    echo "frames 5"
    echo "dragtext sign here => Draw your signature in the box, then click on the page where it goes."
    echo "frames 3"
    echo "shot $SCRATCH/$name-signature.ppm"
    echo "clicktext Put it on a page"
    echo "frames 3"
    echo "click 760 420"
    echo "frames 3"
    echo "wait_text 20 =lecture (signed).pdf"
    echo "frames 10"
    echo "reader"
    echo "# the form: a new name, the box ticked, Large, Rome, flattened"
    echo "drop $docs/form.pdf"
    echo "wait_text 10 =form.pdf"
    echo "frames 10"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Fill in the form"
    echo "frames 5"
    echo "wait_text 10 Flatten (it can't be changed after)"
    echo "clicktext =Ada"
    echo "key CtrlA"
    echo "type Grace"
    echo "key Tab"
    echo "clicktext =Agree"
    echo "clicktext =L"
    echo "clicktext =Paris"
    echo "frames 3"
    echo "clicktext =Rome"
    echo "frames 3"
    echo "clicktext Flatten (it can't be changed after)"
    echo "frames 3"
    echo "shot $SCRATCH/$name-form.ppm"
    echo "clicktext Save the filled-in copy"
    echo "frames 3"
    echo "wait_text 20 =form (filled).pdf"
    echo "frames 10"
    echo "reader"
    echo "# the protected PDF, opened with its password, copied without it"
    echo "drop $docs/locked.pdf"
    echo "frames 10"
    echo "type user"
    echo "key Enter"
    echo "wait_text 10 =locked.pdf"
    echo "frames 10"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Password..."
    echo "frames 5"
    echo "shot $SCRATCH/$name-password.ppm"
    echo "clicktext A copy without the password"
    echo "frames 3"
    echo "wait_text 20 =locked (no password).pdf"
    echo "frames 10"
    echo "reader"
    echo "# the lecture protected with a new password, printing off; two different passwords first"
    echo "drop $docs/lecture.pdf"
    echo "wait_text 10 =lecture.pdf"
    echo "frames 10"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Password..."
    echo "frames 5"
    echo "clicktext Permissions and an owner password"
    echo "frames 3"
    echo "# the dialog grows downward from where it was centred, past the bottom of an 820-pixel window:"
    echo "# its title is dragged up to the reader's top bar to bring the buttons into view"
    echo "dragtext =Password => =lecture.pdf"
    echo "frames 3"
    echo "clicktext =Printing"
    echo "frames 2"
    echo "clicktext Password to open it"
    echo "type $NEW_PASSWORD"
    echo "clicktext The same again"
    echo "type ${NEW_PASSWORD}x"
    echo "frames 3"
    echo "wait_text 5 The two passwords aren't the same."
    echo "shot $SCRATCH/$name-password-check.ppm"
    echo "key CtrlA"
    echo "type $NEW_PASSWORD"
    echo "frames 3"
    echo "clicktext Make the protected copy"
    echo "frames 3"
    echo "wait_text 20 $saved_protected"
    echo "wait_text 10 Type its password to see the pages as they look."
    echo "frames 3"
    echo "reader"
    echo "type $NEW_PASSWORD"
    echo "key Enter"
    echo "wait_text 10 =/ 4"
    echo "frames 10"
    echo "reader"
    echo "# the scanned page read by the AI while another document is opened"
    echo "drop $docs/scan.pdf"
    echo "wait_text 10 =scan.pdf"
    echo "frames 10"
    echo "clicktext $MORE"
    echo "frames 3"
    echo "clicktext Read this page with the AI (a scan)"
    echo "frames 3"
    echo "wait_text 5 $reading"
    echo "drop $docs/lecture.pdf"
    echo "wait_text 10 =lecture.pdf"
    echo "frames 3"
    echo "reader"
    echo "wait_text 30 Save to Materials"
    echo "frames 3"
    echo "shot $SCRATCH/$name-read.ppm"
    echo "clicktext Save to Materials"
    echo "frames 3"
    echo "reader"
    echo "toasts"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 300
  found "$SCRATCH/$name.log" "$name"
  no_misses "$SCRATCH/$name.log" "$name"
}

check() {
  local name=$1
  local py_args=("$SCRATCH/$name.log" "$SCRATCH/$name" "$SCRATCH/asked" "$SCANNED" "$NEW_PASSWORD")
  python3 - "${py_args[@]}" <<'PY' || fail "$name: see above"
import json, os, subprocess, sys
log, data, asked, scanned, password = sys.argv[1:6]
docs = os.path.realpath(os.path.join(data, "docs"))
lines = open(log, encoding="utf-8").read().splitlines()
bad = []
def want(got, wanted, what):
    if got != wanted:
        bad.append(f"{what}:\n    got    {got}\n    wanted {wanted}")
def fields(line):
    out = {}
    for kv in line.split(" ")[1:]:
        if "=" in kv:
            k, v = kv.split("=", 1)
            out[k] = v
    return out
def run(*args):
    return subprocess.run(args, capture_output=True, text=True)
def text_of(path, page=None):
    pages = ["-f", str(page), "-l", str(page)] if page else []
    return run("pdftotext", *pages, path, "-").stdout
def checked(path):
    r = run("qpdf", "--check", path)
    if r.returncode != 0 or "WARNING" in r.stdout + r.stderr:
        bad.append(f"qpdf --check {os.path.basename(path)}: {r.returncode}\n{r.stdout}{r.stderr}")
readers = [l for l in lines if l.startswith("READER ")]
names = [l.split(" name=", 1)[1] for l in readers]
want(names, ["lecture (merged).pdf", "lecture (merged).pdf", "lecture (signed).pdf", "form (filled).pdf",
             "locked (no password).pdf", "lecture (protected).pdf", "lecture (protected).pdf", "lecture.pdf",
             "lecture.pdf"], "the documents open after each tool")
# The protected copy opened asking for its password, and with it as a PDF of four pages.
if len(readers) >= 7:
    want([fields(readers[5]).get(k) for k in ("password", "pdf")], ["1", "0"], "the protected copy before its password")
    want([fields(readers[6]).get(k) for k in ("password", "pdf", "count")], ["0", "1", "4"],
         "the protected copy with its password")

# The merge: lecture's pages 4, 2 (turned), 1, 3, then extra's two.
merged = os.path.join(docs, "lecture (merged).pdf")
checked(merged)
pages = json.loads(run("qpdf", "--json", "--json-key=pages", merged).stdout)["pages"]
want(len(pages), 6, "pages of the merged PDF")
book = os.path.join(docs, "lecture.pdf")
firsts = [text_of(book, p).split("\n")[0] for p in (4, 2, 1, 3)]
want([text_of(merged, p).split("\n")[0] for p in (1, 2, 3, 4)], firsts, "the merged PDF's first lines")
objects = json.loads(run("qpdf", "--json", "--json-key=qpdf", merged).stdout)["qpdf"][1]
want([objects["obj:" + p["object"]]["value"].get("/Rotate") for p in pages], [None, 90, None, None, None, None],
     "the pages' /Rotate")
if "Chapter 1" not in text_of(merged, 5):
    bad.append("the merged PDF's fifth page isn't extra.pdf's first")
# The split: six files of one page, beside the source.
for k in range(1, 7):
    part = os.path.join(docs, f"lecture (part {k}).pdf")
    if not os.path.exists(part):
        bad.append(f"no {os.path.basename(part)}")
        continue
    checked(part)
    want(len(json.loads(run("qpdf", "--json", "--json-key=pages", part).stdout)["pages"]), 1, f"pages of part {k}")
# The signature: its caption on the first page of the signed copy.
signed = os.path.join(docs, "lecture (signed).pdf")
checked(signed)
if "Signed " not in text_of(signed, 1):
    bad.append("no caption on the signed page")
# The form: filled and flattened.
filled = os.path.join(docs, "form (filled).pdf")
checked(filled)
text = text_of(filled)
want(["Grace" in text, "Rome" in text], [True, True], "the flattened values in the text")
acro = json.loads(run("qpdf", "--json", "--json-key=acroform", filled).stdout)["acroform"]
want(acro.get("fields", []), [], "fields left after flattening")
# The copy without the password.
free = os.path.join(docs, "locked (no password).pdf")
checked(free)
enc = run("qpdf", "--show-encryption", free).stdout
want("File is not encrypted" in enc, True, "the copy without the password is not encrypted")
# The protected copy: AES-128 at revision 4, printing not allowed, refused without the password, and the
# lecture's text with it.
protected = os.path.join(docs, "lecture (protected).pdf")
r = run("qpdf", "--check", protected)
want([r.returncode != 0, "invalid password" in r.stdout + r.stderr], [True, True],
     "qpdf --check of the protected copy without a password refused")
r = run("qpdf", "--check", "--password=" + password, protected)
if r.returncode != 0 or "WARNING" in r.stdout + r.stderr:
    bad.append(f"qpdf --check --password of the protected copy: {r.returncode}\n{r.stdout}{r.stderr}")
enc = run("qpdf", "--show-encryption", "--password=" + password, protected).stdout
shown = {}
for l in enc.splitlines():
    for sep in (" = ", ": "):
        if sep in l:
            shown.setdefault(*l.split(sep, 1))
            break
want([shown.get(k) for k in ("R", "P", "print low resolution", "print high resolution", "extract for any purpose",
                             "modify other", "modify document assembly", "stream encryption method")],
     ["4", "-3088", "not allowed", "not allowed", "allowed", "not allowed", "not allowed", "AESv2"],
     "qpdf --show-encryption of the copy")
want(run("pdftotext", "-upw", password, protected, "-").stdout, text_of(book), "the protected copy's text")
# The scan: one request with the page's picture; its text kept with the scan.
requests = [json.loads(l) for l in open(asked, encoding="utf-8").read().splitlines() if l]
reads = [r for r in requests if "messages" in r and "This is a scanned page." in r["messages"][-1]["content"]]
want(len(reads), 1, "requests to read the scan")
kept = os.path.join(data, "reader")
texts = [json.load(open(os.path.join(kept, f))) for f in os.listdir(kept) if f.endswith(".json") and f != "library.json"]
scans = [t for t in texts if t.get("name") == "scan.pdf"]
want(bool(scans) and any(scanned in p.get("text", "") for p in scans[0].get("pages", [])), True,
     "the scan's kept text holds what the AI read")
notes = [r for r in json.load(open(os.path.join(data, "data.json")))["collections"].get("notes", [])
         if not r.get("deleted")]
want([(n["title"], scanned in n["body"]) for n in notes], [("scan (read with the AI)", True)], "the note saved")
if bad:
    print(*bad, sep="\n")
    sys.exit(1)
PY
  keep "$name"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
keep_shots_on_failure
run en10 en "$LIGHT"
check en10
run ar16 ar "$DARK, \"font_scale\": 1.6"
check ar16
if [ -n "${KEEP_SHOTS:-}" ]; then
  run en16 en "$DARK, \"font_scale\": 1.6"
  check en16
fi
