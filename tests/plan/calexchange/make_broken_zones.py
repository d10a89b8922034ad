#!/usr/bin/env python3
"""Writes the small TZif files of zones/broken/ that the zone tests read:
a file too short for its header, one with the wrong magic, one whose
transition names a type that isn't there, one whose second header is
missing, and a valid version 1 file whose first transition is the 32-bit
time 0x80000000. Run once; the files are committed."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zones", "broken")


def tzif(version, times, types, records, time_format=">i"):
    """One TZif block: header, transitions, their types, the type records
    (offset seconds, daylight flag) and a one-byte abbreviation table."""
    header = b"TZif" + version + bytes(15)
    header += struct.pack(">6I", 0, 0, 0, len(times), len(records), 1)
    body = b"".join(struct.pack(time_format, t) for t in times)
    body += bytes(types)
    body += b"".join(struct.pack(">iBB", off, dst, 0) for off, dst in records)
    return header + body + b"\0"


def main():
    os.makedirs(HERE, exist_ok=True)
    zones = [(3600, 0), (7200, 1)]
    files = {
        # -2,147,483,648 seconds: 13 December 1901, 20:45:52 UTC.
        "v1_min_time": tzif(b"\0", [-0x80000000, 0], [1, 0], zones),
        "short": tzif(b"\0", [], [], zones)[:43],
        "wrong_magic": b"TZiF" + tzif(b"\0", [0], [0], zones)[4:],
        "bad_type": tzif(b"\0", [0, 100], [0, 2], zones),
        # Version 2 promised, no second header after the first block.
        "no_second_header": tzif(b"2", [0], [1], zones) + b"\n\n",
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
