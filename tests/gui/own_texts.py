# Prints the lines of standard input (texts drawn without an Arabic entry)
# that are more than the student's own texts: the strings of the records in
# DATA (a data.json), the EXTRA texts, and with --words each of their words
# too; a line cut with "…" from one of them counts as its own. What is left
# of a line after they are taken out must hold no run of two Latin letters.
#   python3 own_texts.py DATA [--words] [EXTRA...]
import json
import re
import sys

args = sys.argv[2:]
words_too = "--words" in args
own = {a.strip() for a in args if a != "--words"}
data = json.load(open(sys.argv[1]))["collections"]
for records in data.values():
    for r in records:
        own.update(v for v in r.values() if isinstance(v, str) and len(v) > 1)
        for v in r.values():
            if isinstance(v, list):
                own.update(x for x in v if isinstance(x, str) and len(x) > 1)
pieces = set(own)
if words_too:
    pieces |= {w for t in own for w in re.split(r"[ {}:]+", t) if w}
for line in sys.stdin:
    line = line.rstrip("\n")
    if line.endswith("\u2026") and any(t.startswith(line[:-1]) for t in own):
        continue
    rest = line
    for t in sorted(pieces, key=len, reverse=True):
        rest = rest.replace(t, " ")
    if re.search("[A-Za-z]{2}", rest):
        print(line)
