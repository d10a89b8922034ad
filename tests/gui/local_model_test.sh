#!/usr/bin/env bash
# The on-device model through Settings > Advanced settings, its files served
# by a small slow server of this test with Range support: "On this device",
# "Download", its progress, "Stop", "Download" again carrying on (the server
# sees a Range request), the "ready" notice, "Use this one", "In use", a
# damaged download's error, a model too big for the disk, "Test AI" answered
# by the tiny model, "Delete". Then the section in Arabic (dark) and at text
# size 1.6, every text with its Arabic entry. settings.json is checked after
# each run.
PROGRAM=$1
TINY_MODEL=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb
keep_shots_on_failure

# The files: Tiny Tutor (a tiny random-weight model and its picture
# projector, about 640 KB: "1 MB", reads pictures), Broken Model (1,600,000
# bytes, "2 MB", whose digest never matches) and Huge Model (5 TB, more than
# any disk here has free).
mkdir -p "$SCRATCH/files"
"$TINY_MODEL" "$SCRATCH/files/tiny.gguf" --projector "$SCRATCH/files/tiny-proj.gguf" >/dev/null ||
  fail "the tiny model could not be written"
head -c 1600000 /dev/urandom >"$SCRATCH/files/broken.gguf"
python3 "$(dirname "$0")/model_files.py" "$SCRATCH/files_port" "$SCRATCH/files" "$SCRATCH/requests.log" 0.3 &
for _ in $(seq 50); do [ -s "$SCRATCH/files_port" ] && break; sleep 0.1; done
port=$(cat "$SCRATCH/files_port") || fail "the file server did not start"
base="http://127.0.0.1:$port"
digest() { sha256sum "$SCRATCH/files/$1" | cut -d' ' -f1; }
size() { stat -c %s "$SCRATCH/files/$1"; }
# A small context keeps the test's reply short (half the context at most),
# so that "Test AI" answers in time on a loaded machine.
cat >"$SCRATCH/catalogue.json" <<EOS
[{"id": "tiny", "name": "Tiny Tutor", "description": "A small model for the test.", "licence": "Test licence.",
  "model_file": "tiny.gguf", "model_url": "$base/tiny.gguf", "model_sha256": "$(digest tiny.gguf)",
  "model_size": $(size tiny.gguf), "projector_file": "tiny-proj.gguf", "projector_url": "$base/tiny-proj.gguf",
  "projector_sha256": "$(digest tiny-proj.gguf)", "projector_size": $(size tiny-proj.gguf), "context_length": 256},
 {"id": "broken", "name": "Broken Model", "description": "Its check never matches.", "licence": "Test licence.",
  "model_file": "broken.gguf", "model_url": "$base/broken.gguf", "model_sha256": "$(printf '0%.0s' $(seq 64))",
  "model_size": 1600000, "projector_file": "", "projector_url": "", "projector_sha256": "", "projector_size": 0,
  "context_length": 2048},
 {"id": "huge", "name": "Huge Model", "description": "Bigger than any disk.", "licence": "Test licence.",
  "model_file": "huge.gguf", "model_url": "$base/huge.gguf", "model_sha256": "$(printf '1%.0s' $(seq 64))",
  "model_size": 5000000000000, "projector_file": "", "projector_url": "", "projector_sha256": "",
  "projector_size": 0, "context_length": 2048}]
EOS
export VIZIVUDADER_MODEL_CATALOGUE="$SCRATCH/catalogue.json"

toast_shown() { grep -q "^TOAST info [0-9.]*: $2\$" "$SCRATCH/$1.log" || fail "$1: no notice \"$2\""; }

# 1. The whole way, in light. "broken" is chosen before anything is
# installed, so a finished download is not in use until "Use this one".
mkdir -p "$SCRATCH/walk"
write_settings "$SCRATCH/walk" en '"ai_provider": 0, "ai_local_model": "broken", "light_theme": true, "follow_system_theme": false'
cat >"$SCRATCH/walk.txt" <<EOS
frames 3
open settings
frames 3
move 640 400
wheel -40
frames 3
clicktext =Advanced settings
wait_text 10 Uses your account from Settings > Your account.
frames 3
shot $SCRATCH/walk-server.ppm
clicktext =On this device
wait_text 10 Runs on this device's own processor.
frames 3
shot $SCRATCH/walk-not-installed.ppm
wait_text 10 Not enough free space:
clicktext =Download (1 MB)
wait_text 10 You can keep using the app; if it stops, it carries on from where it was.
frames 10
shot $SCRATCH/walk-downloading.ppm
clicktext =Stop
wait_text 10 Download (1 MB)
frames 3
shot $SCRATCH/walk-stopped.ppm
clicktext =Download (1 MB)
wait_text 30 is ready - the AI now works with no internet.
toasts
frames 3
shot $SCRATCH/walk-installed.ppm
clicktext =Use this one
wait_text 10 In use
frames 3
shot $SCRATCH/walk-in-use.ppm
clicktext =Download (2 MB)
wait_text 30 The downloaded file is damaged (its check didn't match) - try again.
frames 3
shot $SCRATCH/walk-error.ppm
clicktext =Test AI
wait_text 120 Working! The AI said:
frames 3
shot $SCRATCH/walk-test.ppm
clicktext =Delete
wait_text 10 Deleted Tiny Tutor.
toasts
frames 3
shot $SCRATCH/walk-deleted.ppm
quit
EOS
run_program "$SCRATCH/walk" "$SCRATCH/walk.txt" "$SCRATCH/walk.log" "walk" 200
found "$SCRATCH/walk.log" "walk"
toast_shown walk "Tiny Tutor is ready - the AI now works with no internet."
toast_shown walk "Deleted Tiny Tutor."
[ "$(grep -c 'is ready - the AI' "$SCRATCH/walk.log")" -ge 1 ] || fail "walk: no ready notice"
grep -q '^GET tiny.gguf from [1-9]' "$SCRATCH/requests.log" || {
  cat "$SCRATCH/requests.log"
  fail "the second download started over instead of asking for the rest"
}
[ "$(setting walk ai_provider)" = 3 ] || fail "walk: ai_provider is $(setting walk ai_provider)"
# The model in use was deleted: none is chosen.
[ "$(setting walk ai_local_model)" = '""' ] || fail "walk: ai_local_model is $(setting walk ai_local_model)"
[ ! -e "$SCRATCH/walk/models/tiny.gguf" ] && [ ! -e "$SCRATCH/walk/models/tiny-proj.gguf" ] ||
  fail "walk: the deleted model's files are still there"
[ ! -e "$SCRATCH/walk/models/broken.gguf.part" ] || fail "walk: the damaged download was kept"

# 2. The section's looks in Arabic (dark) and at text size 1.6 (light,
# narrow): not installed, downloading, installed and in use, an error.
looks() {
  mkdir -p "$SCRATCH/$1"
  write_settings "$SCRATCH/$1" "$2" "\"ai_provider\": 3, $3"
  cat >"$SCRATCH/$1.txt" <<EOS
size $4
frames 3
untranslated
open settings
frames 3
move $5
wheel -200
frames 10
clicktext =Advanced settings
wait_text 10 Runs on this device's own processor.
frames 3
shot $SCRATCH/$1-not-installed.ppm
clicktext =Download (1 MB)
wait_text 10 You can keep using the app; if it stops, it carries on from where it was.
frames 5
shot $SCRATCH/$1-downloading.ppm
wait_text 30 In use
frames 3
shot $SCRATCH/$1-in-use.ppm
wheel -200
frames 10
clicktext =Download (2 MB)
wait_text 30 The downloaded file is damaged (its check didn't match) - try again.
frames 3
shot $SCRATCH/$1-error.ppm
wheel -200
frames 10
clicktext =Test AI
wait_text 120 Working! The AI said:
frames 3
shot $SCRATCH/$1-test.ppm
wheel 200
frames 10
clicktext =Delete
wait_text 10 Deleted Tiny Tutor.
frames 3
shot $SCRATCH/$1-deleted.ppm
untranslated
quit
EOS
  run_program "$SCRATCH/$1" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1 run" 200
  found "$SCRATCH/$1.log" "$1 run"
  [ "$(setting "$1" ai_local_model)" = '""' ] || fail "$1: ai_local_model is $(setting "$1" ai_local_model)"
}
looks ar ar '"light_theme": false, "follow_system_theme": false' "1280 820" "500 400"
looks big en '"font_scale": 1.6, "light_theme": true, "follow_system_theme": false' "1280 820" "640 400"
# The language's own name, the program's name and version, the data folder,
# the test catalogue's descriptions and the texts the script looked for
# (parts of translated ones).
ALLOWED="^(A small model for the test\.|Its check never matches\.|Bigger than any disk\.|Test licence\.|English|Vardel Dedur|Vardel Dedur [0-9.]+|Debug|/.*|Runs on this device's own processor\.|Working! The AI said:)\$"
no_misses "$SCRATCH/ar.log" "Arabic run"

[ -z "${KEEP_SHOTS:-}" ] || { mkdir -p "$KEEP_SHOTS" && cp "$SCRATCH"/*.ppm "$SCRATCH"/*.log "$KEEP_SHOTS"/; }
echo "local model test passed"
