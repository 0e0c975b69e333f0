#!/usr/bin/python3
"""The web pages and feeds of a run, over a board built by mkfilebase whose records hold
markup, quotes, control bytes and code-page-437 art: each page parses without an error in
an HTML5 parser and shows exactly the entries and totals of its level's CONDENSED listing,
no record text becomes markup, each feed parses (feedparser, xmllint) with the files of its
level's NEW listing, newest first, and the same entry ids in every run.

    web_pages_test.py MKFILEBASE TALLYDEX

Runs with Debian's python3 (html5lib and feedparser from python3-html5lib and
python3-feedparser; xmllint from libxml2-utils)."""
import json
import os
import re
import shutil
import shlex
import subprocess
import sys
import tempfile
import unittest

import feedparser
import html5lib

MKFILEBASE = TALLYDEX = None
RUN = []
URL = "https://bbs.example.org/files/"

# Record texts that would be markup, entities, script, terminal commands or box art if
# they were written as they are.
NASTY_SUMMARY = "</script><script>alert(1)</script>"
NASTY_DESCRIPTION = ("Line <b>one</b> & \"two\" 'three'\r\n"
                     "\x1b[31mred\x07 <img src=x onerror=alert(2)>\r\n"
                     "\u00c9\u00cd\u00cd\u00bb art \u00b0\u00b1\u00b2\u00db\nlast line")

FILES = [
    # area 1, subject 1
    {"name": "A&B.ZIP", "subject": 1, "size": 1234, "upload_days_ago": 2, "access_count": 7,
     "summary": NASTY_SUMMARY, "description": NASTY_DESCRIPTION},
    {"name": "<X>.TXT", "subject": 1, "size": 10500000, "upload_days_ago": 40,
     "summary": "Tom's \"big\" file", "description": "Plain"},
    {"name": "\"Q\".ZIP", "subject": 1, "size": 99, "upload_days_ago": 5, "offline": True,
     "summary": "Offline \u00b0 file"},
    {"name": "C\u0007D.ZIP", "subject": 1, "size": 5, "upload_days_ago": 3,
     "summary": "Bell\u0007in\u001bname", "description": "\r\n"},
    {"name": "SECRET.ZIP", "subject": 1, "size": 1, "upload_days_ago": 1, "access_level": 200,
     "summary": "private: never listed"},
    # area 1, subject 2
    {"name": "\u00b0\u00b1\u00b2.ANS", "subject": 2, "size": 2048, "upload_days_ago": 4,
     "summary": "\u00c9\u00cd\u00bb ANSI art \u00c8\u00cd\u00bc"},
    {"name": "OLD.ZIP", "subject": 2, "size": 3000000000, "upload_days_ago": 400, "summary": "Old"},
    {"name": "IGNORED.ZIP", "subject": 2, "size": 10, "upload_days_ago": 6, "summary": "On the ignore list"},
    # area 2, subject 1
    {"name": "GAME.ZIP", "area": 2, "subject": 1, "size": 77, "upload_days_ago": 2, "summary": "A game"},
    {"name": "GAME2.ZIP", "area": 2, "subject": 1, "size": 78, "upload_days_ago": 2, "summary": "Another"},
]

# The exact bytes of each file, by the name a page shows (code page 437, BEL as a space).
SIZES = {f["name"].replace("\u0007", " ").encode("latin-1").decode("cp437"): f["size"] for f in FILES}

CONFIG = "\r\n".join([
    'BOARD "Tom & Jerry\'s <BBS>"',
    "PRIVATE 100",
    "URL " + URL,
    "IGNORE IGNORED.ZIP",
    "MASTER CONDENSED C:\\OUT\\ALL.TXT NEW C:\\OUT\\NEW.TXT 30 HTML C:\\WEB\\INDEX.HTM FEED C:\\WEB\\NEW.XML 30",
    "AREA 1 CONDENSED C:\\OUT\\A1.TXT NEW C:\\OUT\\A1NEW.TXT 30 HTML C:\\WEB\\AREA1.HTM FEED C:\\WEB\\AREA1.XML 30",
    "SUBJECT ALL CONDENSED C:\\OUT\\S1%d.TXT NEW C:\\OUT\\S1%dNEW.TXT 30 HTML C:\\WEB\\S1%d.HTM FEED C:\\WEB\\S1%d.XML 30",
    "AREA 2 CONDENSED C:\\OUT\\A2.TXT NEW C:\\OUT\\A2NEW.TXT 30 HTML C:\\WEB\\AREA2.HTM FEED C:\\WEB\\AREA2.XML 30",
    "",
])

# The (CONDENSED, NEW, page, feed) of each level the test checks.
LEVELS = [
    ("ALL.TXT", "NEW.TXT", "INDEX.HTM", "NEW.XML"),
    ("A1.TXT", "A1NEW.TXT", "AREA1.HTM", "AREA1.XML"),
    ("A2.TXT", "A2NEW.TXT", "AREA2.HTM", "AREA2.XML"),
    ("S11.TXT", "S11NEW.TXT", "S11.HTM", "S11.XML"),
    ("S12.TXT", "S12NEW.TXT", "S12.HTM", "S12.XML"),
]

ENTRY_LINE = re.compile(r"^(.{12}) (.{10}|OFFLINE)  (\d\d)/(\d\d)/(\d\d)  (.*)$")


def board_description():
    return {
        "host": {"main_dir": "C:\\BBS\\MAIN", "data_dir": "C:\\BBS\\DATA"},
        "areas": [
            {"number": 1, "name": "Tools & <Stuff>", "dir": "C:\\BBS\\TOOLS",
             "subjects": [{"number": 1, "title": "Odd \"names\""}, {"number": 2, "title": "Art \u00b0\u00b1"}]},
            {"number": 2, "name": "Games", "dir": "C:\\BBS\\GAMES", "subjects": [{"number": 1, "title": "Fun"}]},
        ],
        "file_defaults": {"area": 1},
        "files": FILES,
        "text_files": [{"path": "TALLYDEX.CFG", "text": CONFIG}],
    }


def listing_entries(path):
    """The entries of a CONDENSED or NEW listing: (name, size column, ISO date, summary)."""
    entries = []
    with open(path, "rb") as f:
        text = f.read().decode("cp437")
    for line in text.split("\r\n"):
        m = ENTRY_LINE.match(line)
        if m:
            name, size, month, day, year, summary = m.groups()
            iso = "%s-%s-%s" % (("20" if int(year) < 80 else "19") + year, month, day)
            entries.append((name.rstrip(), size.strip(), iso, summary.rstrip()))
    return entries


def listing_totals(path):
    """The totals lines of a listing: {frame: [(files, bytes)]}, frame '║' for areas and
    '│' for subjects."""
    totals = {"║": [], "│": []}
    with open(path, "rb") as f:
        text = f.read().decode("cp437")
    for line in text.split("\r\n"):
        m = re.search(r"Files: ([\d,]+)\s+Bytes: ([\d,]+)", line)
        if m:
            totals[line[0]].append((int(m.group(1).replace(",", "")), int(m.group(2).replace(",", ""))))
    return totals


def text_of(element):
    return "".join(element.itertext()) if element is not None else ""


def classes(element):
    return element.get("class", "").split()


def entry_rows(doc):
    """Every entry row of a page: the rows of its tables' bodies."""
    return [tr for body in doc.iter("tbody") for tr in body.findall("tr")]


class WebPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tx-web-")
        with open(os.path.join(cls.dir, "board.json"), "w") as f:
            json.dump(board_description(), f)
        board = os.path.join(cls.dir, "board")
        subprocess.run([*RUN, MKFILEBASE, os.path.join(cls.dir, "board.json"), board], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        for sub in ("OUT", "WEB"):
            os.makedirs(os.path.join(board, sub), exist_ok=True)
        cls.board = board
        cls.first = cls.run_tallydex()
        cls.first_feeds = {lv[3]: cls.read(lv[3]) for lv in LEVELS}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def run_tallydex(cls, *args):
        env = dict(os.environ, TX_DRIVE_C=cls.board, TX_LOG=os.path.join(cls.dir, "run.log"))
        return subprocess.run([*RUN, TALLYDEX, *args, "TALLYDEX.CFG"], cwd=cls.board, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    @classmethod
    def read(cls, name, folder="WEB"):
        with open(os.path.join(cls.board, folder, name), "rb") as f:
            return f.read()

    def page(self, name):
        """The page parsed by the strict HTML5 parser (an error fails the test)."""
        data = self.read(name)
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        try:
            return parser.parse(data), data
        except html5lib.html5parser.ParseError as e:
            self.fail("%s does not parse: %s" % (name, e))

    def test_subject_page_title_names_its_area_and_subject(self):
        doc, _ = self.page("S12.HTM")
        self.assertRegex(text_of(doc.find("head/title")), "^Area 1 .* \u00b7 Subject 2 - Art \u2591\u2592 ")

    def test_run_succeeds_silently(self):
        self.assertEqual(self.first.returncode, 0, self.first.stderr)
        self.assertEqual(self.first.stderr, b"")

    def test_pages_keep_the_contract_and_show_the_condensed_entries(self):
        for condensed, _, page_name, feed_name in LEVELS:
            with self.subTest(page=page_name):
                doc, data = self.page(page_name)
                self.assertTrue(data.startswith(b"<!DOCTYPE html>\n"))
                self.assertEqual(doc.get("lang"), "en")
                self.assertIsNotNone(doc.find("head/meta[@charset='utf-8']"))
                self.assertIn("Tom & Jerry's <BBS>", text_of(doc.find("head/title")))
                self.assertEqual(doc.find(".//link[@rel='alternate']").get("href"), feed_name)
                tools = doc.find(".//*[@id='tools']")
                self.assertIsNotNone(tools.get("hidden"))
                self.assertIsNotNone(tools.find(".//input[@id='filter'][@type='search']"))
                self.assertIsNotNone(tools.find(".//span[@id='shown']"))
                for table in doc.iter("table"):
                    self.assertEqual(classes(table), ["files"])
                    self.assertIsNotNone(table.find("caption"))
                    heads = table.findall("thead/tr/th")
                    self.assertTrue(all(th.get("scope") == "col" for th in heads))
                    self.assertEqual([th.get("data-sort") for th in heads if th.get("data-sort")],
                                     ["name", "size", "date", "downloads"])

                rows = entry_rows(doc)
                ids = [tr.get("id") for tr in rows]
                self.assertEqual(len(set(ids)), len(ids), "row ids are unique")
                for i in ids:
                    self.assertRegex(i, r"^[A-Za-z0-9._-]+$")
                shown = []
                for tr in rows:
                    cells = tr.findall("td")
                    name, size_text, date, downloads = (text_of(c) for c in cells[:4])
                    self.assertRegex(date, r"^\d{4}-\d\d-\d\d$")
                    self.assertRegex(downloads, r"^\d{1,3}(,\d{3})*$")
                    # Only an offline file's size cell says its bytes in an attribute.
                    if size_text == "OFFLINE":
                        self.assertRegex(cells[1].get("data-value"), r"^\d+$")
                    else:
                        self.assertIsNone(cells[1].get("data-value"))
                        self.assertRegex(size_text, r"^\d{1,3}(,\d{3})*( \(.*\))?$")
                        self.assertEqual(int(size_text.split(" ")[0].replace(",", "")), SIZES[name])
                    unit = re.search(r"\((.*)\)", size_text)
                    size_column = unit.group(1) if unit else size_text  # megabytes as in the listings
                    summary = text_of(cells[-1].find("b"))
                    shown.append((name.rstrip(), size_column, date, summary.rstrip()))
                self.assertEqual(shown, listing_entries(os.path.join(self.board, "OUT", condensed)))

    def test_totals_equal_the_condensed_listings(self):
        for condensed, _, page_name, _ in LEVELS:
            with self.subTest(page=page_name):
                doc, _ = self.page(page_name)

                def section_totals(kind):
                    out = []
                    for section in doc.iter("section"):
                        if kind in classes(section):
                            p = section.find("p[@class='totals']")
                            out.append((int(p.get("data-files")), int(p.get("data-bytes"))))
                    return out

                expected = listing_totals(os.path.join(self.board, "OUT", condensed))
                self.assertEqual(section_totals("subject"), expected["│"])
                self.assertEqual(section_totals("area"), expected["║"])
        doc, _ = self.page("INDEX.HTM")
        grand = doc.find(".//footer/p[@class='totals']")
        self.assertEqual((grand.get("data-files"), grand.get("data-bytes")), ("9", str(1234 + 10500000 + 99 + 5 + 2048 + 3000000000 + 10 + 77 + 78)))

    def test_no_record_text_becomes_markup(self):
        for _, _, page_name, _ in LEVELS:
            with self.subTest(page=page_name):
                doc, data = self.page(page_name)
                for raw in (b"<script>alert", b"<b>one", b"<img", b"\x1b", b"\x07", b"<X>", b"A&B"):
                    self.assertNotIn(raw, data)
                self.assertEqual(len(list(doc.iter("script"))), 1, "only the page's own script")
                self.assertEqual(list(doc.iter("img")), [])
                # Every <b> is the page's own: a row's summary, first in its last cell.
                rows = entry_rows(doc)
                self.assertEqual(len(list(doc.iter("b"))), len(rows))
                self.assertTrue(all(tr.findall("td")[-1][0].tag == "b" for tr in rows))
        doc, _ = self.page("S11.HTM")
        row = doc.find(".//tr[@id='f1-1-A_26B.ZIP']")
        summary, desc = row.findall("td")[-1]
        self.assertEqual(text_of(summary), NASTY_SUMMARY)
        self.assertEqual(desc.tag, "p")
        self.assertEqual(list(desc), [], "nothing but text in the description")
        # Line ends kept (CR LF and LF alike become one LF), control bytes made spaces.
        self.assertEqual(text_of(desc), NASTY_DESCRIPTION.replace("\r\n", "\n")
                         .replace("\x1b", " ").replace("\x07", " ")
                         .encode("latin-1").decode("cp437"))
        bell = doc.find(".//tr[@id='f1-1-C_07D.ZIP']")
        self.assertEqual(text_of(bell.find("td")), "C D.ZIP")

    def test_new_entries_are_marked_by_the_levels_new_days(self):
        doc, _ = self.page("INDEX.HTM")
        marked = {text_of(tr.find("td")) for tr in entry_rows(doc) if "new" in classes(tr)}
        new = {e[0] for e in listing_entries(os.path.join(self.board, "OUT", "NEW.TXT"))}
        self.assertEqual(marked, new | {"IGNORED.ZIP"})  # an ignored file is listed, so marked

    def test_feeds_parse_and_hold_the_new_listings_files_newest_first(self):
        for _, new, page_name, feed_name in LEVELS:
            with self.subTest(feed=feed_name):
                path = os.path.join(self.board, "WEB", feed_name)
                lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, timeout=60)
                self.assertEqual(lint.returncode, 0, lint.stderr)
                feed = feedparser.parse(self.read(feed_name))
                self.assertFalse(feed.bozo, feed.get("bozo_exception"))
                self.assertEqual(feed.feed.author, "Tom & Jerry's <BBS>")
                self.assertEqual(feed.feed.links[0].href, URL + feed_name)
                listed = listing_entries(os.path.join(self.board, "OUT", new))
                titles = [e.title for e in feed.entries]
                self.assertEqual(sorted(t.split(" - ")[0] for t in titles), sorted(e[0] for e in listed))
                dates = [e.updated for e in feed.entries]
                self.assertEqual(dates, sorted(dates, reverse=True), "newest first")
                # Within a day, in the listing's order.
                order = {e[0]: i for i, e in enumerate(listed)}
                for a, b in zip(feed.entries, feed.entries[1:]):
                    if a.updated == b.updated:
                        self.assertLess(order[a.title.split(" - ")[0]], order[b.title.split(" - ")[0]])
                doc, _ = self.page(page_name)
                for entry in feed.entries:
                    self.assertRegex(entry.id, r"^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    page, anchor = entry.link.split("#")
                    self.assertEqual(page, URL + page_name)
                    self.assertIsNotNone(doc.find(".//tr[@id='%s']" % anchor), entry.link)
        feed = feedparser.parse(self.read("S11.XML"))
        first = [e for e in feed.entries if e.title.startswith("A&B.ZIP")][0]
        self.assertEqual(first.title, "A&B.ZIP - " + NASTY_SUMMARY)
        self.assertIn("<img src=x", first.content[0].value)

    def test_second_run_keeps_ids_rewrites_feeds_and_master_and_leaves_pages_up_to_date(self):
        marker = b"<!-- left alone -->"
        for name in ("INDEX.HTM", "AREA1.HTM", "S12.HTM", "NEW.XML"):
            with open(os.path.join(self.board, "WEB", name), "ab") as f:
                f.write(marker)
        second = self.run_tallydex()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertFalse(self.read("INDEX.HTM").endswith(marker), "the master page is rewritten")
        self.assertFalse(self.read("NEW.XML").endswith(marker), "a feed is rewritten")
        self.assertTrue(self.read("AREA1.HTM").endswith(marker), "an area page newer than its files is left")
        self.assertTrue(self.read("S12.HTM").endswith(marker), "so is a subject page")
        for name, before in self.first_feeds.items():
            ids = lambda data: [e.id for e in feedparser.parse(data).entries]
            self.assertEqual(ids(self.read(name)), ids(before), name)
        with open(os.path.join(self.dir, "run.log")) as f:
            log = f.read()
        self.assertIn("Opening file: C:\\WEB\\INDEX.HTM", log)
        self.assertIn("Opening file: C:\\WEB\\S11.XML", log)

    def test_check_names_the_pages_and_feeds_with_their_host_paths(self):
        check = self.run_tallydex("--check")
        self.assertEqual(check.returncode, 0, check.stderr)
        plan = check.stdout.decode()
        self.assertIn("Web address    " + URL, plan)
        web = os.path.join(self.board, "WEB")
        for label, dos, host in (("HTML", "C:\\WEB\\INDEX.HTM", "INDEX.HTM"), ("FEED", "C:\\WEB\\NEW.XML", "NEW.XML"),
                                 ("HTML", "C:\\WEB\\S12.HTM", "S12.HTM"), ("FEED", "C:\\WEB\\AREA2.XML", "AREA2.XML")):
            self.assertRegex(plan, re.escape("%-10s %s -> %s" % (label, dos, os.path.join(web, host))))


if __name__ == "__main__":
    MKFILEBASE, TALLYDEX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # The emulator of a cross build, put before each program (empty in a native build).
    RUN = shlex.split(os.environ.get("TX_RUN", ""))
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
