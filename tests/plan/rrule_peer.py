#!/usr/bin/env python3
"""Writes fixtures/rrule_peer.json: 200 random repeat rules expanded by
python-dateutil (Debian: python3-dateutil), for cal_rrule_test to compare with
our own expansion. The seed is fixed, so running it again gives the same file.

Only rules on which our reading and RFC 5545 agree are drawn: the start day
matches the rule, YEARLY always has BYMONTH, WEEKLY has no BYMONTHDAY, MONTHLY
has BYDAY or BYMONTHDAY but not both, and DAILY and WEEKLY BYDAY carry no
ordinals. Run: python3 tests/plan/rrule_peer.py
"""
import datetime
import json
import os
import random

from dateutil.rrule import rrulestr

SEED = 20102
RULES = 200
EPOCH = datetime.date(1970, 1, 1)
CODES = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]


def day_number(d):
    return (d.date() if isinstance(d, datetime.datetime) else d).toordinal() - EPOCH.toordinal()


def pick_byday(rng, ordinals):
    days = rng.sample(CODES, rng.randint(1, 3))
    if not ordinals:
        return ",".join(days)
    out = []
    for code in days:
        k = rng.choice([0, 0, 1, 2, 3, 4, -1, -2])
        out.append((str(k) if k else "") + code)
    return ",".join(out)


def pick_monthdays(rng):
    pool = list(range(1, 32)) + [-1, -2, -3, -7, -15]
    return ",".join(str(v) for v in rng.sample(pool, rng.randint(1, 3)))


def pick_months(rng):
    return ",".join(str(m) for m in sorted(rng.sample(range(1, 13), rng.randint(1, 4))))


def make_rule(rng):
    freq = rng.choice(["DAILY", "WEEKLY", "WEEKLY", "MONTHLY", "MONTHLY", "YEARLY"])
    parts = ["FREQ=" + freq]
    if rng.random() < 0.5:
        parts.append("INTERVAL=%d" % rng.choice([1, 2, 3, 4, 6]))
    if freq == "DAILY":
        if rng.random() < 0.4:
            parts.append("BYDAY=" + pick_byday(rng, False))
        if rng.random() < 0.3:
            parts.append("BYMONTHDAY=" + pick_monthdays(rng))
        if rng.random() < 0.3:
            parts.append("BYMONTH=" + pick_months(rng))
    elif freq == "WEEKLY":
        if rng.random() < 0.8:
            parts.append("BYDAY=" + pick_byday(rng, False))
        if rng.random() < 0.2:
            parts.append("BYMONTH=" + pick_months(rng))
    elif freq == "MONTHLY":
        choice = rng.random()
        if choice < 0.45:
            parts.append("BYDAY=" + pick_byday(rng, True))
        elif choice < 0.85:
            parts.append("BYMONTHDAY=" + pick_monthdays(rng))
        if rng.random() < 0.25:
            parts.append("BYMONTH=" + pick_months(rng))
    else:
        parts.append("BYMONTH=" + pick_months(rng))
        choice = rng.random()
        if choice < 0.35:
            parts.append("BYDAY=" + pick_byday(rng, True))
        elif choice < 0.6:
            parts.append("BYMONTHDAY=" + pick_monthdays(rng))
    return parts


def add_end(rng, parts, start):
    end = rng.random()
    if end < 0.3:
        parts.append("COUNT=%d" % rng.randint(1, 80))
    elif end < 0.55:
        until = start + datetime.timedelta(days=rng.randint(-20, 1500))
        parts.append("UNTIL=" + until.strftime("%Y%m%d") + rng.choice(["", "T120000"]))
    rng.shuffle(parts)
    return ";".join(parts)


def expand(text, start):
    return rrulestr(text, dtstart=datetime.datetime.combine(start, datetime.time()))


def main():
    rng = random.Random(SEED)
    cases = []
    while len(cases) < RULES:
        parts = make_rule(rng)
        guess = datetime.date(2020, 1, 1) + datetime.timedelta(days=rng.randint(0, 3650))
        first = expand(";".join(parts), guess).after(datetime.datetime.combine(guess, datetime.time()), inc=True)
        if first is None:
            continue
        start = first.date()
        text = add_end(rng, parts, start)
        rule = expand(text, start)
        occurrences = [day_number(d) for d in rule.between(
            datetime.datetime.combine(start, datetime.time()),
            datetime.datetime.combine(start + datetime.timedelta(days=9800), datetime.time()), inc=True)]
        if not occurrences or occurrences[0] != day_number(start):
            continue  # the start day must be an occurrence of its own rule
        # Now and then a range far after the start, where the walk skips ahead.
        far = "COUNT=" not in text and "UNTIL=" not in text and rng.random() < 0.4
        first_day = day_number(start) + (rng.randint(3000, 9000) if far else rng.randint(-30, 500))
        last_day = first_day + 730
        exdates = sorted(set(rng.sample(occurrences, min(len(occurrences), rng.randint(0, 3)))))
        if rng.random() < 0.3:
            exdates.append(first_day + rng.randint(0, 730))
        expected = [d for d in occurrences if first_day <= d <= last_day and d not in exdates]
        prefix = rng.choice(["", "", "RRULE:"])
        cases.append({"rule": prefix + text, "start": day_number(start), "first": first_day,
                      "last": last_day, "exdates": exdates, "expected": expected})

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "rrule_peer.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("[\n")
        f.write(",\n".join(json.dumps(c, separators=(",", ":")) for c in cases))
        f.write("\n]\n")


if __name__ == "__main__":
    main()
