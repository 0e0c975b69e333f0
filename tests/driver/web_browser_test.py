#!/usr/bin/python3
"""The demo board's master web page in a real browser: headless Chromium, driven through
chromedriver by Selenium, opens the page from disk and shows it without a console error, one
shown row for every file of the master CONDENSED listing, a filter box that narrows the rows
to exactly the files whose name, summary or description holds the typed text (the expected
rows are worked out here from the page's own source, read by an HTML5 parser), and column
heads that sort the rows by size both ways. A link to a row (as the feed gives) brings the row
into the window. Screenshots are kept in ARTEFACTS (master.png, master-filtered.png).

    web_browser_test.py MKFILEBASE TALLYDEX SOURCE_DIR ARTEFACTS

Runs with Debian's python3 (python3-selenium, python3-html5lib) and needs chromium and
chromium-driver; without them it exits with 77, which ctest reports as skipped."""
import os
import re
import shutil
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77

try:
    import html5lib
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError as e:
    print("skipped: %s (install python3-selenium and python3-html5lib)" % e)
    sys.exit(SKIP)

CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not (shutil.which("chromium") and os.access(CHROMEDRIVER, os.X_OK)):
    print("skipped: no chromium or chromedriver (install chromium and chromium-driver)")
    sys.exit(SKIP)

MKFILEBASE, TALLYDEX, SOURCE, ARTEFACTS = (os.path.abspath(a) for a in sys.argv[1:5])
del sys.argv[1:5]
# The emulator of a cross build, put before each program (empty in a native build).
RUN = shlex.split(os.environ.get("TX_RUN", ""))

# An entry line of a CONDENSED listing: the name, the size (or OFFLINE) and the upload date.
ENTRY_LINE = re.compile(rb"^(\S{1,12}) +(?:[\d,]+|OFFLINE) +\d\d/\d\d/\d\d ")
# The run log's last line: "...; 270 files, 53,328,235 bytes listed; ...".
LOG_FILES = re.compile(r"; ([\d,]+) files, [\d,]+ bytes listed")
HTML_NS = "{http://www.w3.org/1999/xhtml}"

# The rows a script of the page shows: entry rows with no hidden element around them.
SHOWN_IDS = """
return Array.prototype.filter.call(document.querySelectorAll('table.files tbody tr'),
    function (r) { return r.closest('[hidden]') === null; }).map(function (r) { return r.id; });"""
# The sizes of every table's rows, in the order they stand, and each table's aria-sort.
TABLE_SIZES = """
return Array.prototype.map.call(document.querySelectorAll('table.files'), function (t) {
  var th = t.querySelector('th[data-sort="size"]');
  return {sort: th.getAttribute('aria-sort'),
          sizes: Array.prototype.map.call(t.tBodies[0].rows,
              function (r) {
                var cell = r.cells[th.cellIndex];
                var v = cell.getAttribute('data-value');
                return Number(v !== null ? v : cell.textContent.split(' ')[0].replace(/,/g, ''));
              })};
});"""


def row_texts(tr):
    """The texts a row is filtered by: its name cell, and each part of its last cell (the
    summary, the description)."""
    cells = tr.findall(HTML_NS + "td")
    return ["".join(cells[0].itertext())] + ["".join(part.itertext()) for part in cells[-1]]


class MasterPageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tx-web-browser.")
        board = os.path.join(cls.work, "demo")
        subprocess.run([*RUN, MKFILEBASE, os.path.join(SOURCE, "examples/demo/board.json"), board],
                       check=True, stdout=subprocess.DEVNULL)
        run = subprocess.run([*RUN, TALLYDEX, "TALLYDEX.CFG"], cwd=os.path.join(board, "NEB"),
                             env=dict(os.environ, TX_DRIVE_C=board,
                                      TX_LOG=os.path.join(cls.work, "run.log")),
                             stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if run.returncode != 0:
            raise AssertionError("tallydex ended with %d: %s" % (run.returncode, run.stderr))
        cls.page = os.path.join(board, "NEB/WEB/INDEX.HTML")
        with open(os.path.join(board, "NEB/FILES/MAIN/ALLFILES.TXT"), "rb") as f:
            cls.listing = f.read().split(b"\r\n")
        with open(os.path.join(cls.work, "run.log")) as f:
            cls.files_listed = int(LOG_FILES.search(f.read()).group(1).replace(",", ""))
        with open(cls.page, "rb") as f:
            cls.source = html5lib.parse(f.read(), namespaceHTMLElements=True)

        options = Options()
        for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--no-first-run", "--disable-extensions", "--window-size=1280,900",
                    "--user-data-dir=" + os.path.join(cls.work, "chromium")]:
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))
        cls.browser.get("file://" + cls.page)
        os.makedirs(ARTEFACTS, exist_ok=True)
        cls.browser.save_screenshot(os.path.join(ARTEFACTS, "master.png"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def shown(self):
        return self.browser.execute_script(SHOWN_IDS)

    def filter_for(self, text):
        box = self.browser.find_element(By.ID, "filter")
        box.clear()
        # The filter waits for a pause in the typing and then says its count: the test blanks
        # the count and waits for it to come back.
        self.browser.execute_script("document.getElementById('shown').textContent = '';")
        box.send_keys(text or " \b")
        deadline = time.time() + 10
        said = ""
        while time.time() < deadline:
            time.sleep(0.2)
            said = self.browser.find_element(By.ID, "shown").text
            if said:
                ids = self.shown()
                self.assertTrue(said.startswith("{:,} ".format(len(ids))), said)
                return ids, said
        self.fail("the count never matched the rows shown for %r: %r" % (text, said))

    def source_rows(self):
        """(id, lower-case name, summary and description) of every entry row of the page's
        source, in the page's order."""
        rows = []
        for body in self.source.iter(HTML_NS + "tbody"):
            for tr in body.findall(HTML_NS + "tr"):
                rows.append((tr.get("id"), [p.lower() for p in row_texts(tr)]))
        return rows

    def test_1_no_console_error_and_a_row_for_every_listed_file(self):
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        names = [m.group(1).decode("cp437") for m in map(ENTRY_LINE.match, self.listing) if m]
        self.assertEqual(len(names), self.files_listed)  # every entry line of the listing is read
        self.assertGreater(len(names), 200)
        shown_names = self.browser.execute_script(
            "return Array.prototype.map.call(document.querySelectorAll('table.files tbody tr'),"
            " function (r) { return r.cells[0].textContent; });")
        self.assertEqual(shown_names, names)
        self.assertEqual(len(self.shown()), len(names))
        tools = self.browser.find_element(By.ID, "tools")
        self.assertTrue(tools.is_displayed())
        self.assertEqual(self.browser.find_element(By.ID, "shown").text, "{:,} files".format(len(names)))

    def test_2_filter_narrows_the_rows_to_the_matching_files(self):
        rows = self.source_rows()
        for text in ["ZIP", "modem", "Lamplighter", "  sysop ", "dOoR", "no such text anywhere"]:
            with self.subTest(text=text):
                query = text.strip().lower()
                expected = [i for i, parts in rows if any(query in p for p in parts)]
                ids, said = self.filter_for(text)
                self.assertEqual(ids, expected)
                if 0 < len(expected) < len(rows):
                    self.assertEqual(said, "{:,} of {:,} files shown".format(len(expected), len(rows)))
                # A section without a shown row is hidden with its rows.
                empty = self.browser.execute_script(
                    "return Array.prototype.filter.call(document.querySelectorAll('section'),"
                    " function (s) { return !s.hidden && !s.querySelector('tbody tr:not([hidden])'); })"
                    ".map(function (s) { return s.id; });")
                self.assertEqual(empty, [])
                if text == "modem":
                    self.browser.save_screenshot(os.path.join(ARTEFACTS, "master-filtered.png"))
        ids, said = self.filter_for("")
        self.assertEqual(ids, [i for i, _ in rows])
        self.assertEqual(self.browser.execute_script(
            "return document.querySelectorAll('section[hidden]').length"), 0)

    def test_3_size_head_sorts_every_table_both_ways(self):
        before = self.browser.execute_script(TABLE_SIZES)
        self.assertTrue(any(t["sizes"] != sorted(t["sizes"]) for t in before))
        head = self.browser.find_element(By.CSS_SELECTOR, 'th[data-sort="size"] button')
        head.click()
        for table in self.browser.execute_script(TABLE_SIZES):
            self.assertEqual(table["sort"], "ascending")
            self.assertEqual(table["sizes"], sorted(table["sizes"]))
        head.click()
        after = self.browser.execute_script(TABLE_SIZES)
        for table, old in zip(after, before):
            self.assertEqual(table["sort"], "descending")
            self.assertEqual(table["sizes"], sorted(old["sizes"], reverse=True))
        # Sorting by another column takes the mark from this one.
        self.browser.find_element(By.CSS_SELECTOR, 'th[data-sort="name"] button').click()
        self.assertEqual(self.browser.execute_script(
            "return document.querySelectorAll('th[aria-sort]').length"),
            len(self.browser.find_elements(By.CSS_SELECTOR, 'th[data-sort="name"]')))
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_4_a_link_to_a_row_shows_the_row(self):
        last = self.source_rows()[-1][0]
        self.browser.get("file://" + self.page + "#" + last)
        top = self.browser.execute_script(
            "var r = document.getElementById(arguments[0]).getBoundingClientRect();"
            " return [r.top, r.bottom, window.innerHeight];", last)
        self.assertGreaterEqual(top[0], 0)
        self.assertLess(top[0], top[2])


if __name__ == "__main__":
    unittest.main(verbosity=2)
