#!/usr/bin/env python3
"""Has the sample plan of fixtures/export/data.json exported by our writer
in each test zone (the tool ics_export_sample, built in the build folder),
reads every export with python3-icalendar and writes, beside the exports,
expected.json: the occurrences python-dateutil expands from each export
over the window, in the local time of each test zone ("Europe/Berlin in
UTC": the export written in Berlin, read with the machine in UTC).

Run with the system's python (Debian: python3-icalendar, python3-dateutil):
    /usr/bin/python3 tests/plan/calexchange/export_peer.py build/tests/ics_export_sample

The expansion follows RFC 5545: a TZID time is a wall time of that zone
(the first of a repeated hour), a series repeats in its zone's wall time,
EXDATEs take out occurrences, DTEND gives every occurrence the same exact
length. Zones are those of zones/, the folder the tests read; every change
the export's VTIMEZONE lists is checked against them.

Each occurrence is [summary index, day, start, end, end_day - day], as in
fixtures/ics/*.json.
"""
import datetime
import json
import os
import subprocess
import sys
import zoneinfo

from dateutil.rrule import rruleset, rrulestr
from icalendar import Calendar

ZONES = ["Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC"]
FIRST, LAST = 20513, 20787  # as export_sample.h
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures", "export")
UTC = datetime.timezone.utc
EPOCH = datetime.date(1970, 1, 1).toordinal()
T = datetime.datetime


def day_number(d):
    return d.toordinal() - EPOCH


def zone(name):
    return zoneinfo.ZoneInfo(name)


def check_vtimezone(cal):
    """Each onset of the VTIMEZONE is a change of the zone database."""
    for tz in cal.walk("VTIMEZONE"):
        z = zone(str(tz["TZID"]))
        for part in tz.subcomponents:
            before = part["TZOFFSETFROM"].td
            after = part["TZOFFSETTO"].td
            walls = [part["DTSTART"].dt]
            rdates = part.get("RDATE", [])
            for r in rdates if isinstance(rdates, list) else [rdates]:
                walls += [v.dt for v in r.dts]
            for wall in walls:
                at = (wall - before).replace(tzinfo=UTC)
                assert (at - datetime.timedelta(minutes=1)).astimezone(z).utcoffset() == before, (wall, z)
                assert at.astimezone(z).utcoffset() == after, (wall, z)


def wall(prop):
    """A date, or a naive wall time with the zone it names (None: floating)."""
    value = prop.dt
    if not isinstance(value, datetime.datetime):
        return value, None
    tzid = prop.params.get("TZID")
    assert value.tzinfo is None or tzid, "no UTC times in our exports"
    return value.replace(tzinfo=None), tzid


def exdates(comp):
    props = comp.get("EXDATE")
    if props is None:
        return []
    out = []
    for p in props if isinstance(props, list) else [props]:
        for v in p.dts:
            out.append(v.dt.replace(tzinfo=None) if isinstance(v.dt, datetime.datetime) else v.dt)
    return out


def instant(naive, tzid):
    """A wall time as an instant (the first of a repeated hour); floating
    times stay naive and are taken as the machine's wall time."""
    return naive.replace(tzinfo=zone(tzid), fold=0) if tzid else naive


def local_minutes(at, name):
    if at.tzinfo is not None:
        at = at.astimezone(UTC).astimezone(zone(name)).replace(tzinfo=None)
    return day_number(at.date()) * 1440 + at.hour * 60 + at.minute


def occurrences(event, name):
    start, tzid = wall(event["DTSTART"])
    end, end_tzid = wall(event["DTEND"])
    summary = str(event.get("SUMMARY", ""))
    all_day = not isinstance(start, datetime.datetime)
    begin = T.combine(start, datetime.time()) if all_day else start
    starts = [begin]
    if "RRULE" in event:
        rules = rruleset()
        rules.rrule(rrulestr(event["RRULE"].to_ical().decode(), dtstart=begin))
        for x in exdates(event):
            rules.exdate(x if isinstance(x, datetime.datetime) else T.combine(x, datetime.time()))
        starts = rules.between(T.combine(datetime.date.fromordinal(EPOCH + FIRST - 400), datetime.time()),
                               T.combine(datetime.date.fromordinal(EPOCH + LAST + 2), datetime.time()), inc=True)
    out = []
    if all_day:
        span = end - start
        for s in starts:
            day = day_number(s.date())
            out.append([summary, day, -1, -1, day_number(s.date() + span) - 1])
        return out
    length = instant(end, end_tzid) - instant(begin, tzid) if tzid is None else \
        instant(end, end_tzid).astimezone(UTC) - instant(begin, tzid).astimezone(UTC)
    for s in starts:
        at = instant(s, tzid)
        a = local_minutes(at, name)
        f = local_minutes(at.astimezone(UTC) + length if tzid else at + length, name)
        assert f > a, summary
        out.append([summary, a // 1440, a % 1440, (f - 1) % 1440 + 1, (f - 1) // 1440])
    return out


def expected(written, read):
    path = os.path.join(OUT, written.replace("/", "_") + ".ics")
    data = open(path, "rb").read()
    cal = Calendar.from_ical(data)
    check_vtimezone(cal)
    events = cal.walk("VEVENT")
    assert len(events) == data.count(b"BEGIN:VEVENT\r\n"), path
    found = []
    for event in events:
        assert not event.errors, (path, event.get("UID"), event.errors)
        found += occurrences(event, read)
    return sorted(o for o in found if o[1] <= LAST and o[4] >= FIRST)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: export_peer.py BUILD/tests/ics_export_sample")
    subprocess.run([sys.argv[1]], check=True)
    occ = {"%s in %s" % (w, r): expected(w, r) for w in ZONES for r in ZONES}
    summaries = sorted({o[0] for rows in occ.values() for o in rows})
    index = {s: i for i, s in enumerate(summaries)}
    with open(os.path.join(OUT, "expected.json"), "w", encoding="utf-8") as f:
        f.write('{"first": %d, "last": %d,\n"summaries": [\n' % (FIRST, LAST))
        f.write(",\n".join(json.dumps(s, ensure_ascii=False) for s in summaries))
        f.write('\n],\n"occurrences": {\n')
        zones = []
        for name in occ:
            rows = ",\n".join(json.dumps([index[o[0]], o[1], o[2], o[3], o[4] - o[1]], separators=(",", ":"))
                              for o in occ[name])
            zones.append('"%s": [\n%s\n]' % (name, rows))
        f.write(",\n".join(zones))
        f.write("\n}}\n")


if __name__ == "__main__":
    zoneinfo.reset_tzpath([os.path.join(HERE, "zones")])
    main()
