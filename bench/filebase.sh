#!/bin/sh
# Filebase benchmark: a filebase of 100,000 records in 10 areas of 20 subjects, built by
# mkfilebase with 1024-byte nodes, uncompressed and with both key compressions. Reports
# the subject walk (every record read through the subject index) and the date scan (the
# newest record of every subject by the date index, then every older one stepping back)
# in records per second and node reads per record.
set -e
build=${1:-build}
mkfilebase=$build/mkfilebase
bench=$build/filebase_bench
if [ ! -x "$mkfilebase" ] || [ ! -x "$bench" ]; then
  echo "filebase bench: $mkfilebase or $bench missing; skipped"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-filebase-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

entries=${FILEBASE_BENCH_ENTRIES:-100000}
for compression in 0 12; do
  board=$work/board-$compression
  cat > "$work/desc.json" <<JSON
{ "filebase": { "node_size": 1024, "compression": $compression },
  "generate": { "areas": 10, "subjects_per_area": 20, "entries": $entries,
                "description_length": 200, "days": 730, "seed": 11 } }
JSON
  "$mkfilebase" "$work/desc.json" "$board" > /dev/null
  "$bench" "$board/BBS/DATA/FILES" 10 20 2>/dev/null | while read -r line; do
    echo "filebase $entries records, compression $compression: $line"
  done
  rm -rf "$board"
done
