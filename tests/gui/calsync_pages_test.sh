#!/usr/bin/env bash
# The Calendar's "Other calendars" dialog, its CalDAV, subscription and
# publishing pages through the screen only, signed in to a fake server of
# this machine that answers the account's info (user "maya"):
# - page 1: the help lines; a plain http address off this machine shows the
#   warning, one on this machine doesn't; an address typed without a scheme
#   is searched with "https://" in front, which the field shows, and the
#   button is offered again after the lookup; the password typed never
#   reaches the log;
# - page 2: an address subscribed with no name and its events not keeping
#   study time free: the main page lists the subscription;
# - page 1 against a Radicale server of the test: its calendar found, added
#   with the plan and synced (the notice, the row "two-way, with your plan",
#   "synced HH:MM"), its password saved again in its options;
# - a subscription whose address answers 404: its row shows "problem";
# - page 5: publishing makes the feed, its address carries the user name and
#   the feed's token and is on this network only (the warning); "Copy" says
#   "Copied."; a new secret address changes the token; "Stop publishing" and
#   publishing again leave one live feed.
# data.json is checked after each run; neither password reaches the log
# (stderr included), the settings or anything in the data folder. Runs:
# English light, English dark and Arabic (with the miss recorder on), each at
# text size 1.0 and 1.6; pages 1, 2 and 5, the found calendars and the synced
# and failing rows are shot in each; KEEP_SHOTS=DIR keeps the shots.
#   calsync_pages_test.sh PROGRAM
PROGRAM=$1
source "$(dirname "$0")/xvfb.sh"
unset WAYLAND_DISPLAY VIZIVUDADER_TOUCH
start_xvfb
keep_shots_on_failure

# The fake server: /api/info names the account, /term.ics is a calendar of
# one event, anything else is 404.
python3 - "$SCRATCH/port" <<'PY' &
import http.server, json, sys
TERM = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Term\r\nBEGIN:VEVENT\r\nUID:t1@uni.example\r\n"
        "DTSTART;VALUE=DATE:20270104\r\nSUMMARY:First day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n").encode()
class Handler(http.server.BaseHTTPRequestHandler):
    def reply(self):
        path = self.path.split("?")[0]
        if path == "/api/info":
            body = json.dumps({"app": "vizivudader", "user": "maya", "login": True}).encode()
            self.send_response(200)
        elif path == "/term.ics":
            body = TERM
            self.send_response(200)
        else:
            body = b'{}'
            self.send_response(404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = do_POST = reply
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
for _ in $(seq 50); do [ -s "$SCRATCH/port" ] && break; sleep 0.1; done
PORT=$(cat "$SCRATCH/port") || fail "the fake server did not start"

PASSWORD=never-in-a-log-7f3a

# A Radicale server of this test, with a calendar "Lectures" of one event
# for the CalDAV page to find, add and sync.
RPASSWORD=radicale-never-shown-4b2d
RPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$SCRATCH/radicale"
printf 'student:%s\n' "$RPASSWORD" > "$SCRATCH/radicale/users"
cat > "$SCRATCH/radicale/config" <<CONF
[server]
hosts = 127.0.0.1:$RPORT
[auth]
type = htpasswd
htpasswd_filename = $SCRATCH/radicale/users
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_write
[storage]
filesystem_folder = $SCRATCH/radicale/storage
[web]
type = none
[logging]
level = warning
mask_passwords = True
CONF
/usr/bin/python3 -m radicale --config "$SCRATCH/radicale/config" > "$SCRATCH/radicale/log" 2>&1 &
/usr/bin/python3 - "$RPORT" "$RPASSWORD" <<'PY' || fail "Radicale did not start or refused the calendar"
import base64, http.client, sys, time
port, password = int(sys.argv[1]), sys.argv[2]
auth = {"Authorization": "Basic " + base64.b64encode(("student:" + password).encode()).decode()}
def ask(method, path, body=b"", headers={}):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request(method, path, body, {**auth, **headers})
    r = c.getresponse()
    r.read()
    return r.status
for _ in range(100):
    try:
        ask("PROPFIND", "/", headers={"Depth": "0"})
        break
    except OSError:
        time.sleep(0.1)
mk = ('<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">'
      '<d:set><d:prop><d:displayname>Lectures</d:displayname></d:prop></d:set></c:mkcalendar>')
assert ask("MKCALENDAR", "/student/lectures/", mk.encode(), {"Content-Type": "application/xml"}) == 201
ics = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:l1@uni.example\r\n"
       "DTSTAMP:20261201T000000Z\r\nDTSTART:20261224T100000Z\r\nDTEND:20261224T110000Z\r\n"
       "SUMMARY:Guest lecture\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
assert ask("PUT", "/student/lectures/l1.ics", ics.encode(), {"Content-Type": "text/calendar"}) in (201, 204)
PY
# "synced" is the wait for the first sync's row, looked up as the script's own target.
ALLOWED='^(Vardel Dedur|Debug|synced|Ctrl\+[0-9]|http://127\.0\.0\.1:[0-9]+/api/calendar/maya/[0-9a-f]{32}\.ics|https://127\.0\.0\.1:9/dav|http://dav\.example\.org/|maya|•+)$'

source "$(dirname "$0")/calsync_steps.sh"

# run NAME LANG MORE: one program start through every step.
run() {
  NAME=$1
  local lang=$2 data="$SCRATCH/$1"
  SCRIPT="$SCRATCH/$1.txt"
  mkdir -p "$data"
  write_settings "$data" "$lang" '"auto_sync": false, "server_url": "http://127.0.0.1:'"$PORT"'", "token": "tok", '"$3"
  : > "$SCRIPT"
  say "size 1280 820" "untranslated" "frames 10" "open calendar" "frames 5"
  say "clicktext Other calendars" "frames 4"
  say "wait_text 2 =None yet. Their events show on your calendar and keep study time free."

  say "# page 1: the warning, then an address without a scheme searched with https://"
  say "clicktext =Add a CalDAV calendar (two-way)" "frames 3"
  say "wait_text 2 =Google and Outlook need their own sign-in for this - subscribe to them instead."
  type_over "https://..." "http://dav.example.org/"
  say "wait_text 2 =This address isn't encrypted: your password would cross the network readable."
  say "key Tab" "type maya" "key Tab" "type $PASSWORD" "frames 2"
  shot caldav
  type_over "http://dav.example.org/" "127.0.0.1:9/dav"
  say "frames 3"
  say "clicktext =Find my calendars" "frames 3"
  say "wait_text 2 =https://127.0.0.1:9/dav"
  say "wait_text 30 =Find my calendars"
  back "$lang"

  say "# page 1 again: Radicale's calendars found, one added with the plan"
  say "clicktext =Add a CalDAV calendar (two-way)" "frames 3"
  type_over "https://..." "http://127.0.0.1:$RPORT/"
  say "key Tab" "type student" "key Tab" "type $RPASSWORD" "frames 2"
  say "clicktext =Find my calendars" "frames 3"
  say "wait_text 30 =Show these calendars:"
  say "clicktext =put Vardel Dedur's plan here" "frames 2"
  shot found
  say "clicktext =Add them" "frames 3"
  say "wait_text 2 =two-way, with your plan"
  say "wait_text 60 synced "
  say "frames 3" "toasts"
  shot synced
  say "# the calendar's options: its password saved again"
  say "clicktext =..." "frames 3"
  say "clicktext =New password (this computer)" "frames 2" "type $RPASSWORD" "key Enter" "frames 3" "toasts"
  say "clicktext =Close" "frames 3"

  say "# page 2: an address, no name, not keeping study time free"
  say "clicktext =Subscribe to a calendar's address" "frames 3"
  type_over "https://... or webcal://..." "http://127.0.0.1:$PORT/term.ics"
  say "clicktext =Its events keep study time free" "frames 2"
  shot subscribe
  say "clicktext =Subscribe" "frames 3"
  say "wait_text 2 =subscription"
  shot main
  say "# a subscription whose address answers 404: its row tells of the problem"
  say "clicktext =Subscribe to a calendar's address" "frames 3"
  type_over "https://... or webcal://..." "http://127.0.0.1:$PORT/gone.ics"
  say "clicktext =Subscribe" "frames 3"
  say "wait_text 30 =problem"
  say "frames 3" "toasts"
  shot problem

  say "# page 5: publish, copy, a new secret, stop and publish again"
  say "clicktext =Publish it for Google / Outlook / Apple Calendar" "frames 3"
  say "clicktext =Publish my timetable, study blocks, deadlines and exams" "frames 3"
  say "wait_text 30 =The address (keep it secret - anyone with it can see your calendar):"
  say "wait_text 30 =Your server's address is on this network only - Google and Outlook can't reach it."
  say "frames 20"
  shot publish
  say "clicktext =Copy" "frames 2" "toasts"
  say "clicktext =Make a new secret address" "frames 3"
  say "clicktext =Stop publishing" "frames 3"
  say "wait_text 2 =Publish my timetable, study blocks, deadlines and exams"
  say "clicktext =Publish my timetable, study blocks, deadlines and exams" "frames 3"
  say "wait_text 2 =Stop publishing"
  back "$lang"
  say "clicktext =Close" "frames 3" "untranslated" "frames 10" "quit"

  local log="$SCRATCH/$NAME.log"
  run_program "$data" "$SCRIPT" "$log" "$NAME" 300
  keep "$NAME"
  found "$log" "$NAME"
  for secret in "$PASSWORD" "$RPASSWORD"; do
    ! grep -rqF "$secret" "$log" "$data" || fail "$NAME: a password reached the log, the settings or the data folder"
  done
  if [ "$lang" = ar ]; then
    local misses
    misses=$(grep '^UNTRANSLATED ' "$log" | cut -d' ' -f2- | grep -Ev "$ALLOWED" |
      python3 "$(dirname "$0")/own_texts.py" "$data/data.json" "127.0.0.1:9/dav" "http://127.0.0.1:$PORT/term.ics" \
        "http://127.0.0.1:$RPORT/" "http://127.0.0.1:$PORT/gone.ics" ||
      true)
    [ -z "$misses" ] || fail "$NAME: drawn without an Arabic entry: $misses"
  fi
  python3 - "$data/data.json" "$log" "$lang" "$PORT" "$PASSWORD" <<'PY' ||
import json, re, sys
doc = open(sys.argv[1], encoding="utf-8").read()
assert sys.argv[5] not in doc, "the password is in data.json"
data = json.loads(doc)["collections"]
lang, port = sys.argv[3], sys.argv[4]
toasts = [l.split(": ", 1)[1].strip() for l in open(sys.argv[2], encoding="utf-8") if l.startswith("TOAST ")]
cals = data.get("calendars", [])
live = [c for c in cals if not c.get("deleted")]
subs = [c for c in live if c.get("kind") == "ics"]
assert len(subs) == 2, cals
sub = [c for c in subs if c["url"].endswith("/term.ics")][0]
gone = [c for c in subs if c["url"].endswith("/gone.ics")][0]
assert gone.get("last_error") == "The calendar's address answered HTTP 404.", gone
# Stored without a name; the first sync, when it has run, names it.
assert sub["url"] == "http://127.0.0.1:%s/term.ics" % port and sub["name"] in ("", "Term"), sub
assert sub["busy"] is False, sub
assert "user" not in sub and "push" not in sub, sub
feeds = [c for c in live if c.get("kind") == "feed"]
assert len(feeds) == 1 and len([c for c in cals if c.get("deleted")]) == 1, cals
feed = feeds[0]
assert re.fullmatch("[0-9a-f]{32}", feed["token"]) and feed["name"] == "Vardel Dedur", feed
assert isinstance(feed["tz"], str) and isinstance(feed["utc_offset"], int), feed
dav = [c for c in live if c.get("kind") == "caldav"]
assert len(dav) == 1 and dav[0]["name"] == "Lectures" and dav[0]["push"] is True, cals
assert dav[0]["user"] == "student" and dav[0]["url"].endswith("/student/lectures/") and dav[0]["last_error"] == "", dav
lectures = [e for e in data.get("events", []) if e.get("calendar_id") == dav[0]["id"] and not e.get("deleted")]
assert [e["title"] for e in lectures] == ["Guest lecture"], lectures
if lang != "ar":
    assert "Copied." in toasts, toasts
    assert any(t.startswith("Lectures: Its events: 1 new") for t in toasts), toasts
    assert "Password saved on this computer." in toasts, toasts
    assert "error: : The calendar's address answered HTTP 404." in toasts or any(
        t.endswith("The calendar's address answered HTTP 404.") for t in toasts), toasts
PY
    fail "$NAME: data.json or the notices"
}

LIGHT='"light_theme": true, "follow_system_theme": false'
DARK='"light_theme": false, "follow_system_theme": false'
BIG='"font_scale": 1.6'
run en_light en "$LIGHT"
run en_dark en "$DARK"
run ar ar "$LIGHT"
run en_light_big en "$LIGHT, $BIG"
run en_dark_big en "$DARK, $BIG"
run ar_big ar "$LIGHT, $BIG"
echo "other calendars pages test passed"
