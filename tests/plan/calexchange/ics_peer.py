#!/usr/bin/env python3
"""Writes the iCalendar fixtures of fixtures/ics/ with python3-icalendar and,
beside each NAME.ics, NAME.json: the window it is read over and, for each
test zone, the occurrences python-dateutil expands from what
python3-icalendar reads back from the file, in that zone's local time. The
seed is fixed, so running it again gives the same files.

Run with the system's python (Debian: python3-icalendar, python3-dateutil):
    /usr/bin/python3 tests/plan/calexchange/ics_peer.py

The expansion follows RFC 5545: a TZID time names a wall time of that zone
(the first of a repeated hour, the offset before a skipped one), a series
repeats in its own zone's wall time, EXDATE and RECURRENCE-ID take out
occurrences by instant, a cancelled instance removes its occurrence, DTEND
gives every occurrence the same exact length. Zones come from the system's
zone database (zoneinfo); the one VTIMEZONE written, Europe/Berlin, is built
from the same data and checked against it.

Repeat rules are kept to those on which our reading and RFC 5545 agree (see
../rrule_peer.py): the start is an occurrence of its rule, no ordinals in
DAILY or WEEKLY BYDAY. Times a series starts at stay between 06:00 and
17:00 of its zone, so the start's weekday is the same in every test zone,
and, outside dst.ics, a series and the window it is read over lie between
two changes of daylight-saving time in every test zone. dst.ics holds what
falls outside that.

Each occurrence is [summary, day, start, end, end_day]: day numbers since
1970-01-01, minutes of the day (-1 both when all day), `end` 1..1440 on
`end_day`, `end_day` equal to `day` for a one-day occurrence; only those
that touch the window's days are listed.
"""
import datetime
import json
import os
import random
from zoneinfo import ZoneInfo

import pytz
from dateutil.rrule import rruleset, rrulestr
from icalendar import Calendar, Event, Timezone, TimezoneDaylight, TimezoneStandard

SEED = 23102
ZONES = ["Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC"]
UTC = datetime.timezone.utc
EPOCH = datetime.date(1970, 1, 1).toordinal()
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures", "ics")
BOM = b"\xef\xbb\xbf"
D = datetime.date
T = datetime.datetime


def day_number(d):
    return d.toordinal() - EPOCH


# ---- The Berlin VTIMEZONE from the zone database -------------------------

def zone_changes(name, year):
    """The offset changes of a year: (UTC instant, offset before, after, dst)."""
    zone = ZoneInfo(name)
    out = []
    t = T(year, 1, 1, tzinfo=UTC)
    before = t.astimezone(zone).utcoffset()
    while t.year == year:
        nxt = t + datetime.timedelta(hours=1)
        after = nxt.astimezone(zone).utcoffset()
        if after != before:
            lo, hi = t, nxt  # to the minute
            while hi - lo > datetime.timedelta(minutes=1):
                mid = lo + (hi - lo) / 2
                if mid.astimezone(zone).utcoffset() == before:
                    lo = mid
                else:
                    hi = mid
            out.append((hi, before, after, bool(hi.astimezone(zone).dst())))
            before = after
        t = nxt
    return out


def change_rule(change):
    """Month, weekday, ordinal (-1 for the last) and wall time of a change."""
    at, before, after, dst = change
    wall = (at + before).replace(tzinfo=None)
    days_in_month = ((wall.replace(day=28) + datetime.timedelta(days=4)).replace(day=1) -
                     datetime.timedelta(days=1)).day
    ordinal = -1 if wall.day + 7 > days_in_month else (wall.day - 1) // 7 + 1
    return (wall.month, wall.weekday(), ordinal, wall.hour, wall.minute, before, after, dst), wall


def zone_vtimezone(name):
    """A VTIMEZONE of the rules in force in 2037, each from the first year it
    held on without a break."""
    changes = zone_changes(name, 2037)
    assert len(changes) == 2, name
    parts = []
    for change in changes:
        rule = change_rule(change)[0]
        first_wall = None
        for year in range(2037, 1900, -1):
            found = [w for r, w in (change_rule(c) for c in zone_changes(name, year)) if r == rule]
            if not found:
                break
            first_wall = found[0]
        month, weekday, ordinal, _, _, before, after, dst = rule
        part = TimezoneDaylight() if dst else TimezoneStandard()
        part.add("dtstart", first_wall)
        part.add("tzoffsetfrom", before)
        part.add("tzoffsetto", after)
        part.add("tzname", change[0].astimezone(ZoneInfo(name)).tzname())
        code = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"][weekday]
        part.add("rrule", {"FREQ": "YEARLY", "BYMONTH": month, "BYDAY": "%d%s" % (ordinal, code)})
        parts.append((first_wall, part, rule))
    tz = Timezone()
    tz.add("tzid", name)
    for _, part, _ in sorted(parts, key=lambda p: p[0]):
        tz.add_component(part)
    check_vtimezone(name, parts)
    return tz


def check_vtimezone(name, parts):
    """Every change the rules give from 2000 to 2037 is one of the database."""
    for first_wall, _, rule in parts:
        month, weekday, ordinal, hour, minute, before, after, dst = rule
        code = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"][weekday]
        walls = rrulestr("FREQ=YEARLY;BYMONTH=%d;BYDAY=%d%s" % (month, ordinal, code), dtstart=first_wall)
        for wall in walls.between(T(2000, 1, 1), T(2038, 1, 1)):
            at = (wall - before).replace(tzinfo=UTC)
            assert any(c[0] == at for c in zone_changes(name, wall.year)), (name, wall)


# ---- Writing ----------------------------------------------------------------

def calendar(name=None):
    cal = Calendar()
    cal.add("prodid", "-//Vardel Dedur tests//ics peer//EN")
    cal.add("version", "2.0")
    if name:
        cal.add("x-wr-calname", name)
    return cal


def when(value, tz):
    """A property value and its parameters: a date, a UTC time (tz "Z"), a
    zone's wall time (tz its name) or a floating time (tz None)."""
    if isinstance(value, datetime.datetime):
        if tz == "Z":
            return value.replace(tzinfo=pytz.utc), None  # written with Z and no TZID
        if tz:
            return value, {"TZID": tz}
    return value, None


def add_time(comp, name, value, tz):
    v, params = when(value, tz)
    comp.add(name, v, parameters=params)


def event(cal, uid, summary, start, tz=None, end=None, end_tz="same", duration=None, rrule=None,
          exdates=(), exdate_tz="same", recurrence_id=None, status=None, location=None, transp=None):
    e = Event()
    e.add("uid", uid)
    e.add("dtstamp", T(2026, 1, 1, 12, 0, tzinfo=UTC))
    e.add("summary", summary)
    add_time(e, "dtstart", start, tz)
    if end is not None:
        add_time(e, "dtend", end, tz if end_tz == "same" else end_tz)
    if duration is not None:
        e.add("duration", duration)
    assert end is not None or duration is not None or not isinstance(start, datetime.datetime), uid
    if rrule:
        e.add("rrule", rrule)
    xtz = tz if exdate_tz == "same" else exdate_tz
    for group in exdates:
        values = [when(v, xtz)[0] for v in group]
        params = when(group[0], xtz)[1]
        e.add("exdate", values, parameters=params)
    if recurrence_id is not None:
        add_time(e, "recurrence-id", recurrence_id, tz)
    if status:
        e.add("status", status)
    if location:
        e.add("location", location)
    if transp:
        e.add("transp", transp)
    cal.add_component(e)
    return e


# ---- The peer's expansion ------------------------------------------------------

def read_time(prop):
    """What python3-icalendar read: a date, a naive (floating) or an aware time."""
    value = prop.dt
    if not isinstance(value, datetime.datetime):
        return value
    tzid = prop.params.get("TZID")
    if tzid:
        return value.replace(tzinfo=ZoneInfo(tzid), fold=0)  # the first of a repeated hour
    return value


def exdate_times(comp):
    props = comp.get("EXDATE")
    if props is None:
        return []
    if not isinstance(props, list):
        props = [props]
    out = []
    for p in props:
        for v in p.dts:
            v.params = p.params
            out.append(read_time(v))
    return out


def same_form(value, like):
    """`value` in the form of the series' start, so dateutil compares it."""
    if isinstance(like, datetime.datetime) and like.tzinfo is not None and isinstance(value, datetime.datetime):
        return value.astimezone(like.tzinfo)
    if isinstance(like, datetime.datetime) and not isinstance(value, datetime.datetime):
        return T.combine(value, datetime.time())
    return value


def instants(master, overrides_of):
    """(summary, start, end) of every occurrence, RFC 5545 style."""
    start = read_time(master["DTSTART"])
    if "DTEND" in master:
        end = read_time(master["DTEND"])
        length = (end - start) if not isinstance(start, datetime.datetime) else \
            (end.astimezone(UTC) - start.astimezone(UTC) if start.tzinfo else end - start)
    elif "DURATION" in master:
        length = master["DURATION"].dt
    else:
        length = datetime.timedelta(days=1)
    summary = str(master.get("SUMMARY", ""))
    if "RRULE" not in master:
        return [(summary, start, length)]
    all_day = not isinstance(start, datetime.datetime)
    begin = T.combine(start, datetime.time()) if all_day else start
    rules = rruleset()
    rules.rrule(rrulestr(master["RRULE"].to_ical().decode(), dtstart=begin))
    for x in exdate_times(master):
        rules.exdate(same_form(x, begin))
    for o in overrides_of:
        rules.exdate(same_form(read_time(o["RECURRENCE-ID"]), begin))
    out = []
    for at in rules.between(begin - datetime.timedelta(days=1), begin + datetime.timedelta(days=3000), inc=True):
        out.append((summary, at.date() if all_day else at, length))
    return out


def local_minutes(at, zone):
    if at.tzinfo is not None:  # through UTC: astimezone to its own zone changes nothing
        at = at.astimezone(UTC).astimezone(ZoneInfo(zone)).replace(tzinfo=None)
    return day_number(at.date()) * 1440 + at.hour * 60 + at.minute


def occurrence(summary, start, length, zone):
    if not isinstance(start, datetime.datetime):
        day = day_number(start)
        return [summary, day, -1, -1, max(day, day_number(start + length) - 1)]
    s = local_minutes(start, zone)
    f = local_minutes(start.astimezone(UTC) + length if start.tzinfo else start + length, zone)
    assert f > s, summary
    return [summary, s // 1440, s % 1440, (f - 1) % 1440 + 1, (f - 1) // 1440]


def expected(path, first, last):
    data = open(path, "rb").read()
    if data.startswith(BOM):
        data = data[len(BOM):]  # python3-icalendar reads no byte-order mark
    cal = Calendar.from_ical(data)
    events = [c for c in cal.walk("VEVENT")]
    overrides = {}
    for e in events:
        if "RECURRENCE-ID" in e:
            overrides.setdefault(str(e["UID"]), []).append(e)
    found = []
    for e in events:
        if str(e.get("STATUS", "")).upper() == "CANCELLED":
            continue
        if "RECURRENCE-ID" in e:
            found += instants(e, [])
        else:
            found += instants(e, overrides.get(str(e["UID"]), []))
    out = {}
    for zone in ZONES:
        occ = [occurrence(s, at, n, zone) for s, at, n in found]
        out[zone] = sorted(o for o in occ if o[1] <= last and o[4] >= first)
    return out


def write(name, cal, first, last, bom=False):
    """NAME.ics, and NAME.json: {"first", "last", "summaries": [...],
    "occurrences": {zone: [[summary index, day, start, end, end_day - day]]}}."""
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".ics")
    with open(path, "wb") as f:
        f.write((BOM if bom else b"") + cal.to_ical())
    occ = expected(path, day_number(first), day_number(last))
    summaries = sorted({o[0] for rows in occ.values() for o in rows})
    index = {s: i for i, s in enumerate(summaries)}
    with open(os.path.join(OUT, name + ".json"), "w", encoding="utf-8") as f:
        f.write('{"first": %d, "last": %d,\n"summaries": [\n' % (day_number(first), day_number(last)))
        f.write(",\n".join(json.dumps(s, ensure_ascii=False) for s in summaries))
        f.write('\n],\n"occurrences": {\n')
        zones = []
        for zone in ZONES:
            rows = ",\n".join(json.dumps([index[o[0]], o[1], o[2], o[3], o[4] - o[1]], separators=(",", ":"))
                              for o in occ[zone])
            zones.append('"%s": [\n%s\n]' % (zone, rows))
        f.write(",\n".join(zones))
        f.write("\n}}\n")


# ---- The fixtures -----------------------------------------------------------------

def rule(count=None, byday=None, until=None, interval=None, freq="WEEKLY"):
    """An RRULE as python3-icalendar takes it."""
    r = {"FREQ": freq}
    if interval:
        r["INTERVAL"] = interval
    if byday:
        r["BYDAY"] = byday
    if count:
        r["COUNT"] = count
    if until:
        r["UNTIL"] = until
    return r


def all_day():
    cal = calendar("All day")
    event(cal, "ad-1", "Open day", D(2026, 4, 15), end=D(2026, 4, 16))
    event(cal, "ad-2", "No end given", D(2026, 4, 20))
    event(cal, "ad-3", "Field trip", D(2026, 5, 4), end=D(2026, 5, 7), transp="OPAQUE")
    event(cal, "ad-4", "Reading week", D(2026, 3, 28), end=D(2026, 4, 3))  # runs into the window
    event(cal, "ad-5", "Lab day", D(2026, 4, 6), end=D(2026, 4, 7), rrule=rule(count=6, byday=["MO", "TH"]))
    event(cal, "ad-6", "Rent", D(2026, 4, 15), end=D(2026, 4, 16), rrule={"FREQ": "MONTHLY", "BYMONTHDAY": 15})
    event(cal, "ad-7", "Retreat", D(2026, 4, 24), end=D(2026, 4, 26),
          rrule={"FREQ": "MONTHLY", "INTERVAL": 2, "BYDAY": "-1FR", "UNTIL": D(2026, 9, 30)})
    event(cal, "ad-8", "Before the window", D(2026, 3, 2), end=D(2026, 3, 3))
    write("all_day", cal, D(2026, 4, 1), D(2026, 6, 30))


def utc():
    cal = calendar("UTC")
    event(cal, "utc-1", "Seminar", T(2026, 5, 5, 8, 0), "Z", end=T(2026, 5, 5, 9, 30))
    event(cal, "utc-2", "Late call", T(2026, 5, 6, 20, 0), "Z", end=T(2026, 5, 6, 21, 30))
    event(cal, "utc-3", "Night shift", T(2026, 5, 7, 22, 30), "Z", end=T(2026, 5, 8, 4, 0))
    event(cal, "utc-4", "Early call", T(2026, 5, 8, 1, 0), "Z", end=T(2026, 5, 8, 2, 0))
    event(cal, "utc-5", "Stand-up", T(2026, 4, 6, 9, 0), "Z", end=T(2026, 4, 6, 9, 15),
          rrule=rule(byday=["MO", "WE", "FR"], until=T(2026, 5, 29, 23, 59, 59, tzinfo=UTC)))
    event(cal, "utc-6", "Evening review", T(2026, 4, 7, 16, 30), "Z", end=T(2026, 4, 7, 19, 0),
          rrule=rule(count=10, freq="DAILY", interval=3))
    write("utc", cal, D(2026, 4, 1), D(2026, 6, 30))


def tzid():
    cal = calendar("Berlin and others")
    event(cal, "tz-1", "Summer lecture", T(2026, 6, 10, 10, 0), "Europe/Berlin", end=T(2026, 6, 10, 11, 30))
    event(cal, "tz-2", "Winter lecture", T(2026, 1, 14, 10, 0), "Europe/Berlin", end=T(2026, 1, 14, 11, 30))
    event(cal, "tz-3", "Late in Berlin", T(2026, 6, 11, 23, 30), "Europe/Berlin", end=T(2026, 6, 12, 0, 30))
    event(cal, "tz-4", "Ends in UTC", T(2026, 6, 12, 9, 0), "Europe/Berlin", end=T(2026, 6, 12, 9, 0), end_tz="Z")
    event(cal, "tz-5", "Tutorial", T(2026, 4, 14, 14, 0), "Europe/Berlin", end=T(2026, 4, 14, 15, 0),
          rrule=rule(count=12, byday=["TU", "TH"]))
    event(cal, "tz-6", "Office hour", T(2026, 9, 1, 16, 0), "Europe/Berlin", end=T(2026, 9, 1, 17, 0),
          rrule=rule(interval=2, until=T(2026, 10, 20, 22, 0, tzinfo=UTC)))
    event(cal, "tz-7", "Call with St. John's", T(2026, 6, 15, 9, 30), "America/St_Johns",
          end=T(2026, 6, 15, 10, 30))
    event(cal, "tz-8", "Call with Kolkata", T(2026, 6, 16, 15, 0), "Asia/Kolkata", end=T(2026, 6, 16, 16, 0),
          rrule=rule(count=4))
    event(cal, "tz-9", "Kolkata winter", T(2026, 12, 2, 7, 0), "Asia/Kolkata", end=T(2026, 12, 2, 8, 0))
    cal.add_component(zone_vtimezone("Europe/Berlin"))  # after the events that use it
    write("tzid", cal, D(2026, 1, 1), D(2026, 10, 20))


def floating():
    cal = calendar("Floating")
    event(cal, "fl-1", "Gym", T(2026, 5, 4, 7, 0), end=T(2026, 5, 4, 8, 0))
    event(cal, "fl-2", "Party", T(2026, 5, 9, 22, 0), end=T(2026, 5, 10, 1, 30))
    event(cal, "fl-3", "Until midnight", T(2026, 5, 11, 23, 0), end=T(2026, 5, 12, 0, 0))
    event(cal, "fl-4", "Choir", T(2026, 5, 5, 18, 0), end=T(2026, 5, 5, 20, 0),
          rrule=rule(count=8, byday=["TU", "TH"]))
    event(cal, "fl-5", "Night bus", T(2026, 5, 6, 23, 30), end=T(2026, 5, 7, 0, 45), rrule=rule(count=5))
    write("floating", cal, D(2026, 5, 1), D(2026, 6, 30))


def duration():
    cal = calendar("Durations")
    event(cal, "du-1", "Ninety minutes", T(2026, 5, 4, 9, 0), "Europe/Berlin", duration=datetime.timedelta(minutes=90))
    event(cal, "du-2", "Two days", D(2026, 5, 6), duration=datetime.timedelta(days=2))
    event(cal, "du-3", "A week", T(2026, 5, 11, 10, 0), "Z", duration=datetime.timedelta(weeks=1))
    event(cal, "du-4", "Day and hours", T(2026, 5, 20, 12, 0), duration=datetime.timedelta(days=1, hours=2))
    event(cal, "du-5", "Weekly hour", T(2026, 5, 5, 8, 0), "Europe/Berlin", duration=datetime.timedelta(hours=1),
          rrule=rule(count=6))
    event(cal, "du-6", "Over midnight", T(2026, 5, 8, 23, 15), duration=datetime.timedelta(minutes=45))
    write("duration", cal, D(2026, 5, 1), D(2026, 6, 30))


def exdate():
    cal = calendar("Excluded days")
    event(cal, "ex-1", "Lecture", T(2026, 4, 13, 10, 0), "Europe/Berlin", end=T(2026, 4, 13, 12, 0),
          rrule=rule(count=10, byday=["MO", "WE"]),
          exdates=[[T(2026, 4, 15, 10, 0), T(2026, 4, 22, 10, 0), T(2026, 5, 4, 10, 0)]])
    event(cal, "ex-2", "Lab", T(2026, 4, 14, 14, 0), "Europe/Berlin", end=T(2026, 4, 14, 16, 0),
          rrule=rule(count=8), exdates=[[T(2026, 4, 21, 14, 0)], [T(2026, 5, 5, 14, 0)]])
    event(cal, "ex-3", "Excluded in UTC", T(2026, 4, 16, 9, 0), "Europe/Berlin", end=T(2026, 4, 16, 10, 0),
          rrule=rule(count=6), exdates=[[T(2026, 4, 23, 7, 0), T(2026, 5, 7, 7, 0)]], exdate_tz="Z")
    event(cal, "ex-4", "Holiday club", D(2026, 4, 6), end=D(2026, 4, 7), rrule=rule(freq="DAILY", count=10),
          exdates=[[D(2026, 4, 8), D(2026, 4, 11), D(2026, 4, 12)]])
    event(cal, "ex-5", "Excludes nothing", T(2026, 4, 17, 8, 0), "Z", end=T(2026, 4, 17, 9, 0),
          rrule=rule(count=3), exdates=[[T(2026, 4, 18, 8, 0)]])
    event(cal, "ex-6", "Floating drills", T(2026, 4, 20, 17, 0), end=T(2026, 4, 20, 18, 0),
          rrule=rule(count=5, freq="DAILY"), exdates=[[T(2026, 4, 22, 17, 0)]])
    write("exdate", cal, D(2026, 4, 1), D(2026, 6, 30))


def overrides():
    cal = calendar("Changed instances")
    # An instance listed before its series.
    event(cal, "ov-1", "Moved to Thursday", T(2026, 5, 21, 15, 0), "Europe/Berlin", end=T(2026, 5, 21, 16, 0),
          recurrence_id=T(2026, 5, 19, 10, 0))
    event(cal, "ov-1", "Class", T(2026, 5, 5, 10, 0), "Europe/Berlin", end=T(2026, 5, 5, 11, 0),
          rrule=rule(count=6))
    event(cal, "ov-1", "Class, later", T(2026, 5, 12, 13, 0), "Europe/Berlin", end=T(2026, 5, 12, 14, 30),
          recurrence_id=T(2026, 5, 12, 10, 0))
    event(cal, "ov-2", "Reading group", D(2026, 5, 6), end=D(2026, 5, 7), rrule=rule(count=4))
    event(cal, "ov-2", "Reading group (two days)", D(2026, 5, 13), end=D(2026, 5, 15), recurrence_id=D(2026, 5, 13))
    event(cal, "ov-3", "Sync", T(2026, 5, 4, 7, 0), "Z", end=T(2026, 5, 4, 7, 30), rrule=rule(freq="DAILY", count=5),
          exdates=[[T(2026, 5, 5, 7, 0)]])
    event(cal, "ov-3", "Sync, longer", T(2026, 5, 7, 7, 0), "Z", end=T(2026, 5, 7, 9, 0), recurrence_id=T(2026, 5, 7, 7, 0))
    write("overrides", cal, D(2026, 5, 1), D(2026, 6, 30))


def cancelled():
    cal = calendar("Cancelled")
    event(cal, "ca-1", "Called off", T(2026, 5, 4, 9, 0), "Europe/Berlin", end=T(2026, 5, 4, 10, 0), status="CANCELLED")
    event(cal, "ca-2", "Weekly meeting", T(2026, 5, 5, 11, 0), "Europe/Berlin", end=T(2026, 5, 5, 12, 0),
          rrule=rule(count=5))
    event(cal, "ca-2", "Weekly meeting", T(2026, 5, 12, 11, 0), "Europe/Berlin", end=T(2026, 5, 12, 12, 0),
          recurrence_id=T(2026, 5, 12, 11, 0), status="CANCELLED")
    event(cal, "ca-3", "Series called off", D(2026, 5, 6), end=D(2026, 5, 7), rrule=rule(count=3), status="CANCELLED")
    event(cal, "ca-4", "Still on", T(2026, 5, 7, 16, 0), end=T(2026, 5, 7, 17, 0), status="CONFIRMED")
    write("cancelled", cal, D(2026, 5, 1), D(2026, 6, 30))


ARABIC = [
    "محاضرة الكيمياء العضوية، القاعة الكبرى في مبنى العلوم – الطابق الثالث",
    "اجتماع مجموعة الدراسة لمراجعة الفصل الخامس من كتاب الفيزياء الحديثة",
    "امتحان منتصف الفصل في الرياضيات المتقدمة; أحضر الآلة الحاسبة",
    "ورشة كتابة البحث العلمي\nالجزء الثاني",
]


def arabic():
    cal = calendar("تقويم الجامعة والمحاضرات الأسبوعية للفصل الدراسي الثاني ٢٠٢٦")
    event(cal, "ar-1", ARABIC[0], T(2026, 5, 4, 9, 0), "Europe/Berlin", end=T(2026, 5, 4, 10, 30),
          location="مبنى العلوم، القاعة ٣٠٤، بجانب المكتبة المركزية للجامعة")
    event(cal, "ar-2", ARABIC[1], D(2026, 5, 6), end=D(2026, 5, 7), rrule=rule(count=3))
    event(cal, "ar-3", ARABIC[2], T(2026, 5, 12, 8, 0), "Z", end=T(2026, 5, 12, 10, 0))
    event(cal, "ar-4", ARABIC[3], T(2026, 5, 14, 16, 0), end=T(2026, 5, 14, 18, 0))
    write("arabic", cal, D(2026, 5, 1), D(2026, 6, 30))


def bom():
    cal = calendar("With a byte-order mark")
    event(cal, "bom-1", "First line after the mark", T(2026, 5, 4, 9, 0), "Z", end=T(2026, 5, 4, 10, 0))
    event(cal, "bom-2", "All day", D(2026, 5, 5), end=D(2026, 5, 6))
    write("bom", cal, D(2026, 5, 1), D(2026, 6, 30), bom=True)


def dst():
    cal = calendar("Daylight-saving time")
    cal.add_component(zone_vtimezone("Europe/Berlin"))
    event(cal, "dst-1", "Winter side", T(2026, 3, 28, 10, 0), "Europe/Berlin", end=T(2026, 3, 28, 11, 0))
    event(cal, "dst-2", "Summer side", T(2026, 3, 30, 10, 0), "Europe/Berlin", end=T(2026, 3, 30, 11, 0))
    event(cal, "dst-3", "In the skipped hour", T(2026, 3, 29, 2, 30), "Europe/Berlin", end=T(2026, 3, 29, 4, 0))
    event(cal, "dst-4", "In the repeated hour", T(2026, 10, 25, 2, 30), "Europe/Berlin", end=T(2026, 10, 25, 4, 0))
    event(cal, "dst-5", "Across the change in Berlin", T(2026, 3, 16, 10, 0), "Europe/Berlin",
          end=T(2026, 3, 16, 11, 0), rrule=rule(count=5))
    event(cal, "dst-6", "Across the change in UTC", T(2026, 3, 16, 9, 0), "Z", end=T(2026, 3, 16, 10, 0),
          rrule=rule(count=5))
    event(cal, "dst-7", "Late Monday in Berlin", T(2026, 6, 1, 23, 30), "Europe/Berlin",
          end=T(2026, 6, 2, 0, 15), rrule=rule(count=3, byday=["MO"]))
    event(cal, "dst-8", "St. John's before Berlin", T(2026, 3, 9, 12, 0), "America/St_Johns",
          end=T(2026, 3, 9, 13, 0), rrule=rule(count=4))
    write("dst", cal, D(2026, 3, 1), D(2026, 10, 31))


def large(rng):
    """5,000 events of every kind above, in the months without changes of
    daylight-saving time."""
    cal = calendar("Large")
    cal.add_component(zone_vtimezone("Europe/Berlin"))
    base = D(2026, 4, 6)
    n = 0
    while n < 5000:
        kind = rng.choice(["all_day", "all_day_span", "utc", "berlin", "berlin", "floating", "duration",
                           "series", "series", "series_exdate", "override", "cancelled", "arabic"])
        day = base + datetime.timedelta(days=rng.randint(0, 140))
        uid = "large-%04d@peer" % n
        summary = "%s %d" % (kind.replace("_", " ").capitalize(), n)
        tz = rng.choice(["Z", "Europe/Berlin", None])
        hour = rng.randint(6, 16)
        at = T(day.year, day.month, day.day, hour, rng.choice([0, 15, 30, 45]))
        length = datetime.timedelta(minutes=rng.choice([30, 45, 60, 90, 120, 180]))
        if kind == "all_day":
            event(cal, uid, summary, day, end=day + datetime.timedelta(days=1))
        elif kind == "all_day_span":
            event(cal, uid, summary, day, end=day + datetime.timedelta(days=rng.randint(2, 5)))
        elif kind in ("utc", "berlin", "floating"):
            zone = {"utc": "Z", "berlin": "Europe/Berlin", "floating": None}[kind]
            start = at.replace(hour=rng.randint(0, 23))  # one event may fall on another day elsewhere
            event(cal, uid, summary, start, zone, end=start + length)
        elif kind == "duration":
            event(cal, uid, summary, at, tz, duration=length)
        elif kind in ("series", "series_exdate", "override"):
            codes = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
            repeat = rule(count=rng.randint(2, 8), byday=[codes[day.weekday()]] + (
                [codes[(day.weekday() + 2) % 7]] if rng.random() < 0.4 else []))
            if rng.random() < 0.3:
                repeat = rule(count=rng.randint(2, 8), freq="DAILY", interval=rng.randint(1, 3))
            start = day if rng.random() < 0.2 else at
            s_tz = tz if isinstance(start, datetime.datetime) else None
            end = start + (datetime.timedelta(days=1) if start is day else length)
            times = list(rrulestr(";".join("%s=%s" % (k, ",".join(v) if isinstance(v, list) else v)
                                           for k, v in repeat.items()),
                                  dtstart=T.combine(start, datetime.time()) if start is day else start))
            ex = []
            if kind == "series_exdate" and len(times) > 2:
                ex = [[t if start is not day else t.date() for t in rng.sample(times[1:], rng.randint(1, 2))]]
            event(cal, uid, summary, start, s_tz, end=end, rrule=repeat, exdates=ex)
            if kind == "override" and len(times) > 1:
                rid = times[1] if start is not day else times[1].date()
                if start is day:
                    event(cal, uid, summary + " moved", rid, None, end=rid + datetime.timedelta(days=2),
                          recurrence_id=rid)
                else:
                    moved = rid + datetime.timedelta(hours=rng.choice([-2, 1, 3]))
                    event(cal, uid, summary + " moved", moved, s_tz, end=moved + length, recurrence_id=rid,
                          status="CANCELLED" if rng.random() < 0.3 else None)
        elif kind == "cancelled":
            event(cal, uid, summary, at, tz, end=at + length, status="CANCELLED")
        else:
            event(cal, uid, rng.choice(ARABIC) + " " + str(n), at, tz, end=at + length,
                  location=rng.choice(ARABIC))
        n += 1
    write("large", cal, D(2026, 4, 1), D(2026, 10, 20))


def main():
    rng = random.Random(SEED)
    for make in (all_day, utc, tzid, floating, duration, exdate, overrides, cancelled, arabic, bom, dst):
        make()
    large(rng)


if __name__ == "__main__":
    main()
