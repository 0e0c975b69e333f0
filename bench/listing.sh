#!/bin/sh
# Listing benchmark: boards of 20,000 and 200,000 entries in 10 areas of 20 subjects, with
# ENHANCED descriptions of about 300 bytes, listed at every level in every format, headless
# and in FAST mode. For each board it reports the run's wall time and peak memory, and the
# I/O floor measured in the same run: reading the filebase with cat and writing as many
# bytes as the listings hold with dd.
set -e
build=${1:-build}
mkfilebase=$build/mkfilebase
bench=$build/listing_bench
if [ ! -x "$mkfilebase" ] || [ ! -x "$bench" ]; then
  echo "listing bench: $mkfilebase or $bench missing; skipped"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-listing-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

for entries in ${LISTING_BENCH_ENTRIES:-20000 200000}; do
  board=$work/board-$entries
  cat > "$work/desc.json" <<JSON
{ "filebase": { "node_size": 1024 },
  "generate": { "areas": 10, "subjects_per_area": 20, "entries": $entries,
                "description_length": 300, "days": 730, "private_every": 50,
                "offline_every": 40, "seed": 7 } }
JSON
  "$mkfilebase" "$work/desc.json" "$board"
  sync
  line=$("$bench" "$board" "$work/out-$entries" 10 20)
  bytes=$(echo "$line" | sed 's/.*bytes=\([0-9]*\).*/\1/')
  seconds=$(echo "$line" | sed 's/.*seconds=\([0-9.]*\).*/\1/')
  peak=$(echo "$line" | sed 's/.*peak_kb=\([0-9]*\).*/\1/')

  t0=$(now)
  cat "$board"/BBS/DATA/FILES.DAT "$board"/BBS/DATA/FILES.IDX > /dev/null
  dd if=/dev/zero of="$work/floor.out" bs=65536 count=$((bytes / 65536 + 1)) 2>/dev/null
  t1=$(now)
  floor=$(echo "$t1 - $t0" | bc -l)
  ratio=$(echo "$seconds / $floor" | bc -l)
  printf 'listing %7d entries: %s; wall %.2f s, peak %d KB, I/O floor %.3f s, ratio %.1f\n' \
    "$entries" "$line" "$seconds" "$peak" "$floor" "$ratio"
  rm -rf "$work/out-$entries" "$work/floor.out" "$board"
done
