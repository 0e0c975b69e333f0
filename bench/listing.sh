#!/bin/sh
# Listing benchmark of the whole program: generated boards in 10 areas of 20 subjects, with
# ENHANCED descriptions of about 300 bytes, listed by build/tallydex at every level in every
# format (CONDENSED, ENHANCED, RAW, NEW, bulletins), headless and in FAST mode. For each
# board size it reports the run's wall time (fastest of three) and peak memory, and,
# measured beside it, the I/O floor: reading the filebase with cat and writing as many
# bytes as the run wrote with dd (fastest of three), and the ratio of the two.
#
#   bench/listing.sh [BUILD]          LISTING_BENCH_ENTRIES="20000 200000" by default
set -e
build=${1:-build}
for tool in mkfilebase tallydex tx_measure; do
  if [ ! -x "$build/$tool" ]; then
    echo "listing bench: $build/$tool missing; skipped"
    exit 0
  fi
done
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-listing-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# The configuration: every listing at every level.
config() {
  echo "FAST"
  echo "MASTER CONDENSED C:\\OUT\\M.CON ENHANCED C:\\OUT\\M.ENH RAW C:\\OUT\\M.RAW NEW C:\\OUT\\M.NEW 30 BULLETIN C:\\OUT\\M.BUL"
  a=1
  while [ "$a" -le 10 ]; do
    echo "AREA $a CONDENSED C:\\OUT\\A$a.CON ENHANCED C:\\OUT\\A$a.ENH RAW C:\\OUT\\A$a.RAW NEW C:\\OUT\\A$a.NEW 30 BULLETIN C:\\OUT\\A$a.BUL"
    echo "SUBJECT ALL CONDENSED C:\\OUT\\A${a}S%d.CON ENHANCED C:\\OUT\\A${a}S%d.ENH RAW C:\\OUT\\A${a}S%d.RAW NEW C:\\OUT\\A${a}S%d.NEW 30"
    a=$((a + 1))
  done
}

for entries in ${LISTING_BENCH_ENTRIES:-20000 200000}; do
  board=$work/board-$entries
  cat > "$work/desc.json" <<JSON
{ "filebase": { "node_size": 1024 },
  "generate": { "areas": 10, "subjects_per_area": 20, "entries": $entries,
                "description_length": 300, "days": 730, "private_every": 50,
                "offline_every": 40, "seed": 7 } }
JSON
  "$build/mkfilebase" "$work/desc.json" "$board" > /dev/null
  config > "$board/TX.CFG"

  run() {
    rm -rf "$board/OUT"
    mkdir -p "$board/OUT"
    sync
    (cd "$board" && TX_DRIVE_C="$board" "$build/tx_measure" "$build/tallydex" TX.CFG \
       2>&1 >/dev/null </dev/null | grep '^seconds=')
  }
  # A first run tells how many bytes the listings take. Then the I/O floor and the run are
  # each measured three times, every time from a clean page cache state (nothing dirty
  # being written back), and the fastest of each counts: the first large write after a
  # quiet spell can cost ten times the others on a shared machine.
  run > /dev/null
  files=$(find "$board/OUT" -type f | wc -l)
  bytes=$(cat "$board"/OUT/* | wc -c)
  rm -rf "$board/OUT"
  floor=""
  seconds=""
  peak=0
  for attempt in 1 2 3; do
    sync
    t0=$(now)
    cat "$board"/BBS/DATA/FILES.DAT "$board"/BBS/DATA/FILES.IDX > /dev/null
    dd if=/dev/zero of="$work/floor.out" bs=65536 count=$((bytes / 65536 + 1)) 2>/dev/null
    t1=$(now)
    rm -f "$work/floor.out"
    floor=$(awk -v a="$floor" -v t0="$t0" -v t1="$t1" \
      'BEGIN { f = t1 - t0; if (a == "" || f < a) a = f; print a }')
    line=$(run)
    s=$(echo "$line" | sed 's/.*seconds=\([0-9.]*\).*/\1/')
    p=$(echo "$line" | sed 's/.*peak_kb=\([0-9]*\).*/\1/')
    seconds=$(awk -v a="$seconds" -v s="$s" 'BEGIN { if (a == "" || s < a) a = s; print a }')
    if [ "$p" -gt "$peak" ]; then peak=$p; fi
  done
  awk -v e="$entries" -v s="$seconds" -v p="$peak" -v b="$bytes" -v f="$files" \
      -v floor="$floor" 'BEGIN {
    printf "listing %7d entries: %d files, %d bytes written; wall %.2f s, peak %d KB; I/O floor %.3f s; ratio %.1f\n",
           e, f, b, s, p, floor, s / floor
  }'
  rm -rf "$board"
done
