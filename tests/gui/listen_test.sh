#!/usr/bin/env bash
# An audio overview left unfinished by an earlier run, taken up again at
# start-up: the data folder holds a book in the document library (its cached
# text) and an overview of its first page left "writing" on this device, next
# to one another device is making. The fake AI server holds its script for a
# few seconds, so the student sees the request in the sidebar, clicks it and
# finds "Writing an audio overview" running on the AI activity screen; the
# device's own voices then record it, the toast says it is ready and the
# Listen entry's badge reads 1. After quitting, data.json holds it "ready"
# with its script timed and its sound's length, the other device's overview
# is untouched, the WAV file is there, and the script request carried the
# book's text.
# Runs English light at text size 1.0 and Arabic dark at 1.6 (with the miss
# recorder on); KEEP_SHOTS=DIR keeps the shots (the activity entry while it
# runs, and the sidebar with the badge) and also runs English dark at 1.6.
#   listen_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb

# The script the AI writes: four lines for the two hosts.
python3 - "$SCRATCH/script.json" <<'PY'
import json, sys
lines = [{"host": 1, "text": "Today we look at how cells get their energy."},
         {"host": 2, "text": "Mitochondria turn glucose into energy the cell can use."},
         {"host": 1, "text": "So that is why they are called the power house?"},
         {"host": 2, "text": "Exactly, and muscle cells have a great many of them."}]
json.dump([["", json.dumps(lines)]], open(sys.argv[1], "w"))
PY
start_fake_ai "@$SCRATCH/script.json" "$SCRATCH/asked" 5

# The overviews' ids: ids as records are made with (32 hex digits).
export OV1=3f2b8c1d9e4a4b7f8c6d5e4f3a2b1c0d OV2=7c1e5a9b2d4f4e6a8b0c1d2e3f4a5b6c
BOOK_TEXT="Mitochondria are the power house of the cell: they turn glucose into energy."
# Texts that stay as they are in Arabic: the program's name, the UI library's
# hidden window and the sidebar's key hints.
ALLOWED='^(Vardel Dedur|Vardel Dedur [0-9.]+|Debug|Ctrl\+[0-9])$'
AI_REQUEST_AR="طلب ذكاء اصطناعي واحد"

# make_data DATA LANGUAGE STARTED_ON MORE: settings at the fake AI with the
# device's own voices, the book in the library, and the two overviews.
make_data() {
  local data=$1
  mkdir -p "$data"
  write_settings "$data" "$2" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "made-up-token", "listen_voices": 1'"${4:+, $4}"
  printf '%s\n' "$BOOK_TEXT" > "$data/cells.txt"
  python3 - "$data" "$3" <<'PY'
import json, os, sys, time
data, started_on = sys.argv[1], sys.argv[2]
path = os.path.realpath(os.path.join(data, "cells.txt"))
h = 0xcbf29ce484222325
for b in path.encode():
    h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
book = "%016x" % h
st = os.stat(path)
text = open(path).read()
os.makedirs(os.path.join(data, "reader"), exist_ok=True)
json.dump({"name": "cells.txt", "kind": "Text", "pages": [{"label": "1", "text": text}]},
          open(os.path.join(data, "reader", book + ".json"), "w"))
json.dump({"entries": [{"id": book, "path": path, "name": "cells.txt", "kind": "Text", "pages": 1,
                        "last_page": 0, "words": len(text.split()), "opened_at": int(time.time() * 1000),
                        "size": st.st_size, "modified": st.st_mtime_ns // 10**9,
                        "modified_ns": st.st_mtime_ns % 10**9}]},
          open(os.path.join(data, "reader", "library.json"), "w"))
def overview(id, title, status, on, created):
    return {"id": id, "created_at": created, "updated_at": created, "deleted": False, "title": title,
            "subject_id": "", "kind": "deep", "length": 0, "language": "en", "focus": "",
            "source": {"type": "doc", "id": book, "from": 0, "to": 0}, "status": status,
            "started_on": on, "lines": []}
audio = [overview(os.environ["OV1"], "Cells and energy", "writing", started_on, 2),
         overview(os.environ["OV2"], "Made elsewhere", "waiting", "otherdev", 1)]
json.dump({"format": 1, "collections": {"audio": audio}}, open(os.path.join(data, "data.json"), "w"), indent=1)
PY
}

# run NAME LANGUAGE STARTED_ON MORE
run() {
  local name=$1 lang=$2 data="$SCRATCH/$1"
  make_data "$data" "$lang" "$3" "$4"
  : > "$SCRATCH/asked"
  local request="1 AI request" size="1280 820"
  [ "$lang" = ar ] && request=$AI_REQUEST_AR
  # at text size 1.6 the whole sidebar stands in a taller window
  [[ "$4" != *1.6* ]] || size="1280 1200"
  {
    echo "untranslated"
    echo "size $size"
    echo "frames 3"
    echo "listen"
    echo "# the running request in the sidebar, and the activity screen from it"
    echo "wait_text 10 $request"
    echo "clicktext $request"
    echo "frames 5"
    echo "screen"
    echo "wait_text 5 =Writing an audio overview"
    echo "ai_jobs"
    echo "frames 3"
    echo "shot $SCRATCH/$name-activity.ppm"
    echo "# recorded with the device's voices"
    echo "wait_text 60 Ready to listen"
    echo "frames 5"
    echo "listen"
    echo "ai_jobs"
    echo "toasts"
    echo "shot $SCRATCH/$name-badge.ppm"
    echo "untranslated"
    echo "quit"
  } > "$SCRATCH/$name.txt"
  run_program "$data" "$SCRATCH/$name.txt" "$SCRATCH/$name.log" "$name" 120
  found "$SCRATCH/$name.log" "$name"
  no_misses "$SCRATCH/$name.log" "$name"
}

check() {
  local name=$1
  python3 - "$SCRATCH/$name.log" "$SCRATCH/$name" "$SCRATCH/asked" "$BOOK_TEXT" <<'PY' || fail "$name: see above"
import json, os, sys, wave
log, data, asked, book_text = sys.argv[1:5]
lines = open(log, encoding="utf-8").read().splitlines()
bad = []
def want(got, wanted, what):
    if got != wanted:
        bad.append(f"{what}:\n    got    {got}\n    wanted {wanted}")
listen = [l for l in lines if l.startswith(("LISTEN ", "LISTEN_AUDIO "))]
o1, o2 = os.environ["OV1"], os.environ["OV2"]
want(listen, [
    # the first frame took up ov1 (started here) and left ov2 (another device's)
    f"LISTEN page=0 shown= player= job={o1} waiting=0 badge=0",
    f"LISTEN_AUDIO id={o1} status=writing voiced=0/0 error=",
    f"LISTEN_AUDIO id={o2} status=waiting voiced=0/0 error=",
    "LISTEN page=0 shown= player= job= waiting=0 badge=1",
    f"LISTEN_AUDIO id={o1} status=ready voiced=0/0 error=",
    f"LISTEN_AUDIO id={o2} status=waiting voiced=0/0 error=",
], "the listen lines")
want([l for l in lines if l.startswith("SCREEN ")], ["SCREEN ai_activity"], "the screen the sidebar opened")
want([l for l in lines if l.startswith("AI_JOB ")], [
    "AI_JOB id=1 state=1 stop=0 title=Writing an audio overview detail=",
    "AI_JOB id=1 state=2 stop=0 title=Writing an audio overview detail=",
], "the AI jobs")
want([l.split(": ", 1)[1] for l in lines if l.startswith("TOAST info")], ["Ready to listen: Cells and energy"],
     "the toasts")

# One script request, with the book's text (the server is also asked to sync).
requests = [json.loads(l) for l in open(asked, encoding="utf-8").read().splitlines() if l]
requests = [r for r in requests if "messages" in r]
want(len(requests), 1, "requests to the AI")
if requests and book_text not in requests[0]["messages"][-1]["content"]:
    bad.append("the script request lacks the book's text")

audio = {r["id"]: r for r in json.load(open(os.path.join(data, "data.json")))["collections"]["audio"]}
ov1, ov2 = audio[os.environ["OV1"]], audio[os.environ["OV2"]]
for key, value in {"status": "ready", "voices": "phone", "made_on": "testdev", "started_on": "testdev",
                   "played": False, "played_ms": 0}.items():
    want(ov1.get(key), value, f'ov1 "{key}"')
for key in ("error", "voiced_groups", "voiced_of", "daily_limit", "use", "note"):
    if key in ov1:
        bad.append(f'ov1 still has "{key}": {ov1[key]!r}')
script = ov1.get("lines", [])
want([(l["host"], l["text"][:8]) for l in script],
     [(1, "Today we"), (2, "Mitochon"), (1, "So that "), (2, "Exactly,")], "ov1's script")
starts = [l.get("at", -1) for l in script]
if not (starts and starts[0] == 0 and all(a < b for a, b in zip(starts, starts[1:]))):
    bad.append(f"ov1's lines are not timed one after the other: {starts}")
want({k: ov2[k] for k in ("status", "started_on", "lines")},
     {"status": "waiting", "started_on": "otherdev", "lines": []}, "ov2, another device's")

sound = os.path.join(data, "audio", os.environ["OV1"] + ".wav")
if not os.path.exists(sound):
    bad.append(f"audio/{o1}.wav is missing")
else:
    with wave.open(sound) as w:
        ms = w.getnframes() * 1000 // w.getframerate()
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            bad.append(f"ov1.wav is not 16-bit mono: {w.getnchannels()} channels, {w.getsampwidth()} bytes")
    duration = ov1.get("duration_ms", 0)
    if not (duration > 0 and abs(duration - ms) <= 1 and starts and starts[-1] < duration):
        bad.append(f'"duration_ms" {duration} against the file\'s {ms} ms (last line at {starts[-1:]})')
for left in (os.environ["OV1"] + ".wav.part", "line.wav"):
    if os.path.exists(os.path.join(data, "audio", left)):
        bad.append(f"audio/{left} was left behind")
if bad:
    print(*bad, sep="\n")
    sys.exit(1)
PY
  keep "$name"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
keep_shots_on_failure
run en10 en testdev "$LIGHT"
check en10
# started_on empty: made by no device in particular, so this one takes it up
run ar16 ar "" "$DARK, \"font_scale\": 1.6"
check ar16
if [ -n "${KEEP_SHOTS:-}" ]; then
  run en16 en testdev "$DARK, \"font_scale\": 1.6"
  check en16
fi
echo "ok"
