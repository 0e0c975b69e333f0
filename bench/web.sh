#!/bin/sh
# Web pages and feeds benchmark: what HTML and FEED at every level add to a run.
#
# A generated board of 10 areas x 20 subjects (ENHANCED descriptions of about 300 bytes,
# records in random order) is listed by BUILD/tallydex headless with FAST at every level in
# every format (CONDENSED, ENHANCED, RAW, NEW, bulletins), once as it is and once with an
# HTML page and a FEED of 30 days at every level as well (and a URL line, so that the feeds
# carry links). The two runs are measured in turn, RUNS times, each from a page cache with
# nothing dirty being written back; the report gives the medians, the ratio as the median of
# the pairwise ratios (the target is at most 1.30) and the largest peak memory of each.
#
# Then the master page of that board is opened in headless Chromium (bench/web_browser.py:
# the time to open it, to filter it and to sort it), when Debian's python3 has selenium and
# chromium and chromedriver are installed.
#
#   bench/web.sh [BUILD]
#   WEB_BENCH_ENTRIES  board size (default 200000)
#   WEB_BENCH_RUNS     measured runs of each configuration (default 5)
#   WEB_BENCH_BROWSER  0 to leave out the browser part
set -e
build=${1:-build}
for tool in mkfilebase tallydex tx_measure; do
  if [ ! -x "$build/$tool" ]; then
    echo "web bench: $build/$tool missing; skipped"
    exit 0
  fi
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${WEB_BENCH_RUNS:-5}
entries=${WEB_BENCH_ENTRIES:-200000}
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$here/board_config"

# web_config: the listing benchmark's configuration (FAST) with an HTML page and a feed
# beside the listings of every level.
web_config() {
  echo 'URL https://bbs.example.org/files/'
  board_config FAST | sed \
    -e 's/^MASTER .*/& HTML C:\\OUT\\M.HTM FEED C:\\OUT\\M.XML 30/' \
    -e 's/^AREA \([0-9]*\) .*/& HTML C:\\OUT\\A\1.HTM FEED C:\\OUT\\A\1.XML 30/' \
    -e 's/^SUBJECT ALL CONDENSED C:\\OUT\\\(A[0-9]*S%d\)\.CON.*/& HTML C:\\OUT\\\1.HTM FEED C:\\OUT\\\1.XML 30/'
}

board=$work/board
bench_board "$board" "$entries" random
board_config FAST > "$board/LISTS.CFG"
web_config > "$board/WEB.CFG"

echo "web bench: load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors, $runs runs each, $entries entries"
# A first run of each: what the pages and feeds take on disk, and a page for the browser.
measure "$work/warm" "$build/tallydex" LISTS.CFG
lists_bytes=$(du -sb "$board/OUT" | cut -f1)
measure "$work/warm" "$build/tallydex" WEB.CFG
web_files=$(find "$board/OUT" -name '*.HTM' -o -name '*.XML' | wc -l)
web_bytes=$(find "$board/OUT" \( -name '*.HTM' -o -name '*.XML' \) -printf '%s\n' | awk '{ b += $1 } END { printf "%d", b }')
cp "$board/OUT/M.HTM" "$work/master.html"

rm -f "$work/lists" "$work/web"
i=0
while [ "$i" -lt "$runs" ]; do
  measure "$work/lists" "$build/tallydex" LISTS.CFG
  measure "$work/web" "$build/tallydex" WEB.CFG
  i=$((i + 1))
done
paste "$work/web" "$work/lists" | awk '{ print $1 / $3 }' > "$work/ratio"
lists=$(cut -d' ' -f1 "$work/lists" | median)
web=$(cut -d' ' -f1 "$work/web" | median)
ratio=$(median < "$work/ratio")
ratio_range=$(range < "$work/ratio")
lists_peak=$(cut -d' ' -f2 "$work/lists" | sort -n | tail -1)
web_peak=$(cut -d' ' -f2 "$work/web" | sort -n | tail -1)
awk -v e="$entries" -v lb="$lists_bytes" -v wf="$web_files" -v wb="$web_bytes" -v l="$lists" -v w="$web" \
    -v r="$ratio" -v rr="$ratio_range" -v lp="$lists_peak" -v wp="$web_peak" 'BEGIN {
  printf "web %7d entries: listings only %.3f s (%.0f MB, peak %.1f MiB); with HTML and FEED at every level %.3f s (+%d pages and feeds, %.0f MB, peak %.1f MiB): ratio %.2f (%s), target at most 1.30\n",
         e, l, lb / 1e6, lp / 1024, w, wf, wb / 1e6, wp / 1024, r, rr
}'

if [ "${WEB_BENCH_BROWSER:-1}" != 0 ]; then
  if command -v chromium >/dev/null 2>&1 && command -v chromedriver >/dev/null 2>&1 &&
     /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
    /usr/bin/python3 "$here/web_browser.py" "$work/master.html" zip sysop
  else
    echo "web bench: no chromium, chromedriver or python3-selenium: the browser part is skipped"
  fi
fi
