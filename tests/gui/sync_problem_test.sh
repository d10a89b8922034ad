#!/usr/bin/env bash
# A server that refuses the token (the stand-in answers 401 "Unknown or
# expired token."): the sync indicator's tooltip and Settings say why, and
# that signing in again is needed; in English and in Arabic, where every text
# of the program's own has its entry.
PROGRAM=$1
STANDIN=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb

"$STANDIN" --port 0 >"$SCRATCH/standin.out" &
for _ in $(seq 1 100); do grep -q '^Stand-in server on ' "$SCRATCH/standin.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^Stand-in server on \([^ ]*\) .*/\1/p' "$SCRATCH/standin.out")
[ -n "$url" ] || fail "the stand-in did not start"

ADVICE="The server no longer accepts your sign-in; sign in again."
WORDS="Unknown or expired token."
# run LANGUAGE X: the status under the sidebar's sync icon is hovered at X, 728
# (a 1280 x 820 window); the tooltip first, then Settings.
run() {
  local data="$SCRATCH/$1"
  mkdir -p "$data"
  write_settings "$data" "$1" "\"server_url\": \"$url\", \"token\": \"t\", \"account_name\": \"salma\""
  cat >"$SCRATCH/$1.txt" <<EOS
frames 3
untranslated
# the first automatic run, about two seconds in
idle 4
frames 3
move $2 728
wait_text 5 $WORDS
shot $SCRATCH/$1-tip.ppm
open settings
move 700 400
frames 3
wait_text 5 $ADVICE
wait_text 5 $WORDS
shot $SCRATCH/$1-settings.ppm
untranslated
quit
EOS
  run_program "$data" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1 run" 60
  grep -q '^WAIT_TEXT_MISSING' "$SCRATCH/$1.log" && { grep '^WAIT_TEXT' "$SCRATCH/$1.log"; fail "$1: $(grep -m1 '^WAIT_TEXT_MISSING' "$SCRATCH/$1.log")"; }
  [ "$(grep -c "^WAIT_TEXT_AT .* $WORDS\$" "$SCRATCH/$1.log")" = 2 ] || fail "$1: the server's words are not in the tooltip and in Settings"
  true
}
run en 110
grep -q "^WAIT_TEXT_AT .* $ADVICE\$" "$SCRATCH/en.log" || fail "en: no advice to sign in again"
run ar 1170
# The server's own words are not the program's to translate, nor the account
# name, the language's own name, the data folder and the program's name.
ALLOWED="^($WORDS|salma|English|Vardel Dedur|Vardel Dedur [0-9.]+|Debug|/.*)\$"
no_misses "$SCRATCH/ar.log" "Arabic run"
cp "$SCRATCH"/*-tip.ppm "$SCRATCH"/*-settings.ppm "${KEEP_SHOTS:-$SCRATCH}"/ 2>/dev/null || true
echo "sync problem test passed"
