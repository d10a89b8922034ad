#!/usr/bin/env bash
# The question browser of the Quizzes screen over a bank of 2,000 questions,
# through clicks and typing only: opened from the bank page, a search, the
# kind, status and topic filters, rows ticked, then Flag, Tag ("exam -draft,
# cardio"), Flashcards, Export (page 8 and back), Move to another bank (its
# button disabled until a bank is chosen; a shared case copied along), and
# Delete with its confirmation. data.json is checked after the run, and the
# frame gaps of the whole run stay small. Run in English (dark), in English
# with the light theme, and in Arabic (mirrored clicks, the miss recorder on).
PROGRAM=$1
P99_LIMIT_MS=${2:-200}
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are in Arabic: the student's own data, the
# program's name and the UI library's hidden window.
ALLOWED='^(Cardiology|Cardiology::Valves|Valves|Target|Question [0-9]{4} on the heart|cardio|cardio::valves|cardiology|draft|exam|cardio draft|cardio exam|cardio::valves exam cardio|Vardel Dedur|Debug)$'

# Cardiology (with Cardiology::Valves inside, every tenth question) and
# Target. Question i: kind i % 10, tags by i % 4 ("cardio", "cardio::valves",
# "cardiology", none) with "draft" on every eighth, the explanation "Mitral
# valve disease." on every 25th, flagged every 50th, a report on i % 100 = 7,
# answered every third (right when even). q0000 to q0002 share the case k1.
make_data() {
  local data=$1 lang=$2 theme=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$theme"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
kinds = ["mcq", "multi", "tf", "tfr", "fill", "short", "numeric", "match", "order", "emq"]
def rec(**kw):
    kw.setdefault("created_at", 1)
    kw.update({"updated_at": 1, "deleted": False})
    return kw
banks = [rec(id="bc", name="Cardiology"), rec(id="bcs", name="Cardiology::Valves"), rec(id="bt", name="Target")]
questions, qstate = [], []
for i in range(2000):
    tags = [["cardio"], ["cardio::valves"], ["cardiology"], []][i % 4] + (["draft"] if i % 8 == 0 else [])
    q = rec(id=f"q{i:04d}", bank_id="bcs" if i % 10 == 9 else "bc", created_at=1000 + i, type=kinds[i % 10],
            stem=f"Question {i:04d} on the heart", options=["a", "b", "c"], answer=0, tags=tags,
            explanation="Mitral valve disease." if i % 25 == 0 else "", flagged=i % 50 == 0)
    if i % 100 == 7:
        q["report"] = "Typo"
    if i < 3:
        q["case_id"] = "k1"
    questions.append(q)
    if i % 3 == 0:
        qstate.append(rec(id=q["id"], seen=1, last_ok=i % 6 == 0, due=today + 5))
cases = [rec(id="k1", bank_id="bc", title="Case", text="A man of 60 with chest pain.")]
json.dump({"format": 1, "collections": {"banks": banks, "questions": questions, "qstate": qstate, "cases": cases}},
          open(sys.argv[1], "w"))
PY
}

# Positions in a 1280 x 820 window (mirrored in Arabic: x becomes 1280 - x):
# the kind and status combos at KIND_X and STATUS_X on FILTER_Y, their
# entries ENTRY apart; the tick boxes at x 271, the rows from y ROW0 (ROW0_BAR
# with the bulk bar on show), ROWH apart.
KIND_X=641
STATUS_X=820
FILTER_Y=147
ENTRY=26
TICK_X=271
ROW0=224
ROW0_BAR=300
ROWH=51
run() {
  local name=$1 lang=$2 theme=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$theme"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  at() { if [ $mirror = 1 ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  click() { echo "click $(at "$1" "$2")"; echo "frames 3"; }
  # The list lands a frame or more after a change (its search runs on a
  # worker): rows are ticked and states printed once it has.
  tick() { echo "browser_wait 5"; click $TICK_X $(( ${2:-$ROW0} + ROWH * $1 )); }
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "clicktext =Cardiology"
    echo "frames 3"
    echo "clicktext =Browse"
    echo "frames 3"
    echo "timing"
    echo "browser_wait 5"
    echo "quizzes"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-list.ppm"
    echo "# the search, then scrolled down the list"
    echo "clicktext Search the questions"
    echo "type mitral valve"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "move 700 500"
    echo "wheel -20"
    echo "frames 3"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-search.ppm"
    echo "key CtrlA"
    echo "key Backspace"
    echo "frames 3"
    echo "# the kind (the fourth entry), then the status with it; the kind"
    echo "# column's texts are the entries' too, so entries go by place"
    echo "clicktext =Every kind"
    echo "clicknear 0 $((3 * ENTRY)) =Every kind"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "clicktext =Any status"
    echo "clicktext =Right last time"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-filters.ppm"
    click $KIND_X $FILTER_Y
    echo "clicktext =Every kind"
    click $STATUS_X $FILTER_Y
    echo "clicktext =Any status"
    echo "# the topic cardio (the first tag): q0000, q0001, q0004, q0005, q0008, q0009, ..."
    echo "clicktext =Any topic"
    echo "frames 3"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-topics.ppm"
    echo "clicknear 0 $ENTRY =Any topic"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    tick 0
    tick 1 $ROW0_BAR
    tick 2 $ROW0_BAR
    echo "browser_wait 5"
    echo "quizzes"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-ticked.ppm"
    echo "clicktext =Flag"
    echo "clicktext =Tag"
    echo "frames 3"
    echo "type exam -draft, cardio"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-tag.ppm"
    echo "key Enter"
    echo "frames 3"
    echo "clicktext =Flashcards"
    echo "frames 3"
    echo "toasts"
    echo "clicktext =Export"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "key Escape"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "# Move: pressed before a bank is chosen, it does nothing"
    echo "clicktext =Move"
    echo "frames 3"
    echo "clicktext =Move"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "clicktext =Choose a quiz"
    echo "clicktext =Target"
    echo "frames 3"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-move.ppm"
    echo "clicktext =Move"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "# Delete q0005, q0008 and q0009 (answered) through the confirmation"
    tick 0
    tick 1 $ROW0_BAR
    tick 2 $ROW0_BAR
    echo "browser_wait 5"
    echo "quizzes"
    echo "clicktext =Delete"
    echo "frames 3"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-delete.ppm"
    echo "clicktext =Delete"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "# nothing matches"
    echo "clicktext Search the questions"
    echo "type zebra"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    echo "browser_wait 5"
    echo "shot $SCRATCH/$name-empty.ppm"
    echo "click $(at 700 60)"
    echo "frames 3"
    echo "key Escape"
    echo "frames 3"
    echo "browser_wait 5"
    echo "quizzes"
    [ "$lang" = ar ] && echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 240
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  mapfile -t states < <(grep '^QUIZZES \|^QUIZ_BROWSE ' "$log" |
    sed -e 's/ filter=[^ ]* new_quiz=0 rename=0 start_bank=[^ ]* folded=//')
  # Counts of the fixture: 80 with "mitral valve", 200 true/false of which
  # 34 right last time, 1,000 under the topic cardio.
  local want=(
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=2000 selected=0 search= kind=0 status=0 topic= move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=80 selected=0 search=mitral valve kind=0 status=0 topic= move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=200 selected=0 search= kind=3 status=0 topic= move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=@RIGHT selected=0 search= kind=3 status=3 topic= move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=1000 selected=0 search= kind=0 status=0 topic=cardio move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=1000 selected=3 search= kind=0 status=0 topic=cardio move_to="
    "QUIZZES page=8 bank=Cardiology"
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=1000 selected=3 search= kind=0 status=0 topic=cardio move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=1000 selected=3 search= kind=0 status=0 topic=cardio move_to="
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=997 selected=0 search= kind=0 status=0 topic=cardio move_to=bt"
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=997 selected=3 search= kind=0 status=0 topic=cardio move_to=bt"
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=994 selected=0 search= kind=0 status=0 topic=cardio move_to=bt"
    "QUIZZES page=6 bank=Cardiology"
    "QUIZ_BROWSE shown=0 selected=0 search=zebra kind=0 status=0 topic=cardio move_to=bt"
    "QUIZZES page=1 bank=Cardiology"
  )
  local right
  right=$(python3 -c 'print(sum(1 for i in range(2000) if i % 10 == 2 and i % 6 == 0 and i % 50))')
  for i in "${!want[@]}"; do
    local w=${want[$i]/@RIGHT/$right}
    [ "${states[$i]:-}" = "$w" ] || { grep '^QUIZ\|^TOAST' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '$w'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  if [ "$name" = en ]; then
    grep -q '^TOAST info [0-9.]*: 3 flashcards in the deck "Quiz mistakes"\.$' "$log" || fail "$name: no flashcards notice"
  fi
  no_misses "$log" "$name"
  # Frames stay cheap on 2,000 questions, the ones that filter again included.
  local frames
  frames=$(grep '^FRAMES ' "$log") || fail "$name: no frame gaps"
  echo "$name: $frames"
  [[ "$frames" =~ p99_gap_ms=([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -lt "$P99_LIMIT_MS" ] || fail "$name: slow frames: $frames"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
qs = {q["id"]: q for q in data["questions"]}
live = [q for q in qs.values() if not q.get("deleted")]
assert len(live) == 1997, len(live)
moved = ["q0000", "q0001", "q0004"]
for i in moved:
    q = qs[i]
    assert q["bank_id"] == "bt", q
    assert q["flagged"] is True, q
    tags = q["tags"]
    assert "draft" not in tags and tags.count("exam") == 1 and tags.count("cardio") == 1, q
assert qs["q0001"]["tags"] == ["cardio::valves", "exam", "cardio"], qs["q0001"]["tags"]
# The ones left unticked keep their flags and tags.
assert qs["q0050"]["flagged"] is True and not qs["q0012"]["flagged"], (qs["q0050"], qs["q0012"])
assert qs["q0016"]["tags"] == ["cardio", "draft"] and qs["q0016"]["bank_id"] == "bc", qs["q0016"]
assert qs["q0002"]["bank_id"] == "bc" and qs["q0002"]["case_id"] == "k1", qs["q0002"]
# k1 is still read by q0002, so the moved questions took a copy of it.
cases = {c["id"]: c for c in data["cases"] if not c.get("deleted")}
assert cases["k1"]["bank_id"] == "bc", cases
copy = qs["q0000"]["case_id"]
assert copy != "k1" and qs["q0001"]["case_id"] == copy, (qs["q0000"], qs["q0001"])
assert cases[copy]["bank_id"] == "bt" and cases[copy]["text"] == "A man of 60 with chest pain.", cases[copy]
notes = [n for n in data.get("cardnotes", []) if not n.get("deleted")]
assert sorted(n.get("source") for n in notes) == ["question:" + i for i in moved], notes
for i in ["q0005", "q0008", "q0009"]:
    assert qs[i].get("deleted"), qs[i]
state = {s["id"]: s for s in data["qstate"]}
assert state["q0009"].get("deleted") and not state["q0003"].get("deleted"), state["q0009"]
PY
}

run en en ""
keep en
check en
run light en '"light_theme": true, "follow_system_theme": false'
keep light
check light
run ar ar ""
keep ar
check ar
echo "question browser test passed"
