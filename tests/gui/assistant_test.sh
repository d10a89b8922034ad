#!/usr/bin/env bash
# "Ask the AI" through the screen only, against a fake AI server on
# 127.0.0.1: an idea sent from the empty chat, the answer's change card
# (Apply changes: the task in data.json), its starter (Start: the Focus
# screen), then Tutor mode and New chat (an empty chat.json in tutor mode). Run in English and in Arabic (with the miss recorder on); each run
# takes its shots wide and at 400 x 800.
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

REPLY='Start with chapter 3.
```actions
[{"do": "add_task", "title": "Read chapter 3", "course": "Biology"}, {"do": "start_focus", "minutes": 30, "course": "Biology"}]
```'
start_fake_ai "$REPLY" "$SCRATCH/asked" 0.5

ALLOWED='^(Vardel Dedur|Debug|Ctrl\+[0-9]|Biology|BIO|Cells|Start with chapter 3\.|Read chapter 3)$'

make_data() {
  local data=$1 lang=$2
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token"'
  python3 - "$data/data.json" <<'PY'
import json, sys
def rec(**kw):
    kw.update({"created_at": 1, "updated_at": 1, "deleted": False})
    return kw
json.dump({"format": 1, "collections": {
    "subjects": [rec(id="bio", name="Biology")],
    "notes": [rec(id="n1", title="Cells", body="The cell is the unit of life.", subject_id="bio")]}},
    open(sys.argv[1], "w"), indent=1)
PY
}

run() {
  local name=$1 lang=$2
  local data="$SCRATCH/$name"
  make_data "$data" "$lang"
  shot() {
    echo "frames 3"
    echo "shot $SCRATCH/$name-$1-wide.ppm"
    echo "size 400 800"
    echo "frames 5"
    echo "shot $SCRATCH/$name-$1-narrow.ppm"
    echo "size 1280 820"
    echo "frames 5"
  }
  {
    echo "untranslated"
    echo "size 1280 820"
    echo "open assistant"
    echo "frames 5"
    shot ideas
    echo "clicktext =What should I study today?"
    echo "frames 3"
    shot thinking
    echo "ai_wait"
    echo "frames 10"
    shot answer
    echo "clicktext =Apply changes"
    echo "frames 5"
    echo "toasts"
    echo "clicktext =Start"
    echo "frames 5"
    echo "screen"
    echo "open assistant"
    echo "frames 5"
    shot decided
    echo "clicktext =Tutor"
    echo "frames 3"
    echo "clicktext =New chat"
    echo "frames 5"
    shot tutor
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
}

check() {
  local name=$1 log="$SCRATCH/$1.log" data="$SCRATCH/$1"
  clicks_found "$log" "$name"
  grep -q '^SCREEN focus$' "$log" || { grep '^SCREEN' "$log"; fail "$name: Start did not open the Focus screen"; }
  grep -q 'What should I study today?' "$SCRATCH/asked" || fail "$name: the idea was not sent"
  python3 - "$data/data.json" "$data/chat.json" <<'PY' || fail "$name: data.json or chat.json"
import json, sys
data = json.load(open(sys.argv[1]))["collections"]
tasks = [t for t in data.get("tasks", []) if not t.get("deleted")]
assert [t.get("title") for t in tasks] == ["Read chapter 3"], tasks
chat = json.load(open(sys.argv[2]))
# New chat empties the chat and its decisions; Tutor mode is kept.
assert chat["agent"] is False and chat["messages"] == [] and chat["actions"] == {}, chat
PY
  no_misses "$log" "$name"
}

run en en
keep en
check en
run ar ar
keep ar
check ar
echo "assistant test passed"
