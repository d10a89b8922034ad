#!/usr/bin/env bash
# Settings > Advanced settings, the voices card, against the stand-in server:
# "This phone's own voices" disables "Test voices" (nothing is recorded);
# back to the server's voices, "Test voices" ends in "Working! Listen: ..."
# with one "audio/voice-test.wav", twice; a reply with no sound gives "Not
# working: The voice service sent no sound.". Then the card while testing,
# working and failing in Arabic (dark) and at text size 1.6 (light), every
# text with its Arabic entry. settings.json is checked after each run.
PROGRAM=$1
STANDIN=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb
keep_shots_on_failure
export VIZIVUDADER_SOUND_OUTPUT=null

"$STANDIN" --port 0 >"$SCRATCH/standin.out" &
for _ in $(seq 1 100); do grep -q '^Stand-in server on ' "$SCRATCH/standin.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^Stand-in server on \([^ ]*\) .*/\1/p' "$SCRATCH/standin.out")
[ -n "$url" ] || fail "the stand-in did not start"
# post PATH JSON: the stand-in's answer to a POST.
post() {
  python3 -c 'import sys, urllib.request
r = urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), headers={"Content-Type": "application/json"})
print(urllib.request.urlopen(r, timeout=10).read().decode())' "$url$1" "$2"
}
token=$(post /api/register '{"name": "maya", "password": "pw"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])') || fail "no account on the stand-in"
voices() { post /standin/voices "$1" >/dev/null || fail "the stand-in took no voice setting"; }

# start NAME LANGUAGE LISTEN_VOICES MORE: a data folder signed in to the stand-in.
start() {
  mkdir -p "$SCRATCH/$1"
  write_settings "$SCRATCH/$1" "$2" "\"server_url\": \"$url\", \"token\": \"$token\", \"listen_voices\": $3${4:+, $4}"
}
# The way to the voices card, then the card scrolled into view (the pointer
# at X Y for the wheel; the middle of a wide window by default).
to_card() {
  cat <<EOS
frames 3
open settings
frames 3
move ${1:-640 400}
wheel -200
frames 10
clicktext =Advanced settings
wait_text 10 Voices for audio overviews
move ${1:-640 400}
wheel -200
frames 10
EOS
}

# 1. The phone's own voices: the test button does nothing.
start phone en 0 '"light_theme": true, "follow_system_theme": false'
{ to_card; cat <<EOS
clicktext =This phone's own voices
frames 5
clicktext =Test voices
frames 30
shot $SCRATCH/phone-card.ppm
quit
EOS
} >"$SCRATCH/phone.txt"
run_program "$SCRATCH/phone" "$SCRATCH/phone.txt" "$SCRATCH/phone.log" "phone run" 120
found "$SCRATCH/phone.log" "phone run"
[ "$(setting phone listen_voices)" = 1 ] || fail "phone: listen_voices is $(setting phone listen_voices)"
[ ! -e "$SCRATCH/phone/audio/voice-test.wav" ] || fail "phone: a disabled test recorded"

# 2. Back to the server's voices; two tests leave one file, the second one's.
{ to_card; cat <<EOS
clicktext =My Vardel Dedur server
frames 5
clicktext =Test voices
wait_text 30 Working! Listen: Maya and Sam are speaking.
frames 3
shot $SCRATCH/phone-working.ppm
clicktext =Test voices
frames 30
wait_text 30 Working! Listen: Maya and Sam are speaking.
quit
EOS
} >"$SCRATCH/server.txt"
run_program "$SCRATCH/phone" "$SCRATCH/server.txt" "$SCRATCH/server.log" "server run" 120
found "$SCRATCH/server.log" "server run"
[ "$(setting phone listen_voices)" = 0 ] || fail "server: listen_voices is $(setting phone listen_voices)"
[ "$(find "$SCRATCH/phone/audio" -type f | wc -l)" = 1 ] || fail "server: not one file: $(ls "$SCRATCH/phone/audio")"
info=$(sox --i "$SCRATCH/phone/audio/voice-test.wav") || fail "server: voice-test.wav is no WAV"
grep -q 'Sample Rate *: 22050' <<<"$info" && grep -q 'Channels *: 1' <<<"$info" ||
  fail "server: voice-test.wav is not the stand-in's sound: $info"

# 3. No sound in the reply.
voices '{"silent": true}'
start silent en 0 '"light_theme": false, "follow_system_theme": false'
{ to_card; cat <<EOS
clicktext =Test voices
wait_text 30 Not working: The voice service sent no sound.
frames 3
shot $SCRATCH/silent-card.ppm
quit
EOS
} >"$SCRATCH/silent.txt"
run_program "$SCRATCH/silent" "$SCRATCH/silent.txt" "$SCRATCH/silent.log" "silent run" 120
found "$SCRATCH/silent.log" "silent run"
[ ! -e "$SCRATCH/silent/audio/voice-test.wav" ] || fail "silent: a file was written"

# 4. The card's looks: testing (the stand-in answers late) and working, then
# failing, each as the student sees it.
looks() {
  for part in working failing; do
    if [ $part = working ]; then voices '{"delay_ms": 1500}'; else voices '{"silent": true}'; fi
    start "$1-$part" "$2" 0 "$3"
    { echo "size $4"; echo "untranslated"; to_card "$5"; echo "clicktext =Test voices"
      if [ $part = working ]; then cat <<EOS
wait_text 10 Recording a test...
frames 3
shot $SCRATCH/$1-testing.ppm
wait_text 30 Working! Listen: Maya and Sam are speaking.
EOS
      else echo "wait_text 30 Not working: The voice service sent no sound."
      fi
      cat <<EOS
frames 3
shot $SCRATCH/$1-$part.ppm
untranslated
quit
EOS
    } >"$SCRATCH/$1-$part.txt"
    run_program "$SCRATCH/$1-$part" "$SCRATCH/$1-$part.txt" "$SCRATCH/$1-$part.log" "$1 $part run" 120
    found "$SCRATCH/$1-$part.log" "$1 $part run"
  done
}
looks ar ar '"light_theme": false, "follow_system_theme": false' "1280 820" "640 400"
looks big en '"font_scale": 1.6, "light_theme": true, "follow_system_theme": false' "1280 820" "640 400"
looks narrow en '"light_theme": false, "follow_system_theme": false' "380 700" "190 350"
# The language's own name, the program's name and version, the data folder
# and the texts the script looked for (parts of translated ones).
ALLOWED="^(English|Vardel Dedur|Vardel Dedur [0-9.]+|Debug|/.*|Voices for audio overviews|Recording a test\.\.\.|Working! Listen: Maya and Sam are speaking\.|Not working: The voice service sent no sound\.)\$"
no_misses "$SCRATCH/ar-working.log" "Arabic run"
no_misses "$SCRATCH/ar-failing.log" "Arabic run"
[ -z "${KEEP_SHOTS:-}" ] || { mkdir -p "$KEEP_SHOTS" && cp "$SCRATCH"/*.ppm "$SCRATCH"/*.log "$KEEP_SHOTS"/; }
echo "voices test passed"
