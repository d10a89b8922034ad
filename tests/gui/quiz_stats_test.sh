#!/usr/bin/env bash
# The Quizzes screen's statistics page through clicks only, over a bank of
# tagged questions of several kinds with 45 attempts over four months
# (seconds, confidence and changed answers on the items) and a course with
# an exam date: opened from the bank's row menu, the three periods, Back to
# the bank page, opened again from the bank page's More, all banks and back
# through the picker, a narrow window, and a click on the hardest question
# (the editor's page). data.json is checked after the run. Run in English
# (dark), in English with the light theme, and in Arabic (mirrored clicks,
# with the miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

HARDEST='Which valve closes first in systole?'
# Texts that stay as they are in Arabic: the student's own data (bank names,
# tags and the stems in the table), the program's name and the UI library's
# hidden window.
ALLOWED="$SCRATCH/allowed.txt"
printf '%s\n' Medicine Chemistry heart heart::valves lungs drugs kidneys "Vardel Dedur" Debug "$HARDEST" \
  "The heart has four chambers." "Pick the vessels that carry oxygenated blood." \
  "Normal resting heart rate, in beats a minute?" "Name the main muscle of breathing." \
  "Gas exchange happens in the alveoli." "Which drug class lowers blood pressure?" "The kidneys filter the blood." \
  A B C D > "$ALLOWED"  # the option letters of the editor the hardest question opens in

# Medicine: pass mark 60, a blueprint, linked to a course whose exam is in
# 25 days; ten questions, eight of them answered in each attempt, one of
# those always wrong. Chemistry: one question, never answered.
make_data() {
  local data=$1 lang=$2 theme=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$theme"
  python3 - "$data/data.json" <<'PY'
import json, sys, time
today = int(time.time() // 86400)
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
subjects = [rec(id="sub1", name="Anatomy", exam_day=today + 25)]
banks = [rec(id="bm", name="Medicine", subject_id="sub1",
             options={"pass_mark": 60, "blueprint": {"heart": 40, "lungs": 30}}),
         rec(id="bc", name="Chemistry")]
mcq = dict(type="mcq", options=["a", "b", "c", "d"], answer=0)
tf = dict(type="tf", answer=0)
shapes = [
    ("Which valve closes first in systole?", mcq, ["heart::valves"]),
    ("The heart has four chambers.", tf, ["heart"]),
    ("Pick the vessels that carry oxygenated blood.", dict(type="multi", options=["a", "b", "c"], answers=[0, 1]), ["heart"]),
    ("Normal resting heart rate, in beats a minute?", dict(type="numeric", value=70, tolerance=10), ["heart"]),
    ("Name the main muscle of breathing.", dict(type="short", answer_text="diaphragm"), ["lungs"]),
    ("Gas exchange happens in the alveoli.", tf, ["lungs"]),
    ("Which drug class lowers blood pressure?", mcq, ["drugs"]),
    ("The kidneys filter the blood.", tf, ["kidneys"]),
    ("Where is renin made?", mcq, ["kidneys"]),
    ("Which gas do the lungs give off?", mcq, ["lungs"]),
]
questions = [rec(id=f"q{i}", bank_id="bm", stem=s, tags=t, **k) for i, (s, k, t) in enumerate(shapes)]
questions.append(rec(id="c0", bank_id="bc", stem="What is H2O?", **mcq))
kinds = {f"q{i}": k["type"] for i, (s, k, t) in enumerate(shapes)}
# Six days in a row up to today, then every third day back to 120 days ago.
days = [today - a for a in range(6)] + [today - 6 - 3 * k for k in range(39)]
attempts = []
for a, day in enumerate(days):
    items = []
    for i in range(8):
        f = 0.0 if i == 0 else (0.5 if kinds[f"q{i}"] == "multi" and a % 4 == 0 else (1.0 if (a + i) % 3 else 0.0))
        item = {"q": f"q{i}", "r": {"answered": True, "choice": 0, "conf": 1 + (a + i) % 3},
                "f": f, "ms": 4000 + 1500 * i + 500 * (a % 5)}
        # Changed answers: more of them from right to wrong than back.
        if f == 0 and (a + i) % 2 == 0:
            item["first"] = {"answered": True, "choice": 0}
        elif f == 1 and (a + i) % 7 == 0:
            item["first"] = {"answered": True, "choice": 1}
        items.append(item)
    right = sum(1 for x in items if x["f"] >= 0.999)
    attempts.append(rec(id=f"a{a}", bank_id="bm", at=day * 86400000 + 3600000, day=day, score=right, total=8,
                        pct=100.0 * sum(x["f"] for x in items) / 8, mode="practice", full=True, items=items))
json.dump({"format": 1, "collections": {"subjects": subjects, "banks": banks, "questions": questions,
                                        "attempts": attempts}}, open(sys.argv[1], "w"), indent=1)
PY
}

# Positions in a 1280 x 820 window (mirrored in Arabic): the second bank row's
# More at (1195, 197); the page's Back at (297, 41).
run() {
  local name=$1 lang=$2 theme=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$theme"
  local mirror=0
  [ "$lang" = ar ] && mirror=1
  local width=1280
  at() { if [ $mirror = 1 ]; then echo "$((width - $1)) $2"; else echo "$1 $2"; fi; }
  {
    [ "$lang" = ar ] && echo "untranslated"
    echo "frames 10"
    echo "open quizzes"
    echo "frames 3"
    echo "# rows: Chemistry, Medicine; Medicine's menu"
    echo "click $(at 1195 197)"
    echo "frames 3"
    echo "clicktext Statistics"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-top.ppm"
    echo "move 640 500"
    echo "wheel -8"
    echo "frames 3"
    echo "shot $SCRATCH/$name-middle.ppm"
    echo "wheel -30"
    echo "frames 3"
    echo "shot $SCRATCH/$name-bottom.ppm"
    echo "wheel 60"
    echo "frames 3"
    echo "# the periods"
    echo "clicktext =30 days"
    echo "frames 3"
    echo "quizzes"
    echo "shot $SCRATCH/$name-30.ppm"
    echo "clicktext =90 days"
    echo "frames 3"
    echo "quizzes"
    echo "clicktext =All time"
    echo "frames 3"
    echo "quizzes"
    echo "# Back to the bank page, and in again from its More"
    echo "click $(at 297 41)"
    echo "frames 3"
    echo "quizzes"
    echo "clicktext More"
    echo "frames 3"
    echo "clicktext Statistics"
    echo "frames 3"
    echo "quizzes"
    echo "# all banks, then Medicine again, through the picker"
    echo "clicktext =Medicine"
    echo "frames 3"
    echo "clicktext =All quizzes"
    echo "frames 3"
    echo "quizzes"
    echo "clicktext =All quizzes"
    echo "frames 3"
    echo "clicktext =Medicine"
    echo "frames 3"
    echo "quizzes"
    echo "# narrow"
    echo "size 560 1000"
    width=560
    echo "frames 5"
    echo "shot $SCRATCH/$name-narrow-top.ppm"
    echo "move $(at 6 600)"
    echo "frames 2"
    for _ in 1 2 3 4; do printf '%s\n' "wheel -3" "frames 3"; done
    echo "shot $SCRATCH/$name-narrow-middle.ppm"
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf '%s\n' "wheel -5" "frames 3"; done
    echo "shot $SCRATCH/$name-narrow-bottom.ppm"
    echo "size 1280 820"
    width=1280
    echo "frames 5"
    echo "# the hardest question opens in the editor"
    echo "move 640 500"
    echo "wheel -30"
    echo "frames 3"
    echo "clicktext $HARDEST"
    echo "frames 3"
    echo "quizzes"
    [ "$lang" = ar ] && echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  clicks_found "$log" "$name"
  mapfile -t states < <(grep '^QUIZZES \|^QUIZ_STATS ' "$log" | sed 's/ filter=.*//')
  # 6 + 8 attempts in the last 30 days, 6 + 28 in 90, 45 in all: 8 answers each.
  local want=(
    "QUIZZES page=10 bank="
    "QUIZ_STATS bank=bm days=0 answers=360 valid=1"
    "QUIZZES page=10 bank="
    "QUIZ_STATS bank=bm days=30 answers=112 valid=1"
    "QUIZZES page=10 bank="
    "QUIZ_STATS bank=bm days=90 answers=272 valid=1"
    "QUIZZES page=10 bank="
    "QUIZ_STATS bank=bm days=0 answers=360 valid=1"
    "QUIZZES page=1 bank=Medicine"
    "QUIZZES page=10 bank=Medicine"
    "QUIZ_STATS bank=bm days=0 answers=360 valid=1"
    "QUIZZES page=10 bank=Medicine"
    "QUIZ_STATS bank= days=0 answers=360 valid=1"
    "QUIZZES page=10 bank=Medicine"
    "QUIZ_STATS bank=bm days=0 answers=360 valid=1"
    "QUIZZES page=5 bank=Medicine"
  )
  for i in "${!want[@]}"; do
    [ "${states[$i]:-}" = "${want[$i]}" ] ||
      { grep '^QUIZ' "$log"; fail "$name: step $i was '${states[$i]:-}', wanted '${want[$i]}'"; }
  done
  [ "${#states[@]}" = "${#want[@]}" ] || fail "$name: ${#states[@]} states, wanted ${#want[@]}"
  local misses
  misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -vxFf "$ALLOWED" || true)
  [ -z "$misses" ] || fail "$name: drawn without an Arabic entry: $misses"
  python3 - "$SCRATCH/$name/data.json" <<'PY' || fail "$name: data.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
# Looking at the statistics writes nothing.
assert sorted(b["name"] for b in data["banks"] if not b.get("deleted")) == ["Chemistry", "Medicine"], data["banks"]
assert len([q for q in data["questions"] if not q.get("deleted")]) == 11, data["questions"]
assert len([a for a in data["attempts"] if not a.get("deleted")]) == 45, len(data["attempts"])
assert data["subjects"][0]["exam_day"] > 0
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
echo "quiz statistics test passed"
