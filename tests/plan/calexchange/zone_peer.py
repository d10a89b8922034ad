#!/usr/bin/env python3
"""Writes fixtures/zone_offsets.json: the UTC offsets that python's zoneinfo
gives for 1,000 instants per zone of zones/, spread over 1970 to 2037 with a
fixed seed, read from the same committed files. The zone test checks that
tz_offset_at agrees on every one. Run only to remake the fixture."""
import datetime
import json
import os
import random
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
ZONES = ["Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "America/New_York", "Etc/GMT+5", "UTC"]
SEED = 2365
COUNT = 1000
FIRST = 0                  # 1970-01-01 00:00:00 UTC
LAST = 2145916799          # 2037-12-31 23:59:59 UTC


def offsets(zone, rng):
    with open(os.path.join(HERE, "zones", zone), "rb") as f:
        tz = zoneinfo.ZoneInfo.from_file(f, key=zone)
    rows = []
    for _ in range(COUNT):
        t = rng.randint(FIRST, LAST)
        off = datetime.datetime.fromtimestamp(t, tz).utcoffset().total_seconds()
        rows.append([t * 1000, int(off / 60)])
    return rows


def main():
    rng = random.Random(SEED)
    out = {"seed": SEED, "zones": {zone: offsets(zone, rng) for zone in ZONES}}
    lines = ['{"seed": %d, "zones": {' % SEED]
    for i, zone in enumerate(ZONES):
        comma = "," if i + 1 < len(ZONES) else ""
        lines.append("%s: %s%s" % (json.dumps(zone), json.dumps(out["zones"][zone], separators=(",", ":")), comma))
    lines.append("}}")
    with open(os.path.join(HERE, "fixtures", "zone_offsets.json"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
