#!/usr/bin/env python3
"""Writes the description of a stress board for mkfilebase on standard output.

Three areas with small, tall index trees (128-byte nodes, compressed keys, few keys a
node), and entries drawn to reach the edges of every entry field: sizes around the
megabyte form and at the 32-bit limit, access counts that fill their column, last-access
words 0 and 65535, upload dates from 1980 to beyond 2044, names without extension or of 13
characters, empty and full summaries, descriptions from none to 2047 bytes with long words,
line breaks, "Files:" parts and CP437 bytes, private and offline entries, keys pointing at
other records, and records that cannot be read (a free slot still indexed, a data length
beyond the record buffer). The configuration (TX.CFG) uses a HEADER file, an ignore file,
a TITLE, a blank separator and every listing at every level.

    stress_board.py [SEED] > stress.json
"""
import json
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 16)
WORDS = ["archive", "utility", "fast", "BBS", "door", "game", "the", "and", "with",
         "registered", "shareware", "\u0084berraschung", "caf\u0082", "\u00b0\u00b1\u00b2"]
EXTENSIONS = ["ZIP", "ARJ", "EXE", "TXT", "", "LZH"]


def words(length, breaks):
    out = ""
    while len(out) < length:
        r = rng.random()
        if r < 0.03:
            w = "X" * rng.randint(60, 90)          # longer than a wrapped line
        elif r < 0.06 and breaks:
            w = "\r\n"
        elif r < 0.08:
            w = " " * rng.randint(2, 4)
        elif r < 0.10 and breaks:
            w = "Files:"
        else:
            w = rng.choice(WORDS)
        out += w + " "
    return out[:length]


def name(i):
    stem = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(rng.randint(1, 6)))
    stem += "%02X" % (i % 256)
    ext = rng.choice(EXTENSIONS)
    n = stem + ("." + ext if ext else "")
    if rng.random() < 0.05:
        n = (stem + "QQQQQQQQ")[:8] + ".%04X" % i   # 13 characters, no terminator
    return n


files = []
used = set()
for i in range(4000):
    n = name(i)
    while n in used:
        n = name(i)
    used.add(n)
    f = {"name": n, "area": rng.randint(1, 3), "subject": rng.randint(1, 6)}
    f["size"] = rng.choice([0, 1, 999, 9999999, 10000000, 10049999, 10050000, 99999999,
                            4294967295, rng.randint(0, 4294967295), rng.randint(0, 5000000)])
    f["access_count"] = rng.choice([0, 1, 999, 999999999, 2147483647, rng.randint(0, 100000)])
    r = rng.random()
    if r < 0.05:
        f["last_access_raw"] = rng.choice([0, 65535])
    elif r < 0.10:
        f["last_access_days_ago"] = 1
    y = rng.choice([1980, 1999, 2043, 2044, 2099, rng.randint(1980, 2100)])
    if rng.random() < 0.3:
        f["upload_days_ago"] = rng.randint(0, 60)
    else:
        f["upload_date"] = "%04d-%02d-%02d" % (y, rng.randint(1, 12), rng.randint(1, 28))
    f["summary"] = words(rng.choice([0, 59, rng.randint(1, 59)]), False)[:59]
    dl = rng.choice([0, 1, 72, 73, 300, 1300, 2047, rng.randint(0, 2047)])
    f["description"] = words(dl, True)[:2047]
    f["access_level"] = rng.choice([0, 10, 99, 100, 200, 10, 10])
    if rng.random() < 0.05:
        f["offline"] = True
    files.append(f)

# Records that cannot be read, and keys that point at other records.
for k in range(0, 4000, 397):
    files[k]["marker"] = 0xFBFB
for k in range(200, 4000, 611):
    files[k]["length_word"] = 3000
for k in range(100, 4000, 499):
    files[k]["key_points_to"] = {"sub_idx": (k * 7) % 4000}

areas = []
for a in (1, 2, 3):
    areas.append({"number": a, "name": "Stress area %d" % a, "dir": "C:\\BBS\\AREA%d" % a,
                  "subjects": [{"number": s, "title": "Subject %d of %d" % (s, a)} for s in range(1, 8)]})

cfg = "\r\n".join([
    "BOARD \"Stress BBS\"",
    "PRIVATE 100",
    "SEPARATOR  ",
    "IGNORE @C:\\BBS\\IGNORE.LST",
    "MASTER CONDENSED C:\\OUT\\M.CON ENHANCED C:\\OUT\\M.ENH RAW C:\\OUT\\M.RAW NEW C:\\OUT\\M.NEW 45 BULLETIN C:\\OUT\\M.BUL",
    "AREA 1 CONDENSED C:\\OUT\\A1.CON ENHANCED C:\\OUT\\A1.ENH RAW C:\\OUT\\A1.RAW NEW C:\\OUT\\A1.NEW 20 BULLETIN C:\\OUT\\A1.BUL",
    "SUBJECT ALL CONDENSED C:\\OUT\\A1S%d.CON ENHANCED C:\\OUT\\A1S%d.ENH RAW C:\\OUT\\A1S%d.RAW NEW C:\\OUT\\A1S%d.NEW 10",
    "AREA 2 CONDENSED C:\\OUT\\A2.CON ENHANCED C:\\OUT\\A2.ENH NEW C:\\OUT\\A2.NEW 30 HEADER C:\\BBS\\HDR.TXT",
    "SUBJECT ALL ENHANCED C:\\OUT\\A2S%d.ENH",
    "SUBJECT 3 CONDENSED C:\\OUT\\A2S3.CON HEADER C:\\BBS\\HDR.TXT",
    "AREA 3 CONDENSED C:\\OUT\\A3.CON RAW C:\\OUT\\A3.RAW TITLE \"" + "A title longer than the box can hold " * 3 + "\"",
    "SUBJECT ALL CONDENSED C:\\OUT\\A3S%d.CON NEW C:\\OUT\\A3S%d.NEW 60",
    "IGNORE " + files[5]["name"],
    ""])

desc = {
    "host": {"main_dir": "C:\\BBS\\MAIN", "data_dir": "C:\\BBS\\DATA\\"},
    "areas": areas,
    "filebase": {"node_size": 128, "compression": 12, "leaf_keys": 3, "branch_keys": 3},
    "file_defaults": {"area": 1},
    "files": files,
    "text_files": [
        {"path": "TX.CFG", "text": cfg},
        {"path": "C:\\BBS\\HDR.TXT", "text": "\u00c9\u00cd\u00cd Header \u00cd\u00cd\u00bb\n  of area two\n", "line_end": "\r\n"},
        {"path": "C:\\BBS\\IGNORE.LST", "text": "\n".join(f["name"].lower() for f in files[10:40]) + "\n"},
    ],
}
json.dump(desc, sys.stdout, indent=0)
