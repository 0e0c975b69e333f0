#!/bin/sh
# Builds the demo board afresh, lists it with tallydex, and checks every listing and
# bulletin byte for byte against an independent reading of the demo's description.
#   demo_check.sh MKFILEBASE TALLYDEX SOURCE_DIR
# TX_RUN, when set, is put before each program (the emulator of a cross build).
set -e
mkfilebase=$1
tallydex=$2
src=$3
run=${TX_RUN:-}
if ! command -v python3 >/dev/null 2>&1; then
  echo "no python3: skipped"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-demo-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
$run "$mkfilebase" "$src/examples/demo/board.json" "$work/demo" >/dev/null
(cd "$work/demo/NEB" && TX_DRIVE_C="$work/demo" $run "$tallydex" TALLYDEX.CFG </dev/null >/dev/null 2>&1)
python3 "$src/examples/demo/check_demo.py" "$src/examples/demo/board.json" "$work/demo"
