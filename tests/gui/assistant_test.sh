#!/usr/bin/env bash
# "Ask the AI" through the screen only, against a fake AI server on
# 127.0.0.1 that answers by the question: opened from the sidebar, an idea
# pressed, the answer's two changes applied (the task and the calendar dates
# in data.json, both marked Done), a typed question whose change is declined
# ("Not now": Skipped), "Save as note" (a "notes" record), a failed request,
# the answer's review starter (the Cards review), "Explain" on the card in
# review (the assistant with its question sent), the Tutor / Agent switch;
# then a second start shows the same chat, and "New chat" empties it.
# data.json, "chat.json" and what the server was asked are checked. Run in
# English (dark, text size 1.0) and Arabic (light, with the miss recorder on);
# with KEEP_SHOTS also in English light at 1.6 and Arabic dark at 1.6, each
# run taking its shots wide and at 400 x 800.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

python3 - "$SCRATCH/rules.json" <<'PY'
import datetime, json, sys
day = lambda n: (datetime.date.today() + datetime.timedelta(days=n)).isoformat()
plan = [{"do": "add_task", "title": "Read chapter 3", "course": "Biology", "due": day(2), "minutes": 45},
        {"do": "add_events", "events": [
            {"title": "Lab report", "date": day(5), "kind": "deadline", "course": "biology"},
            {"title": "Spring break", "date": day(20), "end_date": day(26)},
            {"title": "LAB REPORT", "date": day(5), "kind": "deadline"}]},
        {"do": "start_review", "deck": "Biology"}]
note = [{"do": "add_note", "title": "Cell summary", "body": "Cells are the unit of life."}]
json.dump([
    ["What should I study today?", "Start with chapter 3, then review your cards.\n```actions\n"
     + json.dumps(plan) + "\n```"],
    ["Write me a note on cells", "Here is a short note.\n```actions\n" + json.dumps(note) + "\n```"],
    ["Break it", "!fail"],
    ["Mitochondria", "They make most of the cell's energy."],
    ["", "No rule for that."]], open(sys.argv[1], "w"))
PY
start_fake_ai "@$SCRATCH/rules.json" "$SCRATCH/asked" 1.5

# The student's own texts and the fake answers, which stay as they are.
ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Biology|BI|Cells|Mitochondria|Power house|Write me a note on cells|Break it|'\
'Start with chapter 3, then review your cards\.|Here is a short note\.|They make most of the cell.s energy\.|'\
'Cells are the unit of life\.|.*Lab report.*|.*Spring break.*|Read chapter 3)$'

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
notes = [rec(id="n1", type="nt-basic", tags=[], **{"f:Front": "Mitochondria", "f:Back": "Power house"})]
cards = [rec(id="c1", note_id="n1", deck_id="bio", ord=0, state=0, due=today, front="Mitochondria",
             back="Power house")]
json.dump({"format": 1, "collections": {
    "subjects": [rec(id="s1", name="Biology")],
    "decks": [rec(id="bio", name="Biology", description="")],
    "cardnotes": notes, "cards": cards,
    "notes": [rec(id="m1", title="Cells", body="The cell is the unit of life.", subject_id="s1")]}},
    open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2 more=$3
  local data="$SCRATCH/$name"
  make_data "$data" "$lang" "$more"
  explain_at "$more"
  shot() {
    echo "frames 3"
    echo "shot $SCRATCH/$name-$1-wide.ppm"
    echo "size 400 800"
    echo "frames 5"
    echo "shot $SCRATCH/$name-$1-narrow.ppm"
    echo "size 1280 820"
    echo "frames 5"
  }
  # counted TEXT: a count's line, waited for where it is drawn in English and
  # on show (at 1.6 the chat's end hides it).
  counted() { if [ "$lang" = en ] && [[ $more != *1.6* ]]; then echo "wait_text 10 $1"; else echo "frames 10"; fi; }
  # ask TEXT: typed into the input box and sent with Enter.
  ask() {
    echo "clicknear -300 0 Send"
    echo "frames 2"
    echo "type $1"
    echo "key Enter"
  }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 5"
    echo "clicktext =Ask the AI"
    echo "frames 5"
    echo "screen"
    shot ideas
    echo "clicktext =What should I study today?"
    echo "frames 5"
    shot thinking
    echo "ai_wait"
    echo "frames 5"
    counted "2 changes to your plan"
    shot answer
    echo "clicktext =Apply changes"
    echo "frames 10"
    echo "toasts"
    echo "move 800 450"
    echo "wheel 5"
    echo "frames 8"
    echo "clicktext Save as note"
    echo "frames 5"
    echo "toasts"
    echo "move 800 450"
    echo "wheel -20"
    echo "frames 3"
    echo "# the review starter, then Explain on the card in review"
    echo "clicktext   Start"
    echo "frames 5"
    echo "screen"
    echo "review_wait 50"
    echo "shot $SCRATCH/$name-review.ppm"
    if [ "$lang" = ar ]; then echo "click $((1280 - EXPLAIN_X)) $EXPLAIN_Y"; else echo "click $EXPLAIN_X $EXPLAIN_Y"; fi
    echo "frames 5"
    echo "screen"
    echo "ai_wait"
    echo "wait_text 10 They make most of the cell's energy."
    echo "# a typed question whose change is declined, and a failed request"
    ask "Write me a note on cells"
    echo "frames 5"
    echo "ai_wait"
    echo "wait_text 10 Here is a short note."
    echo "clicktext =Not now"
    echo "frames 5"
    ask "Break it"
    echo "frames 5"
    echo "ai_wait"
    echo "wait_text 10 Couldn't get an answer"
    shot long
    echo "clicktext =Tutor"
    echo "frames 3"
    shot tutor-chat
    echo "clicktext =Agent"
    echo "frames 3"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
  cp "$data/chat.json" "$SCRATCH/$name.chat.json"
  # A second start: the same chat, then New chat in tutor mode.
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "frames 5"
    echo "clicktext =Ask the AI"
    echo "frames 5"
    echo "wait_text 10 Couldn't get an answer"
    echo "move 640 400"
    echo "wheel 40"
    echo "frames 3"
    echo "wait_text 10 Start with chapter 3, then review your cards."
    shot again
    echo "clicktext =Tutor"
    echo "frames 3"
    echo "clicktext New chat"
    echo "frames 5"
    shot tutor-ideas
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/${name}_again.txt"
  run_program "$data" "$SCRATCH/${name}_again.txt" "$SCRATCH/${name}_again.log" "${name}_again" 60
}

# Where the review's "Explain this card with AI" tool button (icon only) is
# in a 1280-wide window, at text size 1.0 and 1.6; mirrored in Arabic.
explain_at() {
  case "$1" in
    *1.6*) EXPLAIN_X=635 EXPLAIN_Y=509 ;;
    *) EXPLAIN_X=574 EXPLAIN_Y=370 ;;
  esac
}

check() {
  local name=$1 lang=$2 log="$SCRATCH/$1.log" again="$SCRATCH/$1_again.log" data="$SCRATCH/$1"
  clicks_found "$log" "$name"
  clicks_found "$again" "$name (again)"
  for l in "$log" "$again"; do
    grep -q '^WAIT_TEXT_MISSING' "$l" && { grep '^WAIT_TEXT\|^TOAST\|^SCREEN' "$l"; fail "$name: a text never showed"; }
  done
  mapfile -t screens < <(sed -n 's/^SCREEN //p' "$log")
  [ "${screens[*]}" = "assistant flashcards assistant" ] || fail "$name: screens ${screens[*]}"
  toast() { grep -qF "$1" <(sed -n 's/^TOAST [a-z]* [0-9.-]*: //p' "$log") || { grep '^TOAST' "$log"; fail "$name: no notice '$1'"; }; }
  toast 'Saved to Notes'
  if [ "$lang" = en ]; then
    toast 'Added the task "Read chapter 3"'
    toast 'Added 2 dates to the Calendar, 1 already there'
  else
    toast 'أُضيف موعدان إلى التقويم، موعد واحد موجود من قبل'
  fi
  python3 - "$data/data.json" "$data/chat.json" "$SCRATCH/asked" <<'PY' || fail "$name: data.json, chat.json or the requests"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
live = lambda c: [r for r in data.get(c, []) if not r.get("deleted")]
tasks = live("tasks")
assert [(t["title"], t.get("subject_id"), t.get("minutes")) for t in tasks] == [("Read chapter 3", "s1", 45)], tasks
events = sorted((e["title"], e.get("kind"), e.get("notes")) for e in live("events"))
assert events == [("Lab report", "deadline", "Added by the AI assistant"),
                  ("Spring break", "event", "Added by the AI assistant")], events
titles = sorted(n["title"] for n in live("notes"))
assert titles == ["AI: What should I study today?", "Cells"], titles
chat = json.load(open(sys.argv[2]))
# The second start's New chat emptied it; tutor mode stays.
assert chat == {"actions": {}, "agent": False, "messages": [], "note": ""}, chat
asked = [json.loads(l) for l in open(sys.argv[3], "rb").read().splitlines() if l.strip()]
# Only the chat requests (the sync with the made-up server also posts).
asked = [r for r in asked if "messages" in r]
lasts = [r["messages"][-1]["content"] for r in asked]
assert "What should I study today?" in lasts and "Write me a note on cells" in lasts, lasts
explain = [t for t in lasts if "Mitochondria" in t and "Power house" in t]
assert explain, lasts
# Error turns are never sent back.
assert all(m["role"] in ("user", "assistant") for r in asked for m in r["messages"]), asked
PY
  # What the first run left, kept beside the log by the script below.
  python3 - "$SCRATCH/$name.chat.json" <<'PY' || fail "$name: the first run's chat.json"
import json, sys
chat = json.load(open(sys.argv[1]))
assert chat["agent"] is True and chat["note"] == "", chat
roles = [m["role"] for m in chat["messages"]]
assert roles == ["user", "assistant", "user", "assistant", "user", "assistant", "user", "error"], roles
decisions = sorted(chat["actions"].values())
assert decisions == ['done: Added 2 dates to the Calendar, 1 already there', 'done: Added the task "Read chapter 3"',
                     "done: studying the cards", "skipped"], decisions
assert json.dumps(chat, separators=(",", ":"), sort_keys=True, ensure_ascii=False) == open(sys.argv[1]).read()
PY
  no_misses "$log" "$name"
  no_misses "$again" "$name (again)"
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
echo "assistant test passed"
