#!/usr/bin/python3
"""Times a web page of tallydex in headless Chromium: opening it from disk (until the
document is loaded and its script has shown the filter box, and until the first paint
after that), filtering its rows (the first filter also lower-cases every row's texts),
clearing the filter, and sorting by size both ways. Each step is timed in the page from the
event to the next frame after the work, so the layout and paint it causes are counted.

    bench/web_browser.py PAGE [QUERY...]

Needs Debian's python3 with python3-selenium, chromium and chromium-driver."""
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

# Runs the step given as a function body, then waits for the frame after it; answers the
# milliseconds from just before the step to that frame.
TIMED = """
var done = arguments[arguments.length - 1];
var t0 = performance.now();
(function () { %s })();
requestAnimationFrame(function () { setTimeout(function () { done(performance.now() - t0); }, 0); });
"""
FILTER = """
var box = document.getElementById('filter');
box.value = %r;
box.dispatchEvent(new Event('input'));
box.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}));
"""
SHOWN = "return [document.getElementById('shown').textContent, document.querySelectorAll('table.files tbody tr').length]"


def main():
    page = os.path.abspath(sys.argv[1])
    queries = sys.argv[2:] or ["zip", "a"]
    profile = tempfile.mkdtemp(prefix="tx-web-bench.")
    options = Options()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--disable-extensions", "--window-size=1280,900",
                "--user-data-dir=" + profile]:
        options.add_argument(arg)
    browser = webdriver.Chrome(options=options, service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"))
    browser.set_page_load_timeout(1200)
    browser.set_script_timeout(600)
    try:
        started = time.time()
        browser.get("file://" + page)
        browser.execute_async_script("var done = arguments[0]; requestAnimationFrame(function () { setTimeout(done, 0); });")
        shown = time.time() - started
        timing = browser.execute_script(
            "var t = performance.timing; return [t.domContentLoadedEventEnd - t.navigationStart,"
            " t.loadEventEnd - t.navigationStart, performance.memory ? performance.memory.usedJSHeapSize : 0]")
        count, rows = browser.execute_script(SHOWN)
        print("web page: %s, %.1f MB, %d rows" % (page, os.path.getsize(page) / 1e6, rows))
        print("web page: opened in %.2f s (document loaded and script run %.2f s, load event %.2f s); %s; JS heap %.0f MiB"
              % (shown, timing[0] / 1000, timing[1] / 1000, count, timing[2] / 1048576))
        for query in queries + [""]:
            ms = browser.execute_async_script(TIMED % (FILTER % query))
            print("web page: filter %-8r %7.0f ms  -> %s" % (query, ms, browser.execute_script(SHOWN)[0]))
        for step in ["ascending", "descending"]:
            ms = browser.execute_async_script(TIMED % "document.querySelector('th[data-sort=\"size\"] button').click();")
            print("web page: sort by size, %-10s %7.0f ms" % (step, ms))
        severe = [e for e in browser.get_log("browser") if e["level"] == "SEVERE"]
        if severe:
            print("web page: console errors:", severe)
            return 1
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
