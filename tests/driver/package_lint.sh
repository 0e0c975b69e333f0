#!/bin/sh
# Builds the Debian package as `make package` does (an optimised build of the programs, in a
# scratch folder below BUILD_DIR) and checks it with lintian: no error, no warning, and none
# of the notes about missing hardening or unstripped sections.
# Ends 77 (skipped) when lintian is not installed.
#
#   package_lint.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian is not installed (scripts/bootstrap test installs it)"
  exit 77
fi
# Below the test's build folder, so that a compiler cache finds the objects of earlier runs.
work=$(mktemp -d "$2/package-lint.XXXXXX")
trap 'rm -rf "$work"' EXIT
generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"

# The build of make build and make package (RelWithDebInfo, no tests) and its package.
{ cmake -S "$src" -B "$work/build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTX_TESTS=OFF -DTX_BENCH=OFF &&
  cmake --build "$work/build" -j 2 --target tallydex fbdump mkfilebase &&
  (cd "$work/build" && cpack -G DEB); } >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "FAIL: the package did not build"; exit 1; }
deb=$(ls "$work"/build/tallydex_*.deb)

lintian --display-level '>=pedantic' "$deb" >"$work/lintian.log" 2>&1
status=$?
cat "$work/lintian.log"
fail=0
[ "$status" = 0 ] || { echo "FAIL: lintian ended $status"; fail=1; }
if grep -E '^[EW]: |^[IP]: [^ ]+ (hardening-|binary-has-unneeded-section|unstripped-)' \
     "$work/lintian.log"; then
  echo "FAIL: lintian finds the faults above in $(basename "$deb")"
  fail=1
fi
[ "$fail" = 0 ] && echo "lintian: no error or warning in $(basename "$deb")"
exit "$fail"
