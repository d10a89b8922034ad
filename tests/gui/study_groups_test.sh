#!/usr/bin/env bash
# Study groups and set exams between two students, through the screens only:
# two data folders (amira, basel) signed in to one stand-in server. Amira
# makes "Cell biology" and basel joins with the code her notice gave; she
# shares a quiz of twelve questions of every kind, basel copies it (a bank
# "<title> (amira)" linked to the group in data.json), takes it and shares
# his score, and the leaderboard lists him. Both programs then run at once:
# basel waits in the chat, amira writes, he reads it within one poll,
# deletes a message of his own, she removes him from the group and the group
# leaves his list. She sets an exam of five questions; he takes it by its
# code, hands in, sees the server's verdict and his result, and a second take
# is refused; she sees his attempt with the hardest questions. A guest sees
# the card asking to connect first. Run in English (light, text size 1.0) and
# in Arabic (dark, text size 1.6, every text of the program's own has its
# entry).
PROGRAM=$1
STANDIN=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

# The bank list's More (U+E0BA) and a chat message's delete button (U+E1B2).
MORE=$'\xee\x82\xba'
DELETE=$'\xee\x86\xb2'
GROUP="Cell biology"
BANK="Cell physiology"
COPY="$BANK (amira)"
MSG_A="Who makes the quiz on mitosis?"
MSG_GONE="Sorry, wrong group."
MSG_B="I'll make the mitosis one."
REFUSED_GROUP="You're not in that group."
REFUSED_EXAM="You have no attempts left at this exam."

# The quiz of twelve questions: every kind, a case study, five in an exam.
make_quiz() {
  python3 - "$1/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bcell", name="Cell physiology", options={"exam_questions": 5, "pass_mark": 50})]
cases = [rec(id="c1", bank_id="bcell", text="A runner's muscle cells work without enough oxygen.")]
def q(i, **kw):
    return rec(id=f"q{i}", bank_id="bcell", **kw)
questions = [
    q(1, type="mcq", stem="Which organelle makes most of the cell's ATP?",
      options=["Mitochondrion", "Ribosome", "Golgi body", "Lysosome"], answer=0,
      explanation="Oxidative phosphorylation happens there."),
    q(2, type="mcq", stem="What do the cells make instead of using oxygen?", case_id="c1",
      options=["Lactate", "Urea", "Glycogen", "Ketones"], answer=0),
    q(3, type="multi", stem="Which of these are inside the nucleus?",
      options=["Chromatin", "Nucleolus", "Centriole", "Cilium"], answers=[0, 1]),
    q(4, type="tf", stem="Ribosomes are made of RNA and protein.", options=["True", "False"], answer=0),
    q(5, type="tf", stem="The cell membrane is a single layer of lipids.", options=["True", "False"], answer=1),
    q(6, type="tfr", stem="Red blood cells have a nucleus.", options=["True", "False"], answer=1,
      model="They lose it as they mature."),
    q(7, type="fill", stem="Proteins are made on the ___.", blanks=[["ribosome", "ribosomes"]]),
    q(8, type="short", stem="Why is the membrane selectively permeable?",
      model="Its lipid layer lets small non-polar molecules through and proteins carry the rest."),
    q(9, type="numeric", stem="How many chromosomes does a human body cell hold?", value=46, tolerance=0),
    q(10, type="match", stem="Match each organelle to its work.",
      pairs=[["Ribosome", "Makes proteins"], ["Lysosome", "Digests waste"], ["Nucleus", "Keeps the DNA"]]),
    q(11, type="order", stem="Put the phases of mitosis in order.",
      items=["Prophase", "Metaphase", "Anaphase", "Telophase"]),
    q(12, type="emq", stem="Transport across the membrane", theme="Transport",
      options=["Diffusion", "Active transport", "Osmosis", "Endocytosis"],
      stems=[{"text": "Water moving toward more solute", "answer": 2},
             {"text": "Sodium pumped out of the cell", "answer": 1}]),
]
json.dump({"format": 1, "collections": {"banks": banks, "cases": cases, "questions": questions}},
          open(sys.argv[1], "w"), indent=1)
PY
}

# One question of a run, whatever its kind: an answer, checked, then NEXT
# ("Next", or "Finish" on the last), both buttons scrolled to (the larger
# text pushes them down). SELF follows the check of the written answer. With
# EXAM 1 nothing is checked: NEXT alone. The text size (scale, in tenths)
# places the written answer's field.
answer_one() {
  local next=$1 self=${2:-} exam=${3:-0}
  cat <<EOS
when_kind mcq
key 1
end_when
when_kind multi
key 1
end_when
when_kind tf
key T
end_when
when_kind tfr
key T
end_when
when_kind fill
type ribosome
end_when
when_kind short
clicknear 0 $((60 * scale / 10)) Why is the membrane selectively permeable?
type Its lipid layer lets small non-polar molecules through and proteins carry the rest.
end_when
when_kind numeric
type 46
end_when
when_kind match
clicktext =Choose...
clicktext Makes proteins
end_when
when_kind order
clicktext This order is my answer
end_when
when_kind emq
clicktext =Choose...
clicktext Osmosis
end_when
move 700 500
wheel -30
frames 3
EOS
  # An exam (NEXT "Hand in" on the last) checks nothing until it is handed in.
  if [ "$exam" = 1 ]; then
    cat <<EOS
clicktext =$next
frames 3
EOS
    return
  fi
  cat <<EOS
clicktext =Check answer
frames 3
when_kind short
${self:-# -}
end_when
wheel -30
frames 3
clicktext =$next
frames 3
EOS
}

# answer_all N [SELF]: the N questions of a run, the last one finishing it.
answer_all() {
  local i
  for i in $(seq 1 "$1"); do
    if [ "$i" = "$1" ]; then answer_one Finish "${2:-}"; else answer_one Next "${2:-}"; fi
    echo "quizzes"
  done
}

# answer_exam N: the N questions of a server exam, handed in after the last.
answer_exam() {
  local i
  for i in $(seq 1 "$1"); do
    if [ "$i" = "$1" ]; then answer_one "Hand in" "" 1; else answer_one Next "" 1; fi
    echo "quizzes"
  done
  echo "frames 3"
  echo "clicktext =Hand in"
}

# open_page ENTRY: the Quizzes screen's page behind an entry of the bank
# list's More menu.
open_page() {
  cat <<EOS
open quizzes
frames 3
clicktext $MORE
frames 3
clicktext $1
frames 5
EOS
}

# done_ok LOG WHAT: every text clicked and waited for was there, and every
# wait for the server ended.
done_ok() {
  found "$1" "$2"
  if grep -q '^SERVER_WAIT_TIMEOUT' "$1"; then fail "$2: the server did not answer in time"; fi
}

# the_code LOG START: the code in the notice of LOG that begins with START.
the_code() {
  sed -n "s/^TOAST info [-0-9.]*: $2\([A-Z0-9]*\).*/\1/p" "$1" | tail -1
}

# account NAME: a token of a new account on the stand-in.
account() {
  python3 - "$url" "$1" <<'PY'
import json, sys, urllib.request
req = urllib.request.Request(sys.argv[1] + "/api/register", method="POST",
                             data=json.dumps({"name": sys.argv[2], "password": "pass-" + sys.argv[2]}).encode(),
                             headers={"Content-Type": "application/json"})
print(json.load(urllib.request.urlopen(req, timeout=10))["token"])
PY
}

# wait_log LOG PATTERN SECONDS PID: until LOG has a line matching PATTERN,
# while the process PID runs.
wait_log() {
  local _
  for _ in $(seq 1 $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# run NAME LANGUAGE TENTHS LOOKS: the whole walk at text size TENTHS / 10.
run() {
  local name=$1 lang=$2 scale=$3 looks=$4
  local a=${name}_amira b=${name}_basel guest=${name}_guest
  "$STANDIN" --port 0 >"$SCRATCH/$name-standin.out" &
  local standin=$!
  for _ in $(seq 1 100); do grep -q '^Stand-in server on ' "$SCRATCH/$name-standin.out" 2>/dev/null && break; sleep 0.05; done
  url=$(sed -n 's/^Stand-in server on \([^ ]*\) .*/\1/p' "$SCRATCH/$name-standin.out")
  [ -n "$url" ] || fail "$name: the stand-in did not start"
  local watch=
  [ "$lang" = ar ] && watch=untranslated
  mkdir -p "$SCRATCH/$a" "$SCRATCH/$b" "$SCRATCH/$guest"
  write_settings "$SCRATCH/$a" "$lang" "$looks, \"auto_sync\": false, \"server_url\": \"$url\", \"token\": \"$(account amira)\", \"account_name\": \"amira\""
  write_settings "$SCRATCH/$b" "$lang" "$looks, \"auto_sync\": false, \"server_url\": \"$url\", \"token\": \"$(account basel)\", \"account_name\": \"basel\""
  write_settings "$SCRATCH/$guest" "$lang" "$looks"
  make_quiz "$SCRATCH/$a"

  # 0. A guest: the card asking to connect first.
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Dedur groups"
    echo "wait_text 5 Connect to your server first"
    echo "shot $SCRATCH/$name-connect.ppm"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$guest.txt"
  run_program "$SCRATCH/$guest" "$SCRATCH/$guest.txt" "$SCRATCH/$guest.log" "$name guest run" 60
  done_ok "$SCRATCH/$guest.log" "$name guest run"

  # 1. Amira makes the group and shares her quiz from the group's card.
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Dedur groups"
    echo "clicktext =New group's name"
    echo "type $GROUP"
    echo "key Enter"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "wait_text 10 =$GROUP"
    echo "clicktext =Share a quiz"
    echo "frames 3"
    echo "clicktext =$BANK"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-shared.ppm"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$a.txt"
  run_program "$SCRATCH/$a" "$SCRATCH/$a.txt" "$SCRATCH/$a.log" "$name: amira's first run" 60
  done_ok "$SCRATCH/$a.log" "$name: amira's first run"
  local code
  code=$(the_code "$SCRATCH/$a.log" "Made it. Its code is ")
  [ -n "$code" ] || fail "$name: no group code in amira's notices"
  grep -q "^QUIZ_GROUPS groups=1 names=$GROUP " "$SCRATCH/$a.log" || fail "$name: amira's list is not her one group"
  grep -q "^TOAST info .*: Shared 12 questions. Sharing it again later updates it.$" "$SCRATCH/$a.log" ||
    fail "$name: amira's quiz was not shared with its 12 questions"

  # 2. Basel joins with the code, copies the quiz, takes it and shares his
  # score; then he waits in the chat, while amira writes there (3).
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Dedur groups"
    echo "clicktext =A group's code"
    echo "type $code"
    echo "key Enter"
    echo "wait_text 10 You're in."
    echo "server_wait 10"
    echo "clicktext =Copy"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "key Escape"
    echo "frames 3"
    echo "clicktext =$COPY"
    echo "frames 3"
    echo "clicktext Take a quiz"
    echo "frames 3"
    echo "clicktext More options"
    echo "frames 3"
    echo "clicktext =Custom"
    echo "frames 3"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext =Start"
    echo "frames 3"
    echo "quizzes"
    answer_all 12
    echo "frames 5"
    echo "quizzes"
    echo "move 700 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext Share my score with a study group"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-pending.ppm"
    echo "# the pending card's group button, just before its Cancel (the"
    echo "# group's own card, drawn later, has the same name)"
    echo "clicknear $((-65 * scale / 10)) 0 =Cancel"
    echo "wait_text 10 Shared. See where you stand on the leaderboard."
    echo "server_wait 10"
    echo "toasts"
    echo "clicktext =Leaderboard"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-board.ppm"
    echo "clicktext =Close"
    echo "frames 3"
    echo "clicktext =Chat"
    echo "frames 5"
    echo "quizzes"
    echo "# amira starts now and writes"
    echo "wait_text 60 $MSG_A"
    echo "quizzes"
    echo "clicktext =Message"
    echo "type $MSG_GONE"
    echo "key Enter"
    echo "# the field keeps the text until the send is taken: wait for the"
    echo "# send and the list fetched after it"
    echo "server_wait 10"
    echo "wait_text 10 $MSG_GONE"
    echo "frames 3"
    echo "clicktext $DELETE"
    echo "frames 10"
    echo "clicktext =Message"
    echo "type $MSG_B"
    echo "key Enter"
    echo "server_wait 10"
    echo "wait_text 10 $MSG_B"
    echo "frames 3"
    echo "quizzes"
    echo "# amira removes him: his next look at the chat is refused"
    echo "wait_text 60 $REFUSED_GROUP"
    echo "toasts"
    echo "clicktext =Groups"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    open_page "=Dedur groups"
    echo "frames 20"
    echo "quizzes"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$b.txt"
  run_program "$SCRATCH/$b" "$SCRATCH/$b.txt" "$SCRATCH/$b.log" "$name: basel's first run" 150 &
  local basel=$!
  wait_log "$SCRATCH/$b.log" "^QUIZ_GROUPS .* chat=$GROUP " 90 $basel || { wait $basel; fail "$name: basel never opened the chat"; }

  # 3. Amira writes, removes basel when his message comes, and sets an exam
  # from her quiz's menu.
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Dedur groups"
    echo "wait_text 10 =$GROUP"
    echo "clicktext =Chat"
    echo "frames 5"
    echo "clicktext =Message"
    echo "type $MSG_A"
    echo "key Enter"
    echo "frames 2"
    echo "quizzes"
    echo "wait_text 60 $MSG_B"
    echo "frames 3"
    echo "shot $SCRATCH/$name-chat.ppm"
    echo "clicktext =Remove from group"
    echo "frames 20"
    echo "quizzes"
    echo "clicktext =Groups"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    echo "rclicktext =$BANK"
    echo "frames 3"
    echo "clicktext Set it as an exam for others"
    echo "wait_text 5 Others on your server take it with a code. The answers stay on the server, which marks it."
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-setexam.ppm"
    echo "clicktext =Set it"
    echo "frames 2"
    echo "server_wait 10"
    echo "toasts"
    echo "frames 3"
    echo "quizzes"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$a-2.txt"
  run_program "$SCRATCH/$a" "$SCRATCH/$a-2.txt" "$SCRATCH/$a-2.log" "$name: amira's second run" 120
  wait $basel || fail "$name: basel's first run failed"
  done_ok "$SCRATCH/$b.log" "$name: basel's first run"
  done_ok "$SCRATCH/$a-2.log" "$name: amira's second run"

  grep -q "^TOAST info .*: Shared. See where you stand" "$SCRATCH/$b.log" || fail "$name: basel's score was not shared"
  grep -q "^QUIZ_BOARD_ROW user=basel$" "$SCRATCH/$b.log" || fail "$name: the leaderboard has no row of basel's"
  python3 - "$SCRATCH/$b/data.json" "$COPY" <<'PY' || fail "$name: basel's copy is not linked to the group in data.json"
import json, sys
cols = json.load(open(sys.argv[1]))["collections"]
banks = [b for b in cols["banks"] if not b.get("deleted") and b.get("name") == sys.argv[2]]
assert len(banks) == 1, [b.get("name") for b in cols["banks"]]
link = banks[0].get("group")
assert isinstance(link, dict) and link.get("id") and ":bcell" in link.get("key", ""), link
n = sum(1 for q in cols["questions"] if not q.get("deleted") and q.get("bank_id") == banks[0]["id"])
assert n == 12, n
PY
  # He read her message within one poll of the chat (4 s) of its sending.
  local sent seen
  sent=$(sed -n "s/^QUIZ_GROUPS .* chat=$GROUP .* now_ms=\([0-9]*\)$/\1/p" "$SCRATCH/$a-2.log" | head -1)
  seen=$(grep -A2 "^WAIT_TEXT_AT .* $MSG_A\$" "$SCRATCH/$b.log" | sed -n 's/^QUIZ_GROUPS .* now_ms=\([0-9]*\)$/\1/p' | head -1)
  [ -n "$sent" ] && [ -n "$seen" ] || fail "$name: no times of the chat message"
  # a poll, its request and a few frames
  [ $((seen - sent)) -le 5000 ] || fail "$name: basel saw the message $((seen - sent)) ms after it was sent"
  # Deleted, his first message is gone: hers and his second are left.
  grep "^WAIT_TEXT_AT .* $MSG_B\$" -A3 "$SCRATCH/$b.log" | grep -q "^QUIZ_GROUPS .* messages=2 " ||
    fail "$name: basel's deleted message is still in his chat"
  grep -q "^TOAST error .*: $REFUSED_GROUP" "$SCRATCH/$b.log" || fail "$name: basel was not refused the chat"
  grep "^QUIZ_GROUPS " "$SCRATCH/$b.log" | tail -1 | grep -q "^QUIZ_GROUPS groups=0 " || fail "$name: the group is still on basel's list"
  local exam
  exam=$(the_code "$SCRATCH/$a-2.log" "Exam set. Its code is ")
  [ -n "$exam" ] || fail "$name: no exam code in amira's notices"
  grep -q "^TOAST info .*: Exam set. Its code is $exam (5 questions).$" "$SCRATCH/$a-2.log" ||
    fail "$name: the exam is not of 5 questions"

  # 4. Basel takes the exam by its code, hands in, sees the verdict and his
  # result; a second take is refused.
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Exams (take one by code, ones I set)"
    echo "clicktext =The exam's code"
    echo "type $exam"
    echo "clicktext =Start"
    echo "wait_text 10 Start now? The clock is already running on the server."
    echo "frames 3"
    echo "shot $SCRATCH/$name-start.ppm"
    echo "clicktext =Start"
    echo "frames 5"
    echo "quizzes"
    answer_exam 5
    echo "quiz_wait 20"
    echo "server_wait 10"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-verdict.ppm"
    echo "clicktext =Exams"
    echo "frames 3"
    echo "# the code is still in its field"
    echo "clicktext =My result"
    echo "frames 2"
    echo "server_wait 10"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-mine.ppm"
    echo "clicktext =Start"
    echo "wait_text 10 $REFUSED_EXAM"
    echo "toasts"
    echo "quizzes"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$b-2.txt"
  run_program "$SCRATCH/$b" "$SCRATCH/$b-2.txt" "$SCRATCH/$b-2.log" "$name: basel's exam run" 120
  done_ok "$SCRATCH/$b-2.log" "$name: basel's exam run"
  grep -q "^QUIZ_RUN index=0 items=5 " "$SCRATCH/$b-2.log" || fail "$name: basel's exam did not start with 5 questions"
  grep -q "^QUIZ_HANDED_IN code=$exam replied=1 .* total=5$" "$SCRATCH/$b-2.log" || fail "$name: no verdict of the server"
  grep -q "^QUIZ_EXAMS .* results=$exam attempts=1 questions=0 " "$SCRATCH/$b-2.log" ||
    fail "$name: basel's result is not his one attempt"
  grep -q "^TOAST error .*: $REFUSED_EXAM" "$SCRATCH/$b-2.log" || fail "$name: the second take was not refused"

  # 5. Amira sees his attempt with the hardest questions first.
  # (a section label, drawn in capitals in English)
  local hardest="Questions, hardest first"
  [ "$lang" = en ] && hardest="QUESTIONS, HARDEST FIRST"
  {
    echo "$watch"
    echo "frames 10"
    open_page "=Exams (take one by code, ones I set)"
    echo "clicktext =Refresh"
    echo "frames 2"
    echo "server_wait 10"
    echo "clicktext $exam"
    echo "wait_text 10 $hardest"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-results.ppm"
    echo "$watch"
    echo "quit"
  } >"$SCRATCH/$a-3.txt"
  run_program "$SCRATCH/$a" "$SCRATCH/$a-3.txt" "$SCRATCH/$a-3.log" "$name: amira's results run" 60
  done_ok "$SCRATCH/$a-3.log" "$name: amira's results run"
  grep -q "^QUIZ_EXAMS mine=1 results=$exam attempts=1 questions=5 " "$SCRATCH/$a-3.log" ||
    fail "$name: amira's results are not basel's attempt at five questions"

  kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true
  if [ "$lang" = ar ]; then
    # The students' own words (names, codes, messages, the texts of the quiz
    # and its questions), the server's refusals, single letters (the
    # options' and keys'), the guest's sample quiz and the program's name.
    ALLOWED='^(Sample quiz|Vardel Dedur|Debug)$'
    local log misses
    for log in "$guest" "$a" "$a-2" "$a-3" "$b" "$b-2"; do
      misses=$(grep -h '^UNTRANSLATED ' "$SCRATCH/$log.log" | cut -d' ' -f2- | python3 -c '
import json, re, sys
own = {"amira", "basel"} | set(sys.argv[2:])
def walk(v):
    if isinstance(v, str):
        own.add(v)
    elif isinstance(v, list):
        for x in v: walk(x)
    elif isinstance(v, dict):
        for x in v.values(): walk(x)
data = json.load(open(sys.argv[1]))["collections"]
for name in ("banks", "questions", "cases"):
    walk(data[name])
own = sorted((t for t in own if len(t) > 1), key=len, reverse=True)
for line in sys.stdin:
    rest = line.rstrip("\n")
    for t in own:
        rest = rest.replace(t, " ")
    rest = re.sub(r"\b[A-Z]\b|[0-9.,;:?()\x27 -]", " ", rest)
    if re.search("[A-Za-z]", rest):
        print(line.rstrip("\n"))
' "$SCRATCH/$a/data.json" "$GROUP" "$COPY" "$code" "$exam" "$MSG_A" "$MSG_GONE" "$MSG_B" "$REFUSED_GROUP" \
        "$REFUSED_EXAM" | grep -Ev "$ALLOWED" || true)
      [ -z "$misses" ] || fail "$name ($log): drawn without an Arabic entry: $misses"
    done
  fi
  if [ -n "${KEEP_SHOTS:-}" ]; then
    mkdir -p "$KEEP_SHOTS"
    cp "$SCRATCH/$name"-*.ppm "$SCRATCH/$name"_*.log "$KEEP_SHOTS"/
  fi
}

run en en 10 '"light_theme": true, "follow_system_theme": false, "font_scale": 1.0'
run ar ar 16 '"light_theme": false, "follow_system_theme": false, "font_scale": 1.6'
echo "study groups test passed"
