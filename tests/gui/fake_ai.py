# A fake own AI server on 127.0.0.1 for the window tests: every POST gets
# {"text": REPLY}, DELAY seconds late when given, its body appended (one line
# each) to the ASKED file when one is given; a body holding "slow" is never
# answered. A REPLY of "@FILE" names a JSON list of [WHEN, TEXT] pairs: the
# reply is the TEXT of the first pair whose WHEN is part of the last message
# of the request ("" matches every one); a TEXT of "!fail" is answered with
# HTTP 500. A third member of a pair is that reply's own DELAY (for requests
# with messages).
# A POST to "/api/ai/tts" is the server's voices instead: {"audio": a WAV
# in base64}, a soft tone of 1.5 s for each line sent, at once.
# Usage: fake_ai.py PORT_FILE ASKED_FILE|- REPLY [DELAY]
import base64, http.server, io, json, math, socketserver, struct, sys, time, wave

port_file, asked, reply_text = sys.argv[1:4]
delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0
rules = json.load(open(reply_text[1:])) if reply_text.startswith("@") else [["", reply_text]]


def reply_for(body):
    try:
        last = json.loads(body)["messages"][-1]["content"]
        asks = True
    except (ValueError, KeyError, IndexError, TypeError):
        last, asks = "", False
    for rule in rules:
        if rule[0] in last:
            # a reply's own delay is for the AI's requests, not the sync's
            return rule[1], rule[2] if len(rule) > 2 and asks else delay
    return "No rule for that.", delay


def voices(body):
    try:
        lines = len(json.loads(body)["lines"])
    except (ValueError, KeyError, TypeError):
        lines = 1
    rate = 24000
    samples = b"".join(struct.pack("<h", int(1500 * math.sin(i * 2 * math.pi * 220 / rate)))
                       for i in range(int(1.5 * rate * max(lines, 1))))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples)
    return json.dumps({"audio": base64.b64encode(out.getvalue()).decode()}).encode()


class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def send(self, status, reply):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        try:
            self.wfile.write(reply)
        except BrokenPipeError:
            pass  # the program quit or let the request go

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/api/ai/tts":
            self.send(200, voices(body))
            return
        if asked != "-":
            with open(asked, "ab") as f:
                f.write(body + b"\n")
        if b"slow" in body:
            time.sleep(3600)
            return
        text, wait = reply_for(body)
        time.sleep(wait)
        failed = text == "!fail"
        self.send(500 if failed else 200, json.dumps({"error": "down"} if failed else {"text": text}).encode())


class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


s = S(("127.0.0.1", 0), H)
open(port_file, "w").write(str(s.server_address[1]))
s.serve_forever()
