#!/usr/bin/env python3
"""Checks the listings and bulletins of a demo run byte for byte.

Recomputes, from board.json and the meaning of the demo's TALLYDEX.CFG (written out by hand
below, as a second reading of it), every listing and bulletin that the run must write, and
compares them with what tallydex wrote. Run it on the same day as the run (dates are
relative to today):

    scripts/demo build
    python3 examples/demo/check_demo.py examples/demo/board.json build/demo

Exit code 0 when every file is as expected; otherwise the first differing line of each
file is shown. Only for a fresh board: a second run leaves up-to-date listings alone.
"""
import datetime
import json
import os
import sys

board = json.load(open(sys.argv[1]))
root = sys.argv[2]
TODAY = datetime.date.today()
CRLF = b"\r\n"


def b(s):
    return s.encode("latin-1")


def mmddyy(d):
    return b("%02d/%02d/%02d" % (d.month, d.day, d.year % 100))


def dosdate(d):
    return (d.year - 1980) * 512 + d.month * 32 + d.day


def grp(n):
    return b("{:,}".format(n))


def ljust_num(n, w):
    t = grp(n)
    return b" " * (w - 1) if len(t) >= w else t.ljust(w)


def rjust_num(n, w):
    t = grp(n)
    return b" " * (w - 1) if len(t) >= w else t.rjust(w)


def strfield(s, w, mode):
    if not s:
        return b""
    s = s[:w]
    if mode == "L":
        return s.ljust(w)
    pad = w - len(s)
    return b" " * (pad // 2) + s + b" " * (pad - pad // 2)


# ---------------------------------------------------------------- files
files = []
for i, f in enumerate(board["files"]):
    up = TODAY - datetime.timedelta(days=f["upload_days_ago"])
    la = TODAY - datetime.timedelta(days=f["last_access_days_ago"]) if "last_access_days_ago" in f else up
    files.append(dict(name=b(f["name"]), area=f["area"], subject=f["subject"], size=f.get("size", 0),
                      up=up, la=la, summary=b(f.get("summary", "")), desc=b(f.get("description", "")),
                      level=f.get("access_level", board["file_defaults"].get("access_level", 0)),
                      offline=f.get("offline", False), count=f.get("access_count", 0)))

PRIVATE = 100
IGN_PROGRAM = {b"ALLFILES.ZIP", b"NEWFILES.ZIP", b"BLTFILES.ZIP", b"LAMPLITE.AD", b"UTILLIST.ZIP"}


def listed(f):
    return f["level"] < PRIVATE


# ---------------------------------------------------------------- entries
def wrap(text, width, brk):
    if not text or width < 2:
        return text
    out = bytearray()
    i = 0
    prev = 0
    n = len(text)
    while True:
        line_start = len(out)
        bp = None
        bp_src = None
        ch = None
        while len(out) - line_start < width:
            ch = text[i] if i < n else 0
            if len(out) == line_start and ch == 32:
                i += 1
                continue
            if prev in (46, 63, 33) and ch == 32:
                out += b"  "
                prev = 32
            if not (prev == 32 and ch == 32):
                out.append(ch)
                prev = ch
            if ch in (10, 0):
                break
            if ch == 32:
                bp = len(out) - 1
                bp_src = i
            i += 1
        if ch == 10:
            out += brk
            i += 1
            if i >= n:
                return bytes(out)
        elif ch == 0:
            out.pop()
            return bytes(out)
        elif i >= n:
            return bytes(out)
        elif bp is None:
            out.pop()
            i -= 1
            out += brk
        else:
            del out[bp:]
            out += brk
            i = bp_src + 1


def size_text(f):
    if f["offline"]:
        return b"OFFLINE"
    return rjust_num(f["size"], 10)


def condensed(f):
    return (strfield(f["name"], 12, "L") + b" " + size_text(f) + b"  " + mmddyy(f["up"]) + b"  "
            + strfield(f["summary"], 44, "L") + CRLF)


SEP = b"=" * 79 + CRLF


def enhanced(f):
    d = f["desc"].replace(b"\r", b" ").replace(b"\n", b" ")
    w = wrap(d, 72, CRLF)
    if b"Files:" in w:
        w = w[: w.index(b"Files:")] + CRLF + d[d.index(b"Files:"):]
    head = condensed(f) + b" " * 15 + b"Total Accesses = " + ljust_num(f["count"], 12) + \
        b"    Last Access = " + mmddyy(f["la"]) + CRLF + CRLF
    return head + w + CRLF + SEP


# ---------------------------------------------------------------- boxes
DTOP = b"\xc9" + b"\xcd" * 76 + b"\xbb" + CRLF
DBLANK = b"\xba" + b" " * 76 + b"\xba"
STOP = b"\xda" + b"\xc4" * 76 + b"\xbf" + CRLF
SBLANK = b"\xb3" + b" " * 76 + b"\xb3"
SBOT = b"\xc0" + b"\xc4" * 76 + b"\xd9" + CRLF
CENTRE = b"\xb5TALLYDEX v1.3 \xc6"
PROG = b"\xc8" + b"\xcd" * 30 + CENTRE + b"\xcd" * 30 + b"\xbc" + CRLF
TODAY_TEXT = mmddyy(TODAY)


def area_upper(title):
    return (CRLF + DTOP + DBLANK + CRLF + b"\xba" + strfield(title, 76, "C") + b"\xba" + CRLF + b"\xba" +
            b" " * 24 + b"Listing created on " + TODAY_TEXT + b" " * 25 + b"\xba" + CRLF)


AREA_TRAILER_REST = PROG + CRLF   # after the placeholder line's CR LF


def subject_upper(title):
    return CRLF + STOP + SBLANK + CRLF + b"\xb3" + strfield(title, 76, "C") + b"\xb3" + CRLF + SBLANK + CRLF


SUBJ_TRAILER_REST = SBOT + CRLF


def new_line(cut):
    return b"\xba" + b" " * 26 + b"New Files since " + mmddyy(cut) + b" " * 26 + b"\xba" + CRLF


def totals_subject(files_, bytes_):
    return b"\xb3   Files: " + ljust_num(files_, 14) + b" " * 30 + b"Bytes: " + ljust_num(bytes_, 15) + b"\xb3"


def totals_area(files_, bytes_):
    return b"\xba   Files: " + ljust_num(files_, 14) + b" " * 29 + b"Bytes: " + ljust_num(bytes_, 15) + b" \xba"


# ---------------------------------------------------------------- configuration (by hand)
def days_before(n):
    return TODAY - datetime.timedelta(days=n)


def rd(path):
    return open(os.path.join(root, path.replace("C:\\", "").replace("\\", "/")), "rb").read()


MAINHDR = rd("C:\\NEB\\TEXT\\MAINHDR.TXT")
VIRUSHDR = rd("C:\\NEB\\TEXT\\VIRUSHDR.TXT")

def dirs_lines(text):
    out = []
    for line in text.replace("\r", "").split("\n"):
        number, _, title = line.partition(" ")
        if number.isdigit():
            out.append((int(number), title))
    return sorted(out)


# Subjects of each area, from the "dirs" files (area 4's is kept in its GEN directory).
DIRS = {a["number"]: sorted((s["number"], s["title"]) for s in a.get("subjects", []))
        for a in board["areas"]}
DIRS[4] = dirs_lines(rd("C:\\NEB\\TEXT\\COMMDIRS\\DIRS").decode("latin-1"))
L = "NEB\\FILES\\"
MASTER = dict(C=L + "MAIN\\ALLFILES.TXT", E=L + "MAIN\\ALLFILES.LNG", R=L + "MAIN\\ALLFILES.RAW",
              N=L + "MAIN\\NEWFILES.TXT", B="NEB\\BULLETIN\\FILES.ANS", new=days_before(30))


def subj_outputs(area, n):
    if area == 0:
        return dict(C=L + "MAIN\\GAZETTE.TXT", N=L + "MAIN\\GAZNEW.TXT", new=days_before(45)) if n == 3 else {}
    if area == 1:
        if n == 4:
            return dict(E=L + "UTIL\\VIRUS.LNG", R=L + "UTIL\\VIRUS.RAW", H=VIRUSHDR)
        return dict(C=L + "UTIL\\UTIL%02d.TXT" % n, N=L + "UTIL\\UNEW%d.TXT" % n, new=days_before(14))
    if area == 2:
        return dict(C=L + "GAMES\\GAMES%d.TXT" % n, E=L + "GAMES\\GAMES%d.LNG" % n)
    if area == 3:
        o = dict(N=L + "PROG\\PNEW%d.TXT" % n, new=days_before(30))
        if n == 1:
            o = dict(C=L + "PROG\\C.TXT", E=L + "PROG\\C.LNG")
        return o
    return {}


AREAS = [
    dict(n=0, title=b"Lamplighter BBS - Main Board", C=L + "MAIN\\MAIN.TXT", E=L + "MAIN\\MAIN.LNG",
         H=MAINHDR, B="NEB\\BULLETIN\\MAIN.ANS", ign=set()),
    dict(n=1, title=b"Lamplighter BBS - Utilities", C=L + "UTIL\\UTIL.TXT", E=L + "UTIL\\UTIL.LNG",
         R=L + "UTIL\\UTIL.RAW", N=L + "UTIL\\UTILNEW.TXT", new=days_before(14),
         B="NEB\\BULLETIN\\UTIL.ANS", ign={b"UTILLIST.TXT"}),
    dict(n=2, title=b"Lamplighter BBS - Games", C=L + "GAMES\\GAMES.TXT", E=L + "GAMES\\GAMES.LNG",
         N=L + "GAMES\\GAMESNEW.TXT", new=days_before(30), B="NEB\\BULLETIN\\GAMES.ANS", ign=set()),
    dict(n=3, title=b"Programming - Languages, Libraries & Source", C=L + "PROG\\PROG.TXT",
         R=L + "PROG\\PROG.RAW", ign=set()),
    dict(n=4, title=b"Lamplighter BBS - Communications", C=L + "COMM\\COMM.TXT", E=L + "COMM\\COMM.LNG",
         ign=set()),
    dict(n=5, title=b"Lamplighter BBS - Graphics & ANSI Art", C=L + "GFX\\GFX.TXT", E=L + "GFX\\GFX.LNG",
         R=L + "GFX\\GFX.RAW", N=L + "GFX\\GFXNEW.TXT", new=days_before(14), B="NEB\\BULLETIN\\GFX.ANS",
         ign=set()),
]


# ---------------------------------------------------------------- the run
class Out:
    def __init__(self, name):
        self.name = name
        self.data = bytearray()
        self.pos = None

    def w(self, x):
        self.data += x

    def mark(self):
        self.pos = len(self.data)

    def patch(self, text, pos=None):
        p = self.pos if pos is None else pos
        assert self.data[p:p + len(text)] != b"" and len(text) == 78
        self.data[p:p + len(text)] = text


outputs = {}


def open_out(name):
    if name is None:
        return None
    o = Out(name)
    outputs[name] = o
    return o


def W(streams, text):
    for s in streams:
        if s is not None:
            s.w(text)


def bulletin_heading():
    def c79(s):
        pad = 79 - len(s)
        return b" " * (pad // 2) + s + b" " * (pad - pad // 2)
    date = b"%02d-%02d-%02d" % (TODAY.month, TODAY.day, TODAY.year % 100)
    return (b"\x1b[0m\x1b[1;37m" + CRLF + CRLF + c79(b"Master File Listing") + CRLF + CRLF +
            c79(b"Generated by TALLYDEX Version 1.3") + CRLF + CRLF + c79(b"Listing Created on " + date) +
            CRLF + CRLF + b" " * 55 + b"\x1b[1;32mFiles" + b" " * 9 + b"\x1b[1;35mBytes" + CRLF + CRLF)


bulletins = {}


def bul(name, text):
    if name:
        bulletins.setdefault(name, bytearray())
        bulletins[name] += text


mC, mE, mR, mN = (open_out(MASTER[k]) for k in "CERN")
bul(MASTER["B"], bulletin_heading())
master_new_line = new_line(MASTER["new"])
mfiles = mbytes = 0
area_box_copy = b""
area_trailer_copy = b""

for A in AREAS:
    an = A["n"]
    afiles = abytes = 0
    anew_files = anew_bytes = 0
    amnew_files = amnew_bytes = 0
    # date scan
    newest = {}
    for sn, _ in DIRS[an]:
        cands = [f for f in files if f["area"] == an and f["subject"] == sn
                 and f["name"] not in IGN_PROGRAM and f["name"] not in A["ign"]]
        if cands:
            newest[sn] = max(f["up"] for f in cands)
    area_newest = max(newest.values()) if newest else None
    aC, aE, aR = open_out(A.get("C")), open_out(A.get("E")), open_out(A.get("R"))
    aN = None
    if A.get("N") and area_newest and area_newest >= A["new"]:
        aN = open_out(A["N"])
    bul(A.get("B"), bulletin_heading())
    std = "H" not in A
    if not std:
        W([aE, aC, mE, mC], A["H"])
        area_header_text = A["H"]
    else:
        up = area_upper(A["title"])
        tr_first = DBLANK + CRLF
        area_header_text = up + tr_first + AREA_TRAILER_REST
        area_box_copy, area_trailer_copy = up, tr_first + AREA_TRAILER_REST
        anl = new_line(A["new"]) if "new" in A else None
        mpos = {}
        for s, key in ((aE, "aE"), (aC, "aC"), (aN, "aN"), (mN, "mN"), (mC, "mC"), (mE, "mE")):
            if s is None:
                continue
            s.w(up)
            if key == "aN":
                s.w(anl)
            if key == "mN":
                s.w(master_new_line)
            s.w(DBLANK + CRLF)
            mpos[key] = len(s.data)
            s.w(tr_first + AREA_TRAILER_REST)
        forum = b"\x1b[1;37mForum " + b(str(an)).ljust(3) + b" - \x1b[1;33m" + A["title"] + CRLF
        bul(MASTER["B"], forum)
        bul(A.get("B"), forum)
    for sn, stitle in DIRS[an]:
        so = subj_outputs(an, sn)
        sfiles = sbytes = 0
        snew = [0, 0]
        sanew = [0, 0]
        smnew = [0, 0]
        st = b(stitle)
        snewest = newest.get(sn)
        sC, sE, sR = open_out(so.get("C")), open_out(so.get("E")), open_out(so.get("R"))
        sN = None
        if so.get("N") and snewest and snewest >= so["new"]:
            sN = open_out(so["N"])
        W([sE, sC], area_header_text)
        if "new" in so and snewest and snewest >= so["new"] and sN:
            sN.w(area_box_copy + new_line(so["new"]) + area_trailer_copy if std else area_header_text)
        spos = {}
        if "H" in so:
            W([sE, sC, sN, aE, aC, aN, mE, mC, mN], so["H"])
        else:
            title = b"Subject " + b(str(sn)).ljust(4) + b" - " + st[:126]
            up = subject_upper(title)
            tr = SBLANK + CRLF + SUBJ_TRAILER_REST
            lst = [(sE, "sE", True), (sC, "sC", False), (aE, "aE", True), (aC, "aC", False),
                   (mE, "mE", True), (mC, "mC", False)]
            if "new" in so and snewest and snewest >= so["new"]:
                lst.append((sN, "sN", False))
            if "new" in A and snewest and snewest >= A["new"]:
                lst.append((aN, "aN", False))
            if snewest and snewest >= MASTER["new"]:
                lst.append((mN, "mN", False))
            for s, key, sep in lst:
                if s is None:
                    continue
                s.w(up)
                spos[key] = len(s.data)
                s.w(tr)
                if sep:
                    s.w(SEP)
        recs = sorted([f for f in files if f["area"] == an and f["subject"] == sn], key=lambda f: f["name"])
        for f in recs:
            if not listed(f):
                continue
            sfiles += 1
            sbytes += f["size"]
            c = condensed(f)
            e = enhanced(f)
            r = f["name"] + CRLF
            for E_, C_, R_ in ((sE, sC, sR), (aE, aC, aR), (mE, mC, mR)):
                W([E_], e)
                W([C_], c)
                W([R_], r)
            if "new" in so and f["up"] >= so["new"]:
                W([sN], c)
                snew[0] += 1
                snew[1] += f["size"]
            if "new" in A and f["up"] >= A["new"]:
                W([aN], c)
                anew_files += 1
                anew_bytes += f["size"]
                sanew[0] += 1
                sanew[1] += f["size"]
            if f["up"] >= MASTER["new"]:
                W([mN], c)
                smnew[0] += 1
                smnew[1] += f["size"]
                amnew_files += 1
                amnew_bytes += f["size"]
        afiles += sfiles
        abytes += sbytes
        line = totals_subject(sfiles, sbytes)
        for s, key in ((sE, "sE"), (sC, "sC"), (aE, "aE"), (aC, "aC"), (mE, "mE"), (mC, "mC")):
            if s is not None and key in spos:
                s.patch(line, spos[key])
        for s, key, cnt in ((sN, "sN", snew), (aN, "aN", sanew), (mN, "mN", smnew)):
            if s is not None and key in spos and cnt[0] > 0:
                s.patch(totals_subject(*cnt), spos[key])
        sline = (b"   \x1b[1;37mSubject " + b(str(sn)).ljust(4) + b" - \x1b[1;36m" + strfield(st[:35], 35, "L") +
                 b" \x1b[1;32m" + rjust_num(sfiles, 7) + b"  \x1b[1;35m" + rjust_num(sbytes, 15) + CRLF)
        bul(A.get("B"), sline)
        bul(MASTER["B"], sline)
    mfiles += afiles
    mbytes += abytes
    if std:
        line = totals_area(afiles, abytes)
        for s, key in ((aE, "aE"), (aC, "aC"), (mE, "mE"), (mC, "mC")):
            if s is not None:
                s.patch(line, mpos[key])
        if aN is not None and anew_files > 0:
            aN.patch(totals_area(anew_files, anew_bytes), mpos["aN"])
        if mN is not None and amnew_files > 0:
            mN.patch(totals_area(amnew_files, amnew_bytes), mpos["mN"])
    at = (b" " * 53 + b"\x1b[0;37m" + b"-" * 8 + b"   " + b"-" * 14 + CRLF + b" " * 47 + b"\x1b[1;33m" +
          rjust_num(afiles, 14) + b"  " + rjust_num(abytes, 15) + CRLF)
    bul(A.get("B"), at)
    bul(MASTER["B"], at)

bul(MASTER["B"], CRLF + b" " * 53 + b"\x1b[0;37m" + b"=" * 8 + b"   " + b"=" * 14 + CRLF + b" " * 47 +
    b"\x1b[1;37m" + rjust_num(mfiles, 14) + b"  " + rjust_num(mbytes, 15) + CRLF + CRLF)

# ---------------------------------------------------------------- compare
expected = {k: bytes(v.data) for k, v in outputs.items()}
expected.update({k: bytes(v) for k, v in bulletins.items()})
written = set()
for dp, dn, fn in os.walk(os.path.join(root, "NEB")):
    for x in fn:
        rel = os.path.relpath(os.path.join(dp, x), root).replace("/", "\\")
        if rel.upper().endswith((".TXT", ".LNG", ".RAW", ".ANS")) and "\\TEXT\\" not in rel and "WELCOME" not in rel:
            written.add(rel)
bad = 0
for name in sorted(set(expected) | written):
    if name not in written:
        print("MISSING  ", name)
        bad += 1
        continue
    if name not in expected:
        print("UNEXPECTED", name)
        bad += 1
        continue
    got = open(os.path.join(root, name.replace("\\", "/")), "rb").read()
    exp = expected[name]
    if got == exp:
        print("ok        %-32s %7d bytes" % (name, len(got)))
        continue
    bad += 1
    gl, el = got.split(b"\n"), exp.split(b"\n")
    for i, (g, e) in enumerate(zip(gl, el)):
        if g != e:
            print("DIFF      %s line %d\n   got: %r\n   exp: %r" % (name, i + 1, g, e))
            break
    else:
        print("DIFF      %s lengths got %d exp %d (lines %d/%d)" % (name, len(got), len(exp), len(gl), len(el)))
print("files: %d, differing: %d; listed files %d, bytes %d" % (len(expected), bad, mfiles, mbytes))
sys.exit(1 if bad else 0)
