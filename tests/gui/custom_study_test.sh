#!/usr/bin/env bash
# The Cards screen's custom study page, opened as the deck menus open it, on
# decks named with quotes and a wildcard beside look-alike decks: each of the
# eight ideas built for one such deck and for all decks with its match count
# line, a search saved, chosen again and removed, and a study of one deck's
# cards started. Run in English and in Arabic (with the miss recorder on).
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# Texts that stay as they are: the decks and the saved search (the student's
# own data), the program's name and the UI library's hidden window.
ALLOWED='^(Ch "A" notes|a\*b|Cram A|Vardel Dedur|Debug)$'

# Five decks, each with one card of every kind an idea looks for: forgotten
# today, due in two days, difficult, likely forgotten, new and a leech.
make_data() {
  python3 - "$1" <<'PY'
import json, sys, time
t = int(time.time() // 86400)
rec = lambda **kw: dict(kw, created_at=1, updated_at=2, deleted=False)
cols = {"decks": [], "cards": [], "cardnotes": [], "revlog": []}
for d, name in [("d1", 'Ch "A" notes'), ("d2", "Ch"), ("d3", "a*b"), ("d4", "axb"), ("d5", "Ch A notes")]:
    cols["decks"].append(rec(id=d, name=name))
    settled = dict(state=2, due=t + 20, interval=30, stab=400.0, diff=3.0, last_review=t - 1, first_day=t - 100)
    kinds = {"forgot": dict(settled), "soon": dict(settled, due=t + 2), "hard": dict(settled, diff=8.0),
             "faded": dict(settled, stab=2.0, last_review=t - 60, due=t - 58), "new": dict(state=0, due=0),
             "leech": dict(settled)}
    for kind, fields in kinds.items():
        note = f"n-{kind}-{d}"
        cols["cardnotes"].append(rec(id=note, type="nt-basic", tags=["leech"] if kind == "leech" else [],
                                     **{"f:Front": "سؤال", "f:Back": "جواب"}))
        cols["cards"].append(rec(id=f"{kind}-{d}", deck_id=d, note_id=note, ord=0, front="سؤال", back="جواب",
                                 **fields))
    cols["revlog"].append(rec(id=f"r-{d}", card=f"forgot-{d}", day=t, grade=1, kind=1, state=2))
json.dump({"collections": cols, "dirty": [], "format": 1, "sync_cursor": 0}, open(sys.argv[1], "w", encoding="utf-8"))
PY
}

# The idea rows, top to bottom, in a 1280 x 820 window (under the Deck field
# and its label); x is mirrored in Arabic.
IDEA_Y=(288 314 340 366 392 418 444 470)

# run NAME LANGUAGE: the walk below in a fresh data folder.
run() {
  local data="$SCRATCH/$1" lang=$2
  mkdir -p "$data"
  make_data "$data/data.json"
  write_settings "$data" "$lang"
  at() { if [ "$lang" = ar ]; then echo "$((1280 - $1)) $2"; else echo "$1 $2"; fi; }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 10"
    for deck in d1 ""; do
      echo "custom_study open $deck"
      echo "frames 3"
      for y in "${IDEA_Y[@]}"; do
        echo "click $(at 360 "$y")"
        echo "frames 3"
        echo "custom_study"
      done
    done
    echo "# Save the cram search of a*b, choose another idea, the saved one again, then remove it"
    echo "custom_study open d3"
    echo "frames 3"
    echo "click $(at 360 366)"
    echo "frames 3"
    echo "click $(at 1020 467)"
    echo "frames 3"
    echo "type   Cram A  "
    echo "key Enter"
    echo "frames 3"
    echo "click $(at 360 288)"
    echo "frames 3"
    echo "click $(at 360 529)"
    echo "frames 3"
    echo "custom_study"
    echo "move $(at 707 529)"
    echo "frames 40"
    echo "click $(at 707 529)"
    echo "frames 3"
    echo "# Study them: only a*b's cards, as practice"
    echo "click $(at 860 471)"
    echo "frames 3"
    echo "cards"
    echo "custom_study"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$1.txt"
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log"
  python3 - "$log" "$SCRATCH/$name/data.json" <<'PY' || fail "$name: see above"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
pages = [l for l in lines if l.startswith("CUSTOM_STUDY ")]
counts = [l[len("CUSTOM_STUDY_COUNT "):] for l in lines if l.startswith("CUSTOM_STUDY_COUNT ")]
sessions = [l for l in lines if l.startswith("CUSTOM_STUDY_SESSION ")]
rests = ["rated:1:1", "rated:7:1", "prop:due<=3 prop:due>0", "", "prop:d>7", "prop:r<0.8", "is:new", "is:leech"]
flags = [(0, 1), (1, 1), (0, 1), (1, 0), (3, 1), (4, 1), (2, 0), (1, 1)]  # order index, reschedule
term = 'deck:"Ch \\"A\\" notes"'
# One deck's cards per idea, then the five decks'.
per_deck = [1, 1, 1, 6, 1, 1, 1, 1]
want = []
for deck, cards, t in [("d1", 1, term), ("", 5, "")]:
    for i, rest in enumerate(rests):
        query = " ".join(p for p in (t, rest) if p)
        n = per_deck[i] * cards
        # Cramming all decks leaves an empty search: no count line.
        line = f"{n} card{'' if n == 1 else 's'} match." if query else ""
        want.append((f"CUSTOM_STUDY page=8 deck={deck} limit=100 order={flags[i][0]} reschedule={flags[i][1]} "
                     f"query={query}", line))
want.append(('CUSTOM_STUDY page=8 deck=d3 limit=100 order=1 reschedule=0 query=deck:"a\\*b"', "6 cards match."))
got = list(zip(pages, counts))
for i, w in enumerate(want):
    assert i < len(got) and got[i] == w, f"step {i}: {got[i] if i < len(got) else None} != {w}"
# The study: page 2, a*b's six cards, practice in random order.
cards = [l for l in lines if l.startswith("CARDS ")]
assert cards and cards[-1].startswith("CARDS page=2 card=") and "-d3 " in cards[-1], cards
session = sessions[-1].split()
assert session[1:3] == ["order=random", "reschedule=0"], sessions[-1]
studied = session[3][len("cards="):].split(",")
assert sorted(studied) == sorted(f"{k}-d3" for k in ["forgot", "soon", "hard", "faded", "new", "leech"]), studied
# The saved search: listed with the trimmed name and the page's choices while
# it was chosen again, then removed.
saved = [l for l in lines if l.startswith("CUSTOM_STUDY_SAVED ")]
assert saved == ['CUSTOM_STUDY_SAVED Cram A|100|random|0|deck:"a\\*b"'], saved
filters = json.load(open(sys.argv[2]))["collections"].get("filters", [])
assert len(filters) == 1 and filters[0]["deleted"], filters
PY
  no_misses "$log" "$name"
}

run en en
check en
run ar ar
check ar
echo "custom study test passed"
