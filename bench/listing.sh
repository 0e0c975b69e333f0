#!/bin/sh
# Listing benchmark of the whole program against the I/O floor.
#
# Generated boards of 10 areas x 20 subjects with ENHANCED descriptions of about 300
# bytes, listed by BUILD/tallydex headless at every level in every format (CONDENSED,
# ENHANCED, RAW, NEW, bulletins). Each board size is built twice with the same entries:
# records stored in random order (as an old board's uploads and deletions leave them) and
# in walk order (area by area, subject by subject, by name, as the listing reads them).
#
# The I/O floor is tx_floor: reading the filebase from start to end and writing as many
# files of the same sizes as the run writes, from one process. The floor, the FAST run and
# the run without FAST are measured in turn, RUNS times (each from a page cache with
# nothing dirty being written back), so that the machine's drift hits all three alike; the
# report gives medians, the ratio to the floor as the median of the pairwise ratios, and
# the largest peak memory of the runs.
#
#   bench/listing.sh [BUILD]
#   LISTING_BENCH_ENTRIES  board sizes (default "200000")
#   LISTING_BENCH_ORDERS   record orders (default "random walk")
#   LISTING_BENCH_RUNS     measured runs of each command (default 5)
set -e
build=${1:-build}
for tool in mkfilebase tallydex tx_measure tx_floor; do
  if [ ! -x "$build/$tool" ]; then
    echo "listing bench: $build/$tool missing; skipped"
    exit 0
  fi
done
build=$(cd "$build" && pwd)
runs=${LISTING_BENCH_RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-listing-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/board_config"

echo "listing bench: load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors, $runs runs each"
for entries in ${LISTING_BENCH_ENTRIES:-200000}; do
  for order in ${LISTING_BENCH_ORDERS:-random walk}; do
    board=$work/board-$entries-$order
    bench_board "$board" "$entries" "$order"
    board_config FAST > "$board/FAST.CFG"
    board_config > "$board/SLOW.CFG"
    data=$board/BBS/DATA

    # A first run tells how many files and bytes the listings take.
    measure "$work/warm" "$build/tallydex" FAST.CFG
    (cd "$board/OUT" && find . -type f -printf '%s %P\n') > "$work/sizes"
    files=$(wc -l < "$work/sizes")
    bytes=$(awk '{ b += $1 } END { printf "%d", b }' "$work/sizes")

    rm -f "$work/floor" "$work/fast" "$work/slow"
    i=0
    while [ "$i" -lt "$runs" ]; do
      measure "$work/floor" "$build/tx_floor" "$work/sizes" OUT "$data/FILES.DAT" "$data/FILES.IDX"
      measure "$work/fast" "$build/tallydex" FAST.CFG
      measure "$work/slow" "$build/tallydex" SLOW.CFG
      i=$((i + 1))
    done
    paste "$work/fast" "$work/floor" | awk '{ print $1 / $3 }' > "$work/ratio"
    paste "$work/slow" "$work/fast" | awk '{ print $1 / $3 }' > "$work/slow_ratio"
    floor=$(cut -d' ' -f1 "$work/floor" | median)
    fast=$(cut -d' ' -f1 "$work/fast" | median)
    slow=$(cut -d' ' -f1 "$work/slow" | median)
    ratio=$(median < "$work/ratio")
    ratio_range=$(range < "$work/ratio")
    slow_ratio=$(median < "$work/slow_ratio")
    peak=$(cat "$work/fast" "$work/slow" | cut -d' ' -f2 | sort -n | tail -1)
    awk -v e="$entries" -v o="$order" -v f="$files" -v b="$bytes" -v floor="$floor" \
        -v fast="$fast" -v slow="$slow" -v r="$ratio" -v rr="$ratio_range" -v sr="$slow_ratio" \
        -v p="$peak" 'BEGIN {
      printf "listing %7d entries, %-6s order: %d files, %.0f MB written; floor %.3f s, FAST %.3f s: ratio %.2f (%s); without FAST %.3f s: %.2f x FAST; peak %.1f MiB\n",
             e, o, f, b / 1e6, floor, fast, r, rr, slow, sr, p / 1024
    }'
    rm -rf "$board"
  done
done
