#!/bin/sh
# fbdump benchmark: the integrity check (--check) and the JSON export (--json) over a
# generated filebase of 200,000 records in 10 areas of 20 subjects (1024-byte nodes), each
# timed with its peak memory by tx_measure, the fastest of three runs.
#
#   bench/fbdump.sh [BUILD]          FBDUMP_BENCH_ENTRIES=200000 by default
set -e
build=${1:-build}
for tool in mkfilebase fbdump tx_measure; do
  if [ ! -x "$build/$tool" ]; then
    echo "fbdump bench: $build/$tool missing; skipped"
    exit 0
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-fbdump-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

entries=${FBDUMP_BENCH_ENTRIES:-200000}
cat > "$work/desc.json" <<JSON
{ "filebase": { "node_size": 1024 },
  "generate": { "areas": 10, "subjects_per_area": 20, "entries": $entries,
                "description_length": 200, "days": 730, "seed": 5 } }
JSON
"$build/mkfilebase" "$work/desc.json" "$work/board" > /dev/null
stem=$work/board/BBS/DATA/FILES
bytes=$(cat "$stem.DAT" "$stem.IDX" | wc -c)

# measure ARGUMENT...: the fastest of three runs, as tx_measure's
# "seconds=S peak_kb=K exit=E" line.
measure() {
  for run in 1 2 3; do
    "$build/tx_measure" "$build/fbdump" "$@" 2>&1 >/dev/null | tail -n 1
  done | sort -t= -k2 -g | head -n 1
}

echo "fbdump $entries records ($bytes bytes of filebase), --check: $(measure --check "$stem")"
echo "fbdump $entries records ($bytes bytes of filebase), --json: $(measure --json "$stem")"
