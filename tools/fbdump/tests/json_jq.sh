#!/bin/sh
# The demo board's JSON export read by jq as the README shows: every line parses, the
# whole export slurps into one array of the demo's 272 files, and a filter by area works.
#   json_jq.sh MKFILEBASE FBDUMP SOURCE_DIR
# TX_RUN, when set, is put before each program (the emulator of a cross build).
set -e
mkfilebase=$1
fbdump=$2
src=$3
run=${TX_RUN:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-fbdump-jq.XXXXXX")
trap 'rm -rf "$work"' EXIT
$run "$mkfilebase" "$src/examples/demo/board.json" "$work/demo" >/dev/null
stem=$work/demo/NEB/DATA/FILES
$run "$fbdump" --json "$stem" > "$work/files.ndjson"
count=$(jq -s 'length' < "$work/files.ndjson")
test "$count" = 272 || { echo "jq counted $count records"; exit 1; }
offline=$(jq -r 'select(.offline) | .name' < "$work/files.ndjson" | sort | tr '\n' ' ')
test "$offline" = "OLDLISTS.ZIP SPACEWAR.ZIP " || { echo "offline: $offline"; exit 1; }
in_area_1=$(jq -r 'select(.area == 1) | [.uploaded, .name, .size] | @tsv' < "$work/files.ndjson" | wc -l)
by_name=$($run "$fbdump" --json "$stem" name_idx | jq -r 'select(.area == 1) | .name' | wc -l)
test "$in_area_1" -gt 0 && test "$in_area_1" = "$by_name" || { echo "area 1: $in_area_1 / $by_name"; exit 1; }
echo "ok: $count records, area 1 holds $in_area_1"
