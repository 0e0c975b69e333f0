#!/bin/sh
# Compares the outputs of two tallydex programs on the same boards, byte for byte: every
# file of the board tree after the run, which outputs were dated back to the epoch, the
# exit code and the messages on stderr. For checking that a change to the program leaves
# every listing and bulletin as it was.
#
#   bench/compare.sh REFERENCE_TALLYDEX [BUILD]
#   COMPARE_ENTRIES  entries of the generated boards (default 20000)
#   COMPARE_EMULATOR what runs BUILD's programs when they are built for another machine
#                    (scripts/cross: "qemu-aarch64-static -L /"); empty by default
#
# The boards: the demo (its full configuration, then its nightly one over the result);
# generated boards of 10 areas x 20 subjects with descriptions of 0, 80, 300 and 1300
# bytes in random record order, the 300-byte one also in walk order and without FAST; the
# stress board of bench/stress_board.py, in FAST mode and without, and again with its data
# file cut short inside its last records. BUILD/mkfilebase builds them; BUILD/tallydex is the
# program compared. Exits 1 when any output differs.
set -e
if [ ! -f "${1:-}" ] || [ ! -x "${1:-}" ]; then
  echo "compare: skipped (usage: bench/compare.sh REFERENCE_TALLYDEX [BUILD])"
  exit 0
fi
reference=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "${2:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
entries=${COMPARE_ENTRIES:-20000}
emulator=${COMPARE_EMULATOR:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tx-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# run PREFIX PROGRAM DIR HOME CONFIG...: runs PROGRAM (after PREFIX, an emulator or nothing)
# in DIR/HOME with drive C: at DIR, each configuration in turn; appends the exit codes and
# stderr (with DIR written as BOARD) to DIR.result.
run() {
  prefix=$1 program=$2 dir=$3 home=$4
  shift 4
  for cfg in "$@"; do
    set +e
    (cd "$dir/$home" && TX_DRIVE_C="$dir" $prefix "$program" "$cfg" </dev/null >/dev/null 2>"$dir.err")
    code=$?
    set -e
    echo "$cfg: exit $code" >> "$dir.result"
    sed "s|$dir|BOARD|g" "$dir.err" >> "$dir.result"
  done
  # Outputs dated back to the epoch (written while records could not be read).
  (cd "$dir" && find . -type f ! -newermt @1 | sort) | sed 's/^/dated back: /' >> "$dir.result"
}

# compare NAME BOARD HOME CONFIG...: lists a copy of BOARD with each program and compares.
compare() {
  name=$1 board=$2 home=$3
  shift 3
  rm -rf "$work/ref" "$work/new" "$work/ref.result" "$work/new.result"
  cp -a "$board" "$work/ref"
  cp -a "$board" "$work/new"
  run "" "$reference" "$work/ref" "$home" "$@"
  run "$emulator" "$build/tallydex" "$work/new" "$home" "$@"
  if diff -r "$work/ref" "$work/new" > "$work/diff" && cmp -s "$work/ref.result" "$work/new.result"; then
    echo "compare $name: identical ($(find "$work/new" -type f | wc -l) files, $(du -sk "$work/new" | cut -f1) KB)"
  else
    echo "compare $name: DIFFERENT"
    head -20 "$work/diff"
    diff "$work/ref.result" "$work/new.result" | head -20 || true
    failed=1
  fi
}

. "$(dirname "$0")/board_config"

$emulator "$build/mkfilebase" "$src/examples/demo/board.json" "$work/demo" > /dev/null
compare demo "$work/demo" NEB TALLYDEX.CFG NIGHTLY.CFG
rm -rf "$work/demo"

for board in "0 random" "80 random" "300 random" "1300 random" "300 walk"; do
  set -- $board
  board=$work/gen-$1-$2
  cat > "$work/desc.json" <<JSON
{ "filebase": { "node_size": 1024 },
  "generate": { "areas": 10, "subjects_per_area": 20, "entries": $entries,
                "description_length": $1, "days": 730, "private_every": 50,
                "offline_every": 40, "seed": 11, "order": "$2" } }
JSON
  $emulator "$build/mkfilebase" "$work/desc.json" "$board" > /dev/null
  mkdir -p "$board/OUT"
  board_config FAST > "$board/FAST.CFG"
  board_config > "$board/SLOW.CFG"
  compare "generated $entries entries, descriptions $1, $2 order" "$board" . FAST.CFG
  if [ "$1" = 300 ] && [ "$2" = random ]; then
    compare "generated $entries entries, descriptions $1, $2 order, without FAST" "$board" . SLOW.CFG
  fi
  rm -rf "$board"
done

python3 "$src/bench/stress_board.py" > "$work/stress.json"
$emulator "$build/mkfilebase" "$work/stress.json" "$work/stress" > /dev/null
mkdir -p "$work/stress/OUT"
sed '/^BOARD/i FAST\r' "$work/stress/TX.CFG" > "$work/stress/FAST.CFG"
compare "stress board" "$work/stress" . TX.CFG
compare "stress board, FAST" "$work/stress" . FAST.CFG
data=$work/stress/BBS/DATA/FILES.DAT
truncate -s $(($(stat -c %s "$data") - 1500)) "$data"
compare "stress board, data file cut short" "$work/stress" . TX.CFG

exit $failed
