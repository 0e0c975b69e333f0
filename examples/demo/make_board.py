#!/usr/bin/env python3
"""Writes board.json, the description of the demo board, for tools/mkfilebase.

The output is deterministic (fixed seed). The board's dates are relative ("days ago"), so
every build of the board has files uploaded in the last days and the NEW listings always
have content. board.json is committed; the build never runs this script.

    python3 examples/demo/make_board.py > examples/demo/board.json
"""

import json
import random
import sys

rng = random.Random(1994)


def cp(text):
    """A text as code page 437 bytes, one JSON code point per byte."""
    return text.encode("cp437").decode("latin-1")


# ---------------------------------------------------------------------------------------
# The board: paths (DOS, drive C:), areas and subjects.

HOME = "C:\\NEB"
DATA = HOME + "\\DATA\\"
TEXT = HOME + "\\TEXT"

AREAS = [
    (0, "", HOME + "\\FILES\\MAIN", [
        (1, "Sysop's Picks"),
        (2, "BBS Information & File Lists"),
        (3, "The Lamplighter Gazette"),
    ]),
    (1, "Utilities", HOME + "\\FILES\\UTIL", [
        (1, "Archivers & Compression"),
        (2, "Disk & File Management"),
        (3, "Memory Managers & System Information"),
        (4, "Virus Scanners & Security"),
        (5, "Batch Files & DOS Enhancements"),
    ]),
    (2, "Games", HOME + "\\FILES\\GAMES", [
        (1, "Arcade & Action"),
        (2, "Adventure & Role Playing"),
        (3, "Strategy & War Games"),
        (4, "Puzzles, Cards & Board Games"),
        (5, "BBS Door Games"),
    ]),
    (3, "Programming", HOME + "\\FILES\\PROG", [
        (1, "C and C++"),
        (2, "Pascal"),
        (3, "Assembly Language"),
        (4, "BASIC"),
        (5, "Libraries & Source Code"),
    ]),
    # The subject titles of this forum are kept outside its file directory (GEN option).
    (4, "Communications", HOME + "\\FILES\\COMM", None),
    (5, "Graphics & ANSI Art", HOME + "\\FILES\\GFX", [
        (1, "Image Viewers & Converters"),
        (2, "Paint & Drawing Programs"),
        (3, "Fonts"),
        (4, "GIF Images"),
        (5, "ANSI & ASCII Art"),
        (6, "Animations (new area, no files yet)"),
    ]),
]

COMM_SUBJECTS = [
    (1, "Terminal Programs"),
    (2, "Offline Mail Readers"),
    (3, "File Transfer Protocols"),
    (4, "BBS Software & Utilities"),
]

# ---------------------------------------------------------------------------------------
# The catalogue: per (area, subject) a list of products (stem, summary, ext, size range).
# Names are made up; versions are appended where the stem leaves room.

Z = "ZIP"
CATALOGUE = {
    (1, 1): [("QARC", "Quick archiver with solid compression", Z, (60, 240)),
             ("LZSQ", "LZ squeezer for text and data files", Z, (20, 90)),
             ("ARCVIEW", "Look inside archives without unpacking", Z, (30, 120)),
             ("ZIPFIX", "Repairs damaged archive headers", Z, (15, 60)),
             ("SHRINKIT", "Self-extracting archive maker", Z, (40, 150)),
             ("UNPAK", "Unpacks eight archive formats", Z, (50, 180)),
             ("ARCCONV", "Converts archives from one format to another", Z, (25, 80)),
             ("TAPEPAK", "Archiver for tape and floppy sets", Z, (70, 260)),
             ("SQZDOC", "Compressed document reader", Z, (18, 55))],
    (1, 2): [("DIRMAST", "Directory master: copy, move, tag and view", Z, (90, 320)),
             ("FDUPE", "Finds duplicate files on every drive", Z, (20, 70)),
             ("DSKSORT", "Sorts directory entries in place", Z, (12, 40)),
             ("UNDEL", "Brings back deleted files", Z, (25, 90)),
             ("FMTPLUS", "Formats floppies faster, with extra tracks", Z, (15, 50)),
             ("TREEVIEW", "Graphical directory tree with sizes", Z, (30, 110)),
             ("DCOPY", "Disk copier: one pass, any format", Z, (20, 60)),
             ("SPACEMAP", "Shows which files fill your hard disk", Z, (18, 64)),
             ("RENWILD", "Renames files with wildcards and numbers", Z, (10, 35)),
             ("DEFRAGIT", "Defragments FAT disks, resumes after reboot", Z, (60, 210))],
    (1, 3): [("MEMSEE", "Shows conventional, XMS and EMS memory use", Z, (15, 50)),
             ("HIGHLOAD", "Loads TSRs and drivers into upper memory", Z, (30, 95)),
             ("SYSCHK", "System information: CPU, BIOS, ports, drives", Z, (70, 240)),
             ("EMSIM", "Expanded memory simulator on disk", Z, (14, 44)),
             ("TSRKILL", "Removes resident programs from memory", Z, (8, 30)),
             ("BENCHPC", "CPU, video and disk benchmarks", Z, (80, 280)),
             ("CMOSSAVE", "Saves and restores the CMOS setup", Z, (6, 22)),
             ("IRQLIST", "Lists interrupts and who hooks them", Z, (20, 60))],
    (1, 4): [("VSCAN", "Virus scanner with daily signature updates", Z, (180, 420)),
             ("VSIG", "Signature update for the VSCAN scanner", Z, (40, 120)),
             ("BOOTGARD", "Guards the boot sector against changes", Z, (12, 40)),
             ("CRCCHK", "Checks files against a list of CRCs", Z, (10, 30)),
             ("LOCKDIR", "Password protection for directories", Z, (25, 80)),
             ("WIPEFILE", "Overwrites files before deleting them", Z, (8, 25)),
             ("TROJSCAN", "Finds trojan horses in uploaded archives", Z, (45, 130))],
    (1, 5): [("BATPLUS", "Batch file enhancer: menus, colours, input", Z, (30, 100)),
             ("CMDEDIT", "Command line editor with history", Z, (12, 40)),
             ("ALIASR", "Command aliases for DOS 3.3 and later", Z, (8, 26)),
             ("MENUMAKE", "Hard disk menu system", Z, (60, 200)),
             ("ASKKEY", "Asks a question in a batch file", Z, (3, 10)),
             ("SHELLX", "Replacement command shell", Z, (120, 380)),
             ("DATEBAT", "Puts the date into batch variables", Z, (4, 14)),
             ("BATCOMP", "Compiles batch files to EXE", Z, (40, 120))],
    (2, 1): [("ASTROID", "Rocks in space: fast vector shooter", Z, (60, 220)),
             ("PACRUN", "Maze chase with twenty boards", Z, (40, 150)),
             ("JETPACK", "Platform game with jet packs, VGA", Z, (200, 700)),
             ("BRIKOUT", "Break the wall, catch the extras", Z, (30, 110)),
             ("TANKWAR", "Two player tank battle, split screen", Z, (50, 180)),
             ("SKYRAID", "Scrolling shoot-em-up with 6 levels", Z, (300, 900)),
             ("MINEDIG", "Dig for gems, avoid the boulders", Z, (40, 160)),
             ("CYCLES", "Light cycles for up to four players", Z, (20, 70)),
             ("PINBALL", "Three pinball tables, SoundBlaster", Z, (400, 1300))],
    (2, 2): [("DUNGEON", "Text adventure in the old dungeon", Z, (80, 240)),
             ("CASTLE", "Graphic adventure: the haunted castle", Z, (500, 1400)),
             ("QUESTOR", "Role playing in a world of 40 towns", Z, (300, 950)),
             ("STARTREK", "Space exploration and trading", Z, (90, 300)),
             ("MYSTERY", "Solve the murder at Blackmoor manor", Z, (120, 400)),
             ("HACKLITE", "Dungeon crawler with random levels", Z, (200, 600)),
             ("ISLAND", "Stranded on an island: survive 30 days", Z, (60, 180)),
             ("WIZARD", "Wizard's tower: spells and riddles", Z, (100, 330))],
    (2, 3): [("EMPIRE", "Conquer the world, one city at a time", Z, (80, 260)),
             ("WARZONE", "Hex-map tactical war game", Z, (150, 480)),
             ("RAILBARN", "Build a railway empire", Z, (200, 600)),
             ("GALAXY", "Space conquest for up to 8 players", Z, (60, 190)),
             ("FLEET", "Naval battles on a 20 x 20 grid", Z, (30, 90)),
             ("COLONY", "Found and run a colony on Mars", Z, (250, 700)),
             ("TRADER", "Merchant trading in the old world", Z, (40, 130))],
    (2, 4): [("SOLIT", "Twelve solitaire games in one", Z, (50, 160)),
             ("SCHACH", cp("Schach f\u00fcr zwei: chess for two players"), Z, (40, 120)),
             ("CROSSWD", "Crossword puzzle maker and player", Z, (60, 180)),
             ("TETRIX", "Falling blocks, with a two player mode", Z, (30, 90)),
             ("MAHJONG", "Mah jong solitaire with 10 layouts", Z, (100, 320)),
             ("BACKGAM", "Backgammon against the computer", Z, (35, 110)),
             ("SUDOKU", "Number puzzles, three levels", Z, (15, 45)),
             ("POKERVGA", "Video poker in VGA colour", Z, (80, 240)),
             ("WORDHUNT", "Word search puzzles, make your own", Z, (20, 60))],
    (2, 5): [("LORDQST", "The lord's quest: the classic fantasy door", Z, (180, 420)),
             ("TRADEWAR", "Space trading door, multi-node", Z, (250, 600)),
             ("DOORBJ", "Blackjack door with a casino bank", Z, (40, 120)),
             ("BBSTRIV", "Trivia door, 5000 questions", Z, (150, 450)),
             ("DRAGONDR", "Dragon hunting door game", Z, (90, 280)),
             ("FISHDOOR", "Fishing contest door, daily top ten", Z, (50, 150)),
             ("DOORKIT", "Door kit: drop file converter for doors", Z, (20, 60))],
    (3, 1): [("CTUTOR", "C tutorial in 20 lessons, with examples", Z, (60, 200)),
             ("CPPREF", "C++ language quick reference", Z, (40, 140)),
             ("MAKEPLUS", "Make utility with macros and rules", Z, (30, 90)),
             ("CLINT", "Lint checker for C source", Z, (70, 230)),
             ("CFORMAT", "Source formatter: K&R or Allman", Z, (18, 55)),
             ("XREFC", "Cross reference of C identifiers", Z, (15, 45)),
             ("SMALLC", "Small C compiler with source", Z, (90, 280)),
             ("CDEBUG", "Source level debugger for small model", Z, (120, 360))],
    (3, 2): [("PASTUT", "Pascal tutorial for beginners", Z, (50, 160)),
             ("PASUNITS", "Units: windows, menus, mouse, strings", Z, (40, 130)),
             ("PASPRTY", "Pascal pretty printer", Z, (12, 35)),
             ("OOPDEMO", "Object Pascal examples", Z, (30, 95)),
             ("PASGRAPH", "Graphics routines in Pascal", Z, (45, 140)),
             ("PASDB", "B-tree database unit with source", Z, (60, 170))],
    (3, 3): [("ASMTUT", "Assembly language tutorial", Z, (60, 190)),
             ("ASMLIB", "Library of 200 assembler routines", Z, (80, 240)),
             ("DISASM", "Disassembler that produces source", Z, (50, 160)),
             ("TSRSKEL", "TSR skeleton with hot key, in assembler", Z, (6, 20)),
             ("INTLIST", "Interrupt list: BIOS and DOS calls", Z, (600, 1400)),
             ("OPCODES", "Opcode table for 8086 to 486", Z, (20, 60))],
    (3, 4): [("BASTUT", "BASIC tutorial, from PRINT to SUBs", Z, (40, 120)),
             ("BASTOOLS", "Toolbox for BASIC: windows, menus, mouse", Z, (70, 210)),
             ("BASGAMES", "Twenty games in BASIC source", Z, (30, 90)),
             ("BAS2EXE", "Turns BASIC programs into EXE files", Z, (50, 150)),
             ("BASFMT", "Indents and renumbers BASIC source", Z, (8, 25))],
    (3, 5): [("SORTLIB", "Sorting routines: quick, heap, shell, merge", Z, (20, 60)),
             ("COMMLIB", "Serial port library with FOSSIL support", Z, (60, 180)),
             ("SCREENIO", "Fast screen output library", Z, (25, 80)),
             ("CRCLIB", "CRC-16 and CRC-32 in C and assembler", Z, (8, 24)),
             ("LZWSRC", "LZW compression source code", Z, (15, 50)),
             ("DATELIB", "Date arithmetic in six languages", Z, (12, 40)),
             ("MOUSELIB", "Mouse functions for text and graphics", Z, (18, 55)),
             ("XMODSRC", "XMODEM and YMODEM source code", Z, (25, 70))],
    (4, 1): [("TELEMATE", "Terminal with scripts and a dialing directory", Z, (250, 700)),
             ("QTERM", "Small and fast terminal, ANSI and VT100", Z, (60, 180)),
             ("DIALER", "Redial many numbers until one answers", Z, (15, 50)),
             ("HOSTMODE", "Host mode for remote access", Z, (40, 120)),
             ("SCRIPTS", "Login scripts for twenty boards", Z, (10, 30)),
             ("ANSITERM", "ANSI music and graphics terminal", Z, (80, 240))],
    (4, 2): [("OFFREAD", "Offline mail reader for packet mail", Z, (200, 500)),
             ("PKTVIEW", "Views mail packets", Z, (30, 90)),
             ("TAGLINES", "5000 taglines for your replies", Z, (60, 200)),
             ("READMAIL", "Mail reader with spell checker", Z, (250, 600)),
             ("QWKSPLIT", "Splits large mail packets", Z, (10, 30))],
    (4, 3): [("ZMODEM", "Zmodem file transfer with crash recovery", Z, (40, 120)),
             ("YMODEMG", "YMODEM-G for error-correcting modems", Z, (20, 55)),
             ("BIDIR", "Bidirectional transfer: upload and download", Z, (50, 150)),
             ("KERMIT", "Kermit protocol driver", Z, (70, 200)),
             ("FOSSIL", "FOSSIL serial driver, 16550 support", Z, (15, 45))],
    (4, 4): [("BBSLOG", "Caller log analyser for NEB boards", Z, (30, 90)),
             ("USEREDIT", "User file editor for NEB boards", Z, (40, 120)),
             ("MSGPACK", "Packs and renumbers message bases", Z, (35, 100)),
             ("FILECHK", "Tests uploads and adds FILE_ID.DIZ", Z, (50, 140)),
             ("BBSSTATS", "Bulletins with caller statistics", Z, (25, 75)),
             ("NODEMON", "Watches every node of the board", Z, (45, 130)),
             ("UTILLIST", "List of every sysop utility on this board", Z, (8, 20))],
    (5, 1): [("VPIC", "Image viewer: GIF, PCX, BMP, TGA", Z, (80, 260)),
             ("GIFINFO", "Shows size and colours of GIF files", Z, (8, 25)),
             ("PCX2GIF", "Converts PCX pictures to GIF", Z, (20, 60)),
             ("SLIDSHOW", "Slide show of pictures with fades", Z, (40, 120)),
             ("THUMBS", "Thumbnail catalogue of a picture directory", Z, (50, 140)),
             ("JPEGVIEW", "JPEG viewer for VGA and SVGA", Z, (120, 340))],
    (5, 2): [("PAINTPRO", "Paint program: 256 colours, mouse", Z, (300, 900)),
             ("CADLITE", "2D drawing program for plans", Z, (350, 1100)),
             ("PIXEDIT", "Icon and sprite editor", Z, (40, 120)),
             ("FRACTAL", "Fractal generator, zoom and palette cycling", Z, (90, 280)),
             ("CHARTMKR", "Business charts and graphs", Z, (120, 330))],
    (5, 3): [("FONTPAK1", "Twenty outline fonts, set one", Z, (150, 450)),
             ("FONTPAK2", "Twenty outline fonts, set two", Z, (150, 450)),
             ("SCRFONTS", "Screen fonts for EGA and VGA text mode", Z, (20, 70)),
             ("FONTEDIT", "Editor for bitmap fonts", Z, (40, 110)),
             ("DOTFONTS", "Fonts for 9 and 24 pin printers", Z, (60, 200))],
    (5, 5): [("ANSIDRAW", "ANSI screen editor with animation", Z, (80, 240)),
             ("ASCIIART", "Collection of ASCII art, 300 pictures", Z, (60, 200)),
             ("ANSIPAK", "ANSI art pack: 40 screens from local artists", Z, (120, 340)),
             ("LOGOMAKR", "Makes ANSI logos for your board", Z, (30, 90)),
             ("ANSI2TXT", "Strips ANSI codes from a screen file", Z, (5, 15))],
}

PICTURES = [("SUNSET", "Sunset over the bay"), ("HARBOR", "Fishing boats in the harbor"),
            ("MOUNTAIN", "Snow on the mountains"), ("EAGLE", "Bald eagle in flight"),
            ("SAILBOAT", "Sailboat race"), ("SPIRAL", "Spiral galaxy"),
            ("PARROT", "Parrots in the rain forest"), ("FOREST", "Autumn forest"),
            ("LIGHTHSE", "Lighthouse at night"), ("RUINS", "Castle ruins in the fog"),
            ("TIGER", "Tiger at rest"), ("NEBULA", "Nebula in false colour"),
            ("SHUTTLE", "Shuttle launch"), ("KITTENS", "Three kittens in a basket"),
            ("CANYON", "The canyon at dawn"), ("WAVES", "Surfer on a big wave"),
            ("MOONRISE", "Moonrise over the desert"), ("TRAIN", "Steam train on a bridge")]

# Sentences added to descriptions, per area.
EXTRAS = {
    1: ["Requires DOS 3.3 or later and 256K of memory.",
        "Shareware; registration is $15 and brings the printed manual.",
        "Works with floppies and hard disks up to 2 gigabytes.",
        "Runs from a batch file; every option can be given on the command line.",
        "Freeware from a local sysop."],
    2: ["Needs a VGA card; SoundBlaster or AdLib for music.",
        "Shareware episode one; the registered version has three more.",
        "Keyboard or joystick.",
        "High score table and a two player mode.",
        "Runs on any PC with CGA or better."],
    3: ["Source code included.",
        "Public domain: use it in your own programs.",
        "Examples for small, medium and large model.",
        "The manual is on disk, about 90 pages.",
        "Compiles with any ANSI compiler."],
    4: ["Supports speeds up to 38400 bps with a 16550 UART.",
        "Works with FOSSIL drivers.",
        "Shareware; the registered version removes the reminder screen.",
        "Multi-node and network aware.",
        "Setup program included."],
    5: ["Supports CGA, EGA, VGA and most SVGA cards.",
        "Mouse recommended.",
        "Shareware; registration $20.",
        "Prints on dot matrix and laser printers.",
        "Freeware."],
    0: ["Please read this before you call the first time.",
        "Updated regularly by the sysop."],
}

VERSION_DIGITS = ["10", "11", "12", "15", "20", "21", "22", "25", "30", "31", "40", "41", "50"]


def version_names(stem, ext, count):
    """count distinct 8.3 names with ascending version numbers where the stem leaves
    room for them (a full 8-character stem gets one name), and their versions."""
    room = 8 - len(stem)
    if room < 1:
        return [(stem + "." + ext, rng.choice(VERSION_DIGITS)[0] + ".0")]
    versions = sorted(rng.sample(VERSION_DIGITS, count))
    if room == 1:
        versions = sorted({v[0] + "0" for v in versions})
    out = []
    for v in versions:
        digits = v if room >= 2 else v[0]
        out.append((stem + digits + "." + ext, v[0] + "." + v[1:]))
    return out


def dos_lines(text, width=45):
    """The text as the 45-column CR LF lines of a FILE_ID.DIZ."""
    words, lines, line = text.split(), [], ""
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w) if line else w
    if line:
        lines.append(line)
    return "\r\n".join(lines)


def files_list(stem, kind):
    names = [stem[:8] + ".EXE", stem[:8] + ".DOC", "READ.ME", "FILE_ID.DIZ"]
    if kind == 3:
        names = [stem[:8] + ".C", stem[:8] + ".H", "MAKEFILE", "READ.ME"]
    if rng.random() < 0.5:
        names.append("ORDER.FRM")
    return names


def description(area, stem, summary, version):
    """A long description: a FILE_ID.DIZ text, sometimes with a Files: list."""
    roll = rng.random()
    if roll < 0.08:
        return ""
    first = "%s v%s - %s." % (stem, version, summary)
    extra = rng.sample(EXTRAS[area], k=min(len(EXTRAS[area]), rng.randint(1, 3)))
    text = " ".join([first] + extra)
    if roll < 0.55:
        body = dos_lines(text)
    else:
        body = text.replace(". ", ".  ")
    if rng.random() < 0.3:
        names = files_list(stem, area)
        body += "\r\nFiles:\r\n" + "  ".join(names)
    return body


def days_ago():
    """Upload age in days: a quarter of the files in the last month."""
    r = rng.random()
    if r < 0.12:
        return rng.randint(0, 13)
    if r < 0.25:
        return rng.randint(14, 45)
    return rng.randint(46, 1400)


def size_for(rng_kb):
    lo, hi = rng_kb
    return rng.randint(lo * 1024, hi * 1024)


def entry(area, subject, name, summary, size, desc, age=None):
    age = days_ago() if age is None else age
    assert len(name) <= 12 and len(summary) <= 59 and len(desc) <= 2047, name
    e = {"name": name, "area": area, "subject": subject, "size": size,
         "upload_days_ago": age, "summary": summary}
    if desc:
        e["description"] = desc
    if rng.random() < 0.9:
        e["access_count"] = max(0, int(rng.expovariate(1 / 40.0) * (1 + age / 300)))
        if e["access_count"] > 0:
            e["last_access_days_ago"] = rng.randint(0, age)
    return e


def catalogue_files():
    """Every product of the catalogue, some in two or three versions (the older ones
    uploaded earlier), the virus signature updates and the pictures."""
    files = []
    for (area, subject), products in CATALOGUE.items():
        for stem, summary, ext, kb in products:
            count = 1 + (rng.random() < 0.4) + (rng.random() < 0.15)
            ages = sorted((days_ago() for _ in range(count)), reverse=True)
            for (name, version), age in zip(version_names(stem, ext, count), ages):
                # The version goes into the summary when it stays within the 44
                # columns that the one-line listings show.
                text = summary + " v" + version if len(summary) + 5 <= 44 else summary
                files.append(entry(area, subject, name, text, size_for(kb),
                                   description(area, stem, summary, version), age=age))
    for month in range(1, 11):
        files.append(entry(1, 4, "VSIG%04d.ZIP" % (9400 + month),
                           "VSCAN signature update number %d" % month,
                           rng.randint(40000, 90000),
                           "Copy the file VSCAN.SIG into the scanner's directory.",
                           age=2 + (10 - month) * 28))
    for stem, title in PICTURES:
        files.append(entry(5, 4, stem + ".GIF", title + ", 640x480 VGA",
                           rng.randint(40000, 310000), "", age=days_ago()))
    return files


def main_board_files():
    """Area 0: picks, the board's own files (some private or ignored), the newsletter."""
    f = []
    f.append(entry(0, 1, "LAMPTOUR.ZIP", "A guided tour of Lamplighter BBS", 48213,
                   dos_lines("A guided tour of Lamplighter BBS for new callers: the menus, "
                             "the file areas, the doors and the message networks.  "
                             "Unzip and type TOUR."), age=3))
    f.append(entry(0, 1, "STARTKIT.ZIP", "New caller kit: unzipper, viewer and terminal",
                   412877, "Everything a new caller needs in one file.\r\n"
                   "Files:\r\nUNPAK.EXE  QTERM.EXE  VPIC.EXE  READ.ME", age=21))
    f[-1]["access_count"] = 12345
    f[-1]["last_access_days_ago"] = 0
    f.append(entry(0, 1, "BESTOF.ZIP", "The sysop's twenty favourite downloads",
                   1883201, "", age=120))
    f.append(entry(0, 1, "NEWUSER", "Read this first: board rules for new users", 6144,
                   "Plain text, no archive.  Type it or view it online.", age=400))
    long_text = (
        "Frequently asked questions about Lamplighter BBS, answered by the sysop.\r\n"
        "How do I get more download time?  Upload!  Every kilobyte you send earns three "
        "kilobytes of download credit, and uploads of new shareware earn a bonus.\r\n"
        "Why was my upload deleted?  Uploads are tested for viruses and damaged "
        "archives.  Files that fail the test are removed and you get a message that "
        "tells you why.\r\n"
        "How do the NEW file lists work?  Every night the board writes fresh lists of "
        "the files uploaded during the last 30 days, one for the whole board and one for "
        "each file area, and a complete list in three forms: one line per file, a long "
        "form with the full description and the download count, and a plain list of file "
        "names for your offline reader.  All of them are in the main board's file area, "
        "and the bulletins show the totals of every area.\r\n"
        "Can I call with a 2400 bps modem?  Of course.  All nodes accept 300 to 28800 "
        "bps, and node 1 is reserved for callers who pay a subscription.\r\n"
        "Who runs this board?  A small group of volunteers who answer messages every "
        "evening.  Leave a comment to the sysop if anything is broken.")
    f.append(entry(0, 1, "BBSFAQ.TXT", "Frequently asked questions about the board",
                   len(long_text) + 9000, long_text, age=9))
    # The board's own lists and adverts: ignored by the date scan, listed as usual.
    f.append(entry(0, 2, "ALLFILES.ZIP", "All files of Lamplighter BBS, zipped list",
                   142311, "", age=0))
    f.append(entry(0, 2, "NEWFILES.ZIP", "New files of the last 30 days, zipped list",
                   14322, "", age=0))
    f.append(entry(0, 2, "LAMPLITE.AD", "Advertisement of Lamplighter BBS (ANSI)", 3988,
                   "Post it on your board!", age=1))
    f.append(entry(0, 2, "BBSLIST.ZIP", "Local BBS phone list, updated every month",
                   22731, dos_lines("Eighty boards in the 555 area code with speeds, "
                                    "hours and networks."), age=25))
    f.append(entry(0, 2, "RULES.TXT", "Board rules and download ratios", 4410, "",
                   age=700))
    f.append(entry(0, 2, "MEMBERS.TXT", "Member handbook for subscribers", 17520,
                   "For members with access level 99.", age=33))
    f[-1]["access_level"] = 99
    f.append(entry(0, 2, "SYSOPKIT.ZIP", "Sysop maintenance kit - not for callers",
                   288431, "Private: sysop only.", age=2))
    f[-1]["access_level"] = 120
    f.append(entry(0, 2, "NODELIST.ZIP", "Mail network node list (co-sysops)", 97200,
                   "Private: co-sysops only.", age=6))
    f[-1]["access_level"] = 100
    f.append(entry(0, 2, "OLDLISTS.ZIP", "File lists of the years before, archived",
                   2911774, "Moved to tape.  Ask the sysop to bring it back online.",
                   age=1100))
    f[-1]["offline"] = True
    for issue in range(1, 13):
        age = 6 + (12 - issue) * 30
        f.append(entry(0, 3, "GAZET%03d.ZIP" % issue,
                       "The Lamplighter Gazette, issue %d" % issue,
                       rng.randint(18000, 64000),
                       dos_lines("Monthly newsletter of Lamplighter BBS: new files, door "
                                 "game high scores, letters from callers and the sysop's "
                                 "column."), age=age))
    return f


def special_files():
    """A few files that show particular cases."""
    f = []
    f.append(entry(2, 1, "SPACEWAR.ZIP", "Space war for two players (on tape)", 311907,
                   "Offline: ask the sysop.", age=900))
    f[-1]["offline"] = True
    f.append(entry(1, 2, "HUGEDISK.ZIP", "Disk utilities collection, 9 disks in one",
                   9812331, "The whole collection of disk utilities in one archive.  "
                   "Nine megabytes: download it at night.", age=40))
    f.append(entry(1, 5, "UTILLIST.TXT", "List of all utilities on this board", 30122,
                   "Written by the sysop every night.", age=0))
    # Uploaded without any description.
    f.append(entry(4, 1, "MODEMINI.ZIP", "", 7311, "", age=4))
    return f


def board():
    files = main_board_files() + catalogue_files() + special_files()
    files.sort(key=lambda e: (e["area"], e["subject"], e["name"]))
    areas = []
    for number, name, directory, subjects in AREAS:
        a = {"number": number, "dir": directory}
        if name:
            a["name"] = name
        if subjects is None:
            a["dirs"] = False
        else:
            a["subjects"] = [{"number": n, "title": t} for n, t in subjects]
        areas.append(a)
    return {
        "host": {"path": HOME + "\\NEBBBS.CNF", "main_dir": HOME + "\\FILES\\MAIN",
                 "data_dir": DATA},
        "forum_table": {"path": DATA + "FORUM.DAT"},
        "areas": areas,
        "filebase": {"node_size": 512, "compression": 12},
        "file_defaults": {"access_level": 10},
        "files": files,
        "text_files": text_files(),
    }


# ---------------------------------------------------------------------------------------
# Text files: the configurations, header texts, the ignore list, the "dirs" file kept
# outside its forum's directory, and a bulletin that was there before.

CONFIG = r"""; TALLYDEX.CFG - file listings of Lamplighter BBS
;
; A line that does not begin with a keyword is a comment (these begin with ';').
; Keywords start in the first column; upper or lower case does not matter.
;
; Remove the ';' in front of FAST to skip the per-file screen updates:
;FAST
BOARD "Lamplighter BBS"
MAIN C:\NEB\DATA
PRIVATE 100
SEPARATOR =
;
; The board's own lists never make an area look new.
IGNORE ALLFILES.ZIP NEWFILES.ZIP @C:\NEB\TEXT\IGNORE.LST
;
; One listing of the whole board in every form, the files of the last 30 days,
; and a bulletin with the totals of every area; for the web, a page and a feed.
MASTER CONDENSED C:\NEB\FILES\MAIN\ALLFILES.TXT ENHANCED C:\NEB\FILES\MAIN\ALLFILES.LNG RAW C:\NEB\FILES\MAIN\ALLFILES.RAW NEW C:\NEB\FILES\MAIN\NEWFILES.TXT 30 BULLETIN C:\NEB\BULLETIN\FILES.ANS HTML C:\NEB\WEB\INDEX.HTML FEED C:\NEB\WEB\NEW.XML 30
; The pages and feeds of every level go to C:\NEB\WEB; URL is where that folder
; is served (on this machine by python3's http.server, for a try).
URL http://localhost:8000/
;
; Main board: our own header text instead of the standard box.  SUBJECT ALL keeps
; every subject of the "dirs" file listed next to the one with its own listing.
AREA 0 CONDENSED C:\NEB\FILES\MAIN\MAIN.TXT ENHANCED C:\NEB\FILES\MAIN\MAIN.LNG HEADER C:\NEB\TEXT\MAINHDR.TXT BULLETIN C:\NEB\BULLETIN\MAIN.ANS HTML C:\NEB\WEB\MAIN.HTML FEED C:\NEB\WEB\MAIN.XML 30
SUBJECT ALL
SUBJECT 3 CONDENSED C:\NEB\FILES\MAIN\GAZETTE.TXT NEW C:\NEB\FILES\MAIN\GAZNEW.TXT 45 HTML C:\NEB\WEB\GAZETTE.HTML FEED C:\NEB\WEB\GAZETTE.XML 45
;
; Utilities: one listing per subject from a template, a NEW list of 14 days,
; and the virus scanners with their own files and header.
AREA 1 CONDENSED C:\NEB\FILES\UTIL\UTIL.TXT ENHANCED C:\NEB\FILES\UTIL\UTIL.LNG RAW C:\NEB\FILES\UTIL\UTIL.RAW NEW C:\NEB\FILES\UTIL\UTILNEW.TXT 14 BULLETIN C:\NEB\BULLETIN\UTIL.ANS HTML C:\NEB\WEB\UTIL.HTML FEED C:\NEB\WEB\UTIL.XML 14
SUBJECT ALL CONDENSED C:\NEB\FILES\UTIL\UTIL%02d.TXT NEW C:\NEB\FILES\UTIL\UNEW%d.TXT 14 HTML C:\NEB\WEB\UTIL%02d.HTML FEED C:\NEB\WEB\UTIL%02d.XML 14
SUBJECT 4 ENHANCED C:\NEB\FILES\UTIL\VIRUS.LNG RAW C:\NEB\FILES\UTIL\VIRUS.RAW HEADER C:\NEB\TEXT\VIRUSHDR.TXT
IGNORE UTILLIST.TXT
;
AREA 2 CONDENSED C:\NEB\FILES\GAMES\GAMES.TXT ENHANCED C:\NEB\FILES\GAMES\GAMES.LNG NEW C:\NEB\FILES\GAMES\GAMESNEW.TXT 30 BULLETIN C:\NEB\BULLETIN\GAMES.ANS HTML C:\NEB\WEB\GAMES.HTML FEED C:\NEB\WEB\GAMES.XML 30
SUBJECT ALL CONDENSED C:\NEB\FILES\GAMES\GAMES%d.TXT ENHANCED C:\NEB\FILES\GAMES\GAMES%d.LNG
;
AREA 3 CONDENSED C:\NEB\FILES\PROG\PROG.TXT RAW C:\NEB\FILES\PROG\PROG.RAW TITLE "Programming - Languages, Libraries & Source" HTML C:\NEB\WEB\PROG.HTML FEED C:\NEB\WEB\PROG.XML 30
SUBJECT ALL NEW C:\NEB\FILES\PROG\PNEW%d.TXT 30
SUBJECT 1 CONDENSED C:\NEB\FILES\PROG\C.TXT ENHANCED C:\NEB\FILES\PROG\C.LNG
;
; Communications: the subject titles ("dirs") are kept in C:\NEB\TEXT\COMMDIRS.
AREA 4 CONDENSED C:\NEB\FILES\COMM\COMM.TXT ENHANCED C:\NEB\FILES\COMM\COMM.LNG GEN C:\NEB\TEXT\COMMDIRS HTML C:\NEB\WEB\COMM.HTML FEED C:\NEB\WEB\COMM.XML 30
;
AREA 5 CONDENSED C:\NEB\FILES\GFX\GFX.TXT ENHANCED C:\NEB\FILES\GFX\GFX.LNG RAW C:\NEB\FILES\GFX\GFX.RAW NEW C:\NEB\FILES\GFX\GFXNEW.TXT 14 BULLETIN C:\NEB\BULLETIN\GFX.ANS HTML C:\NEB\WEB\GFX.HTML FEED C:\NEB\WEB\GFX.XML 14
"""

NIGHTLY = r"""; NIGHTLY.CFG - the two lists of the whole board, for the nightly batch run.
; FAST: the progress screen is not updated for every file.
FAST
BOARD "Lamplighter BBS"
PRIVATE 100
IGNORE ALLFILES.ZIP NEWFILES.ZIP @C:\NEB\TEXT\IGNORE.LST
MASTER CONDENSED C:\NEB\FILES\MAIN\ALLFILES.TXT NEW C:\NEB\FILES\MAIN\NEWFILES.TXT 30
AREA 0
AREA 1
AREA 2
AREA 3
AREA 4 GEN C:\NEB\TEXT\COMMDIRS
AREA 5
"""

IGNORE_LIST = """BLTFILES.ZIP
lamplite.ad
UTILLIST.ZIP
"""


def box(lines, width=78):
    """A double-line box of the given lines, centred, in code page 437."""
    inner = width - 2
    out = ["\u2554" + "\u2550" * inner + "\u2557"]
    for line in lines:
        pad = inner - len(line)
        out.append("\u2551" + " " * (pad // 2) + line + " " * (pad - pad // 2) + "\u2551")
    out.append("\u255a" + "\u2550" * inner + "\u255d")
    return "\n".join(out) + "\n"


MAIN_HEADER = "\n" + box([
    "",
    "L A M P L I G H T E R   B B S",
    "",
    "Main Board - files for every caller",
    "Lists, newsletters and the sysop's favourites",
    "",
]) + "\n"

VIRUS_HEADER = """
 \u2591\u2592\u2593 Virus Scanners & Security \u2593\u2592\u2591
 Scan every file you download before you run it.  Our uploads are tested,
 but a fresh signature file is your best friend.

"""

WEB_README = """The web pages (*.HTML) and Atom feeds (*.XML) of Lamplighter BBS, written by
TALLYDEX.CFG.  Serve this folder with any static web server; INDEX.HTML lists every file.
"""

WELCOME = "\x1b[0m\x1b[1;33mWelcome to Lamplighter BBS!\x1b[0m\n"


def text_files():
    crlf = "\r\n"
    comm_dirs = "".join("%d %s\n" % (n, t) for n, t in COMM_SUBJECTS)
    return [
        {"path": HOME + "\\TALLYDEX.CFG", "text": CONFIG, "line_end": crlf},
        {"path": HOME + "\\NIGHTLY.CFG", "text": NIGHTLY, "line_end": crlf},
        {"path": TEXT + "\\IGNORE.LST", "text": IGNORE_LIST, "line_end": crlf},
        {"path": TEXT + "\\MAINHDR.TXT", "text": cp(MAIN_HEADER), "line_end": crlf},
        {"path": TEXT + "\\VIRUSHDR.TXT", "text": cp(VIRUS_HEADER), "line_end": crlf},
        {"path": TEXT + "\\COMMDIRS\\DIRS", "text": comm_dirs, "line_end": crlf},
        {"path": HOME + "\\BULLETIN\\WELCOME.ANS", "text": WELCOME, "line_end": crlf},
        {"path": HOME + "\\WEB\\README", "text": WEB_README, "line_end": crlf},
    ]


if __name__ == "__main__":
    json.dump(board(), sys.stdout, indent=1, ensure_ascii=True)
    sys.stdout.write("\n")
