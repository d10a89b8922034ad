#!/usr/bin/env bash
# Accounts through the screens, against the stand-in server: a fresh data
# folder signs up on the welcome screen and goes through the first-run setup
# (subjects, a suggestion, major, degree, year, an exact and a rough exam
# date); Settings > Your account shows the account, changes the password,
# signs out, and "Log in or sign up" logs in again with the new password. A
# second folder signs up with Google (a fake browser takes the Google page's
# address; the stand-in is told to answer "signup") and sees the link panel.
# A third goes on as a guest and skips the setup. Then the same screens in
# Arabic (dark) and narrow at text size 1.6 (light), where every text drawn
# has its Arabic entry. settings.json and data.json are checked after each.
PROGRAM=$1
STANDIN=$2
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY
start_xvfb
keep_shots_on_failure

"$STANDIN" --port 0 --google >"$SCRATCH/standin.out" &
for _ in $(seq 1 100); do grep -q '^Stand-in server on ' "$SCRATCH/standin.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^Stand-in server on \([^ ]*\) .*/\1/p' "$SCRATCH/standin.out")
[ -n "$url" ] || fail "the stand-in did not start"
export VIZIVUDADER_DEFAULT_SERVER=$url

# The browser: a fake xdg-open, first on PATH, writes the address it was given.
mkdir -p "$SCRATCH/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened.txt"\n' "$SCRATCH" >"$SCRATCH/bin/xdg-open"
chmod +x "$SCRATCH/bin/xdg-open"
export PATH="$SCRATCH/bin:$PATH" VIZIVUDADER_SCRIPT_OPENS=1

# setup_steps NAME DX DY DX2 SUGGESTION: the setup from the subjects step: two
# subjects typed, a suggestion, Medicine, a Bachelor's in its second year,
# Pharmacology's exam on an exact date and Anatomy's in about a month (the
# segments DX, DY and DX2, DY from the middle of each name).
setup_steps() {
  cat <<EOS
wait_text 10 What are you studying?
frames 3
shot $SCRATCH/$1-step1.ppm
clicktext =Add a subject
type Anatomy
key Enter
frames 2
type Pharmacology
key Enter
frames 2
clicktext $5
frames 3
shot $SCRATCH/$1-step1b.ppm
clicktext Next: your major
frames 3
clicktext =Medicine
clicktext =Bachelor's
clicktext =2
frames 3
shot $SCRATCH/$1-step2.ppm
clicktext Next: exam dates
frames 3
clicknear $2 $3 =Pharmacology
frames 3
clicknear $4 $3 =Anatomy
frames 5
shot $SCRATCH/$1-step3.ppm
clicktext Done
EOS
}

# 1. Sign up, set up, the account page, the password, out and in again.
mkdir -p "$SCRATCH/signup"
{
  cat <<EOS
frames 3
wait_text 10 Continue with Google
shot $SCRATCH/signup-login.ppm
clicktext =Sign up
frames 3
clicktext =User name
type salma
clicktext =Password
type secret123
clicktext =Password again
type secret124
clicktext I'm 18 or older
clicktext Create account
wait_text 5 The two passwords don't match.
shot $SCRATCH/signup-error.ppm
clicknear 0 -40 I'm 18 or older
key Backspace
type 3
clicktext Create account
EOS
  setup_steps signup -16 43 126 "+ Physics"
  cat <<EOS
wait_text 10 Ask the AI
open settings
frames 3
clicktext =salma
wait_text 10 Signed in as salma
wait_text 10 Synced
wait_text 10 Link your Google account
shot $SCRATCH/signup-account.ppm
clicktext =At least 8 characters
type short
clicknear 0 40 =New password again
type short
clicktext =Change password
wait_text 5 Passwords are 8 to 200 characters.
clicknear 0 -33 =New password again
key CtrlA
type newsecret99
clicknear 0 40 =New password again
key CtrlA
type newsecret99
clicktext =Change password
wait_text 10 Password changed. Use the new one to log in on other devices.
frames 3
shot $SCRATCH/signup-password.ppm
wheel -20
frames 3
shot $SCRATCH/signup-profile.ppm
clicktext =Sign out
frames 3
clicktext =Sign out
wait_text 10 Continue as guest
clicktext Continue as guest
wait_text 10 Log in or sign up
frames 3
shot $SCRATCH/signup-guest.ppm
clicktext Log in or sign up
wait_text 10 Not now
clicktext =Log in
frames 3
clicktext =Password
type secret123
clicktext =Log in
wait_text 10 Wrong name or password.
shot $SCRATCH/signup-wrong.ppm
clicknear 0 -40 =Show password
key CtrlA
type newsecret99
clicktext =Log in
wait_text 10 Signed in as salma
frames 3
quit
EOS
} >"$SCRATCH/signup.txt"
run_program "$SCRATCH/signup" "$SCRATCH/signup.txt" "$SCRATCH/signup.log" "sign-up run" 120
found "$SCRATCH/signup.log" "sign-up run"
[ "$(setting signup account_name)" = '"salma"' ] || fail "signed in as $(setting signup account_name), not salma"
[ "$(setting signup token)" != '""' ] || fail "no token after logging in again"
for kv in "welcome_done true" "setup_done true" 'major "Medicine"' "degree 2" "study_year 2"; do
  set -- $kv
  [ "$(setting signup "$1")" = "$2" ] || fail "settings.json: $1 is $(setting signup "$1"), not $2"
done
python3 - "$SCRATCH/signup/data.json" <<'EOF' || fail "the subjects in data.json are not what the setup chose"
import json, sys
subjects = {r["name"]: r for r in json.load(open(sys.argv[1]))["collections"]["subjects"] if not r.get("deleted")}
assert sorted(subjects) == ["Anatomy", "Pharmacology", "Physics"], sorted(subjects)
assert subjects["Pharmacology"]["exam_day"] > 0 and "exam_estimate" not in subjects["Pharmacology"]
assert subjects["Anatomy"]["exam_day"] == -1 and subjects["Anatomy"]["exam_estimate"]["year"] > 2000
assert subjects["Physics"]["exam_day"] == -1 and "exam_estimate" not in subjects["Physics"]
assert all(isinstance(r.get("color"), int) for r in subjects.values())
EOF

# 2. Google: the fake browser gets the page; the stand-in is told "signup".
mkdir -p "$SCRATCH/google"
cat >"$SCRATCH/google.txt" <<EOS
frames 3
wait_text 10 Continue with Google
clicktext Continue with Google
wait_text 10 Choose your Google account in the browser, then come back here.
frames 3
shot $SCRATCH/google-wait.ppm
wait_text 30 Choose your user name
frames 3
shot $SCRATCH/google-name.ppm
clicktext =User name
type omar_g
clicktext I'm 18 or older
clicktext Create account
wait_text 10 What are you studying?
clicktext Skip for now
frames 3
clicktext Next: exam dates
frames 3
shot $SCRATCH/google-empty.ppm
clicktext Done
wait_text 10 Ask the AI
open settings
frames 3
clicktext =omar_g
wait_text 10 Signed in as omar_g
wait_text 10 Google account linked:
frames 3
shot $SCRATCH/google-account.ppm
quit
EOS
run_program "$SCRATCH/google" "$SCRATCH/google.txt" "$SCRATCH/google.log" "Google run" 120 &
program=$!
for _ in $(seq 1 300); do [ -s "$SCRATCH/opened.txt" ] && break; sleep 0.1; done
[ -s "$SCRATCH/opened.txt" ] || fail "the Google page was not opened"
grep -q '^https://accounts\.google\.com/' "$SCRATCH/opened.txt" || fail "opened: $(cat "$SCRATCH/opened.txt")"
python3 - "$url/standin/google" <<'EOF' || fail "the stand-in did not take the Google answer"
import json, sys, urllib.request
body = json.dumps({"status": "signup", "email": "omar@example.org"}).encode()
urllib.request.urlopen(urllib.request.Request(sys.argv[1], body, {"Content-Type": "application/json"}), timeout=10)
EOF
wait "$program" || fail "Google run"
found "$SCRATCH/google.log" "Google run"
[ "$(setting google account_name)" = '"omar_g"' ] || fail "Google sign-up: signed in as $(setting google account_name)"

# 3. A guest skips the setup.
mkdir -p "$SCRATCH/guest"
cat >"$SCRATCH/guest.txt" <<EOS
frames 3
wait_text 10 Continue as guest
clicktext Continue as guest
wait_text 10 Skip for now
clicktext Skip for now
frames 3
clicktext Next: exam dates
frames 3
clicktext Done
wait_text 10 Ask the AI
quit
EOS
run_program "$SCRATCH/guest" "$SCRATCH/guest.txt" "$SCRATCH/guest.log" "guest run" 60
found "$SCRATCH/guest.log" "guest run"
[ "$(setting guest welcome_done)" = true ] && [ "$(setting guest setup_done)" = true ] || fail "the guest run did not finish"
[ "$(setting guest token)" = '""' ] || fail "a guest has a token"

# 4. Arabic, dark, then narrow at text size 1.6, light: the welcome screen
# with an error, the Google wait, the setup steps, the guest's account page,
# then logging in as salma for the signed-in page with its cards.
# looks NAME SETTINGS SIZE DX DY DX2 SUGGESTION: one such walk.
looks() {
  mkdir -p "$SCRATCH/$1"
  printf '%s\n' "$2" >"$SCRATCH/$1/settings.json"
  {
    cat <<EOS
size $3
frames 3
untranslated
wait_text 10 Continue with Google
shot $SCRATCH/$1-login.ppm
clicktext =Sign up
frames 3
clicktext Create account
frames 3
shot $SCRATCH/$1-error.ppm
clicktext Continue with Google
wait_text 10 Choose your Google account in the browser, then come back here.
frames 3
shot $SCRATCH/$1-wait.ppm
clicktext =Cancel
frames 3
clicktext Continue as guest
EOS
    setup_steps "$1" "$4" "$5" "$6" "$7"
    cat <<EOS
wait_text 10 Ask the AI
open settings
frames 3
clicknear 0 45 =Account
wait_text 10 Log in or sign up
frames 3
shot $SCRATCH/$1-guest.ppm
clicktext Log in or sign up
wait_text 10 Not now
clicktext =Log in
frames 3
clicktext =User name
type salma
clicktext =Password
type newsecret99
clicktext =Log in
wait_text 10 Change password
frames 5
shot $SCRATCH/$1-account.ppm
wheel -20
frames 3
shot $SCRATCH/$1-profile.ppm
untranslated
quit
EOS
  } >"$SCRATCH/$1.txt"
  run_program "$SCRATCH/$1" "$SCRATCH/$1.txt" "$SCRATCH/$1.log" "$1 run" 120
  found "$SCRATCH/$1.log" "$1 run"
}
looks ar '{"language": "ar", "light_theme": false, "follow_system_theme": false, "device_id": "testdev"}' \
  "1280 820" -16 43 126 "+ الفيزياء"
looks narrow '{"font_scale": 1.6, "light_theme": true, "follow_system_theme": false, "device_id": "testdev"}' \
  "520 900" -30 70 170 "+ Physics"
# The student's own words, the language's own name and the program's name.
ALLOWED="^(salma|Anatomy|Pharmacology|AN|PH|English|Vardel Dedur|Vardel Dedur [0-9.]+|Debug|/.*)\$"
no_misses "$SCRATCH/ar.log" "Arabic run"

[ -z "${KEEP_SHOTS:-}" ] || cp "$SCRATCH"/*.ppm "$SCRATCH"/*.log "$KEEP_SHOTS"/
echo "account test passed"
