#!/usr/bin/env bash
# A student makes and listens to audio overviews through clicks and keys only,
# against the fake AI server (scripts, answers and the server's voices):
# New → Book or PDF → the 200-page PDF of the library, pages 10 to 110 kept as
# 10 to 69, in Arabic → "Make it" → the progress page's three steps → back on
# the list it is "Being made"; a second one of a whole subject waits its turn
# and then fails (the AI refuses it) with its actions; the first one is then
# "Ready to listen". Played from its row, the Cards screen shows the mini
# player with its title and time, which pauses from the bar and opens the
# player page; a transcript line click seeks to its start, the five speeds,
# a typed question to the hosts pauses the overview, plays the answer and
# resumes at the exact position; "Share the sound" writes it into "exports";
# deleting the loaded overview stops the sound and hides the mini player;
# and the quiz results' "Listen to my mistakes" opens the form on "My
# mistakes" with those questions. data.json is checked afterwards.
# Runs English light at text size 1.0 and Arabic dark at 1.6 (with the miss
# recorder on); KEEP_SHOTS=DIR keeps the shots and also runs English dark at
# 1.6.
#   listen_flow_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The hosts' conversation (Arabic, as the overview is asked for in Arabic),
# their answer to the question, and the refusal of the subject's overview
# (its note is about Ohm's law).
python3 - "$SCRATCH/replies.json" <<'PY'
import json, sys
script = [{"host": 1, "text": "مرحبا، اليوم نتحدث عن الحركة والقوة."},
          {"host": 2, "text": "القوة تغير حركة الجسم، هذا هو القانون الأول."},
          {"host": 1, "text": "وماذا عن التسارع عندما تزداد القوة؟"},
          {"host": 2, "text": "يزداد التسارع كلما زادت القوة على الكتلة نفسها."},
          {"host": 1, "text": "إذن الكتلة الكبيرة تحتاج قوة أكبر."},
          {"host": 2, "text": "بالضبط، وهذا ما نراه في كل يوم."}]
answer = [{"host": 2, "text": "لأن الشحنة لا تضيع في السلك."},
          {"host": 1, "text": "فكرة جميلة، لنكمل الآن."}]
# The script takes 12 s to come, so the second overview is asked for while
# the first is still being written, however slow the machine.
json.dump([["Why does the current", json.dumps(answer, ensure_ascii=False), 1], ["Ohm", "!fail", 1],
           ["", json.dumps(script, ensure_ascii=False), 12]], open(sys.argv[1], "w"), ensure_ascii=False)
PY
export REPLIES="$SCRATCH/replies.json"
start_fake_ai "@$REPLIES" "$SCRATCH/asked"

# Glyphs of the icon font: play, pause, and the headphones of a row without
# a course.
HEADPHONES=$'\xee\x83\xb5'
PLAY=$'\xee\x85\x80'
PAUSE=$'\xee\x84\xb2'
TITLE="physics.pdf, pages 10 to 69"
QUESTION="Why does the current stay the same?"
LINE3="وماذا عن التسارع عندما تزداد القوة؟"
LINE1="مرحبا، اليوم نتحدث عن الحركة والقوة."
# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window, the key hints of the sidebar and of a true/false question,
# the fake server's error, and the student's own (the book's name, the
# overview's title, the course, the note, the questions).
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9]|T|F|down|physics\.pdf.*|Electricity|EL|ELEC|Ohm.*|Why does.*|Physics quiz|A force can change motion\.|Mass resists a change of motion\.|[0-9]+|[0-9][0-9.]*x)$'

# make_data DATA LANGUAGE MORE: settings at the fake server with its voices,
# the 200-page PDF in the library (its text read), a course with a note and
# an exam in ten days, and a bank of two true/false questions.
make_data() {
  local data=$1
  mkdir -p "$data"
  write_settings "$data" "$2" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token", "listen_voices": 0, "tts_provider": 0'"${3:+, $3}"
  python3 - "$data" <<'PY'
import json, os, sys, time
data = sys.argv[1]
path = os.path.realpath(os.path.join(data, "physics.pdf"))
# A plain PDF of 200 pages, each with a line of text.
objs, kids = [], []
def add(body):
    objs.append(body)
    return len(objs)
font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
pages_at = add(None)
for i in range(200):
    text = f"BT /F1 18 Tf 72 720 Td (Page {i + 1}: force and motion) Tj ET".encode()
    content = add(f"<< /Length {len(text)} >>\nstream\n{text.decode()}\nendstream")
    kids.append(add(f"<< /Type /Page /Parent {pages_at} 0 R /MediaBox [0 0 612 792] "
                    f"/Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R >>"))
objs[pages_at - 1] = f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count 200 >>"
root = add(f"<< /Type /Catalog /Pages {pages_at} 0 R >>")
out, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += f"{n} 0 obj\n{body}\nendobj\n".encode()
xref = len(out)
out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n".encode()
out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
out += f"trailer\n<< /Size {len(objs) + 1} /Root {root} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(path, "wb").write(out)
h = 0xcbf29ce484222325
for b in path.encode():
    h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
book = "%016x" % h
st = os.stat(path)
pages = [{"label": str(i + 1), "text": f"Page {i + 1}: force and motion. A force changes how a body moves."}
         for i in range(200)]
os.makedirs(os.path.join(data, "reader"), exist_ok=True)
json.dump({"name": "physics.pdf", "kind": "PDF", "pages": pages},
          open(os.path.join(data, "reader", book + ".json"), "w"))
json.dump({"entries": [{"id": book, "path": path, "name": "physics.pdf", "kind": "PDF", "pages": 200,
                        "last_page": 0, "words": 2600, "opened_at": int(time.time() * 1000),
                        "size": st.st_size, "modified": st.st_mtime_ns // 10**9,
                        "modified_ns": st.st_mtime_ns % 10**9}]},
          open(os.path.join(data, "reader", "library.json"), "w"))
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
collections = {
    "subjects": [rec(id="s1", name="Electricity", short="ELEC", exam_day=today + 10)],
    "notes": [rec(id="n1", title="Ohm's law", subject_id="s1",
                  body="Ohm's law: the current through a resistor is the voltage over the resistance.")],
    "banks": [rec(id="b1", name="Physics quiz")],
    "questions": [rec(id="q1", bank_id="b1", subject_id="s1", type="tf", stem="A force can change motion.",
                      options=["True", "False"], answer=0),
                  rec(id="q2", bank_id="b1", subject_id="s1", type="tf", stem="Mass resists a change of motion.",
                      options=["True", "False"], answer=0)],
}
json.dump({"format": 1, "collections": collections}, open(os.path.join(data, "data.json"), "w"), indent=1)
open(os.path.join(data, "book"), "w").write(book)
PY
}

# run NAME LANGUAGE MORE
run() {
  local name=$1 lang=$2 data="$SCRATCH/$1"
  make_data "$data" "$lang" "$3"
  : > "$SCRATCH/asked"
  # what counts say as drawn, and the list's "New" (an entry of its own: the
  # cards' one is feminine)
  local size="1280 820" new="=New" pages="200 pages" start="Start 2 questions" mistakes="2 questions from your quiz"
  if [ "$lang" = ar ]; then
    new="=جديد" pages="200 صفحة" start="ابدأ سؤالين" mistakes="سؤالان من اختبارك"
  fi
  [[ "$3" != *1.6* ]] || size="1280 1200"
  {
    echo "untranslated"
    echo "size $size"
    echo "frames 3"
    echo "open listen"
    echo "frames 3"
    echo "wait_text 5 Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New."
    echo "shot $SCRATCH/$name-list-empty.ppm"
    echo "# a new overview of pages 10 to 110 of the PDF, in Arabic"
    echo "clicktext $new"
    echo "frames 3"
    echo "wait_text 5 =physics.pdf"
    echo "wait_text 5 $pages"
    echo "clicknear 60 0 =Pages"
    echo "key Ctrl+A"
    echo "type 10"
    echo "key Tab"
    echo "key Ctrl+A"
    echo "type 110"
    echo "key Tab"
    echo "frames 3"
    echo "wait_text 2 =69"
    echo "clicktext =العربية"
    echo "frames 3"
    echo "shot $SCRATCH/$name-form-doc.ppm"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext =Make it"
    echo "frames 3"
    echo "wait_text 5 Writing the conversation"
    echo "wait_text 1 Reading the material"
    echo "wait_text 1 Recording the voices"
    echo "listen"
    echo "shot $SCRATCH/$name-progress.ppm"
    echo "clicktext =Listen"
    echo "frames 3"
    echo "wait_text 2 Being made"
    echo "shot $SCRATCH/$name-list-making.ppm"
    echo "# a second one, of the whole course: it waits its turn, then fails"
    echo "clicktext $new"
    echo "frames 3"
    echo "clicktext A whole subject"
    echo "frames 3"
    echo "shot $SCRATCH/$name-form-subject.ppm"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext =Make it"
    echo "frames 3"
    echo "wait_text 2 Waiting for the one before it to finish."
    echo "shot $SCRATCH/$name-progress-waiting.ppm"
    echo "wait_text 60 Try again"
    echo "frames 3"
    echo "shot $SCRATCH/$name-progress-failed.ppm"
    echo "clicktext =Listen"
    echo "frames 3"
    echo "wait_text 30 $PLAY"
    echo "frames 3"
    echo "listen"
    echo "shot $SCRATCH/$name-list-ready.ppm"
    echo "# the failed one goes; the ready one plays from its row"
    echo "clicktext =Delete"
    echo "frames 3"
    echo "clicktext $PLAY"
    echo "frames 10"
    echo "listen"
    echo "# the mini player under the Cards screen, paused from its bar"
    echo "open flashcards"
    echo "frames 3"
    echo "wait_text 3 $TITLE"
    echo "shot $SCRATCH/$name-mini.ppm"
    echo "clicktext $PAUSE"
    echo "frames 3"
    echo "listen"
    echo "frames 30"
    echo "listen"
    echo "wait_text 2 $PLAY"
    echo "clicktext $TITLE"
    echo "frames 5"
    echo "listen"
    echo "shot $SCRATCH/$name-player.ppm"
    echo "# a line of the transcript: the player goes to its start"
    echo "clicktext $LINE3"
    echo "frames 3"
    echo "listen"
    echo "# the five speeds"
    for speed in 0.75x 1.25x 1.5x 2x 1x; do
      echo "clicktext =$speed"
      echo "frames 2"
      echo "listen"
    done
    echo "# a question to the hosts: the overview pauses, the answer plays, the overview goes on"
    echo "clicktext Ask the hosts a question"
    echo "frames 3"
    echo "clicktext For example: why does the current stay the same?"
    echo "type $QUESTION"
    echo "frames 2"
    echo "listen"
    echo "shot $SCRATCH/$name-ask.ppm"
    echo "key Enter"
    echo "frames 2"
    echo "listen"
    echo "wait_text 20 The hosts are answering your question"
    echo "listen"
    echo "shot $SCRATCH/$name-answer.ppm"
    echo "wait_text 20 $LINE1"
    echo "listen"
    echo "clicktext Share the sound"
    echo "frames 3"
    echo "toasts"
    echo "# deleting the loaded overview from the list stops its sound"
    echo "clicktext =Listen"
    echo "frames 3"
    echo "rclicktext $HEADPHONES"
    echo "frames 3"
    echo "shot $SCRATCH/$name-row-menu.ppm"
    echo "clicktext =Delete"
    echo "frames 3"
    echo "listen"
    echo "open flashcards"
    echo "frames 3"
    echo "shot $SCRATCH/$name-no-mini.ppm"
    echo "# the quiz results' mistakes"
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext Physics quiz"
    echo "frames 3"
    echo "clicktext Take a quiz"
    echo "frames 3"
    echo "clicktext $start"
    echo "frames 3"
    for next in =Next =Finish; do
      echo "key F"
      echo "key Enter"
      echo "frames 3"
      echo "clicktext $next"
      echo "frames 3"
    done
    echo "frames 3"
    echo "clicktext Listen to my mistakes"
    echo "frames 3"
    echo "listen"
    echo "wait_text 3 $mistakes"
    echo "shot $SCRATCH/$name-form-mistakes.ppm"
    echo "clicktext =Notes"
    echo "frames 3"
    echo "shot $SCRATCH/$name-form-notes.ppm"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
  found "$SCRATCH/$name.log" "$name"
  no_misses "$SCRATCH/$name.log" "$name"
}

check() {
  local name=$1
  python3 - "$SCRATCH/$name.log" "$SCRATCH/$name" "$SCRATCH/asked" "$TITLE" <<'PY' || fail "$name: see above"
import json, os, re, sys
log, data, asked, title = sys.argv[1:5]
lines = open(log, encoding="utf-8").read().splitlines()
bad = []
def want(got, wanted, what):
    if got != wanted:
        bad.append(f"{what}:\n    got    {got}\n    wanted {wanted}")
def fields(line):
    return dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
pages = [fields(l) for l in lines if l.startswith("LISTEN page=")]
player = [fields(l) for l in lines if l.startswith("LISTEN_PLAYER ")]
if len(pages) != 18 or len(player) != 18:
    print(*[l for l in lines if l.startswith("LISTEN")], sep="\n")
    sys.exit(f"{len(pages)} LISTEN and {len(player)} LISTEN_PLAYER lines, wanted 18 of each")
everything = {r["id"]: r for r in json.load(open(os.path.join(data, "data.json")))["collections"].get("audio", [])}
ov = pages[0]["shown"]

# 0 on the progress page of the new one; 1 on the list with the ready one
want((pages[0]["page"], pages[0]["job"]), ("2", ov), "after Make it: the progress page, its job running")
want(pages[1]["page"], "0", "back on the list")
# 2 played from its row, 3 and 4 paused from the mini player's bar
want(pages[2]["player"], ov, "played from the list")
p3, p4 = int(player[3]["position"]), int(player[4]["position"])
want(p3 == p4 and int(player[2]["position"]) > 0, True, f"paused from the bar (positions {player[2]['position']}, {p3}, {p4})")
want(pages[5]["page"], "3", "the bar opened the player page")
# 6 a line of the transcript: its start
# (the fake server's voices: 1.5 s a line in one piece, the lines placed by
# their length in bytes)
script = [l["text"].encode() for l in json.loads(json.load(open(os.environ["REPLIES"]))[2][1])]
at3 = (len(script[0]) + len(script[1])) / sum(len(t) for t in script) * 1.5 * len(script) * 1000
if abs(int(player[6]["position"]) - at3) > 1:
    bad.append(f"the position after clicking the third line: {player[6]['position']}, wanted {at3:.0f}")
want(player[6]["line"], "2", "the highlighted line")
# 7..11 the speeds
want([float(p["speed"]) for p in player[7:12]], [0.75, 1.25, 1.5, 2.0, 1.0], "the speeds")
# 12 the question typed, 13 sent (paused, where it was), 14 the answer playing, 15 the overview again
want(player[12]["asking"], "1", "the ask card is open")
resume = int(player[13]["resume"])
want(resume, int(player[6]["position"]), "the resume position is where the question was asked")
want(int(player[14]["resume"]), resume, "the resume position while the answer plays")
pos = int(player[15]["position"])
want((player[15]["resume"], resume <= pos <= resume + 2500), ("-1", True), f"the overview goes on from {resume} (at {pos})")
# the deletion
want(pages[16]["player"], "", "the deleted overview left the player")
want(pages[-1]["page"], "1", "the quiz's mistakes opened the form")

saved = [l.split(": ", 1)[1] for l in lines if l.startswith("TOAST info")]
target = os.path.join(os.path.realpath(data), "exports", title + ".wav")
if not any(t.startswith("Saved ") and os.path.realpath(t[len("Saved "):]) == target for t in saved):
    bad.append(f"no toast of the saved sound {target}: {saved}")
if not os.path.exists(target):
    bad.append(f"exports holds no {title}.wav")

# data.json: both overviews deleted; the sound file gone with the record
want(sorted(r.get("deleted") for r in everything.values()), [True, True], "the two overviews are deleted")
if os.path.exists(os.path.join(data, "audio", ov + ".wav")):
    bad.append("the deleted overview's sound is still there")
# the script request carried pages 10 to 69 and nothing else
requests = [json.loads(l) for l in open(asked, encoding="utf-8").read().splitlines() if l]
scripts = [r["messages"][-1]["content"] for r in requests if "messages" in r and "Page 10:" in r["messages"][-1]["content"]]
if not scripts:
    bad.append("no script request with the PDF's pages")
else:
    text = scripts[0]
    want([f"Page {n}:" in text for n in (9, 10, 69, 70)], [False, True, True, False], "pages 9, 10, 69, 70 in the request")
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
