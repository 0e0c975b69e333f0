#!/bin/sh
# Installs the build into a scratch DESTDIR and checks what lands where, that the installed
# documents' links lead to installed files, that every manual page renders without a
# warning (man, groff, mandoc), that the Debian package builds with the dependencies of the
# libraries its programs link, and that make uninstall takes away what the install put in
# place and nothing else.
#
#   install_check.sh BUILD_DIR
# TX_RUN, when set, is put before each program (the emulator of a cross build);
# TX_DEBIAN_ARCHITECTURE, when set, is the package's architecture (else this machine's).
set -u
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
run=${TX_RUN:-}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

# make install and make uninstall (the targets' commands, on this build) below DESTDIR $1.
install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix /usr/local >"$dest/install.log" 2>&1 ||
    { cat "$dest/install.log"; problem "cmake --install into $1 failed"; exit 1; }
}
uninstall_from() {
  make -C "$src" --no-print-directory uninstall BUILD="$build" DESTDIR="$1" PREFIX=/usr/local \
    >"$dest/uninstall.log" 2>&1 ||
    { cat "$dest/uninstall.log"; problem "make uninstall from $1 failed"; }
}

mkdir "$dest/root"
install_into "$dest/root"
root=$dest/root/usr/local
for f in bin/tallydex bin/fbdump bin/mkfilebase; do
  [ -x "$root/$f" ] || problem "$f is not an installed program"
done
for f in share/man/man1/tallydex.1 share/man/man1/fbdump.1 share/man/man1/mkfilebase.1 \
         share/man/man5/tallydex.cfg.5 \
         share/doc/tallydex/README.md share/doc/tallydex/configuration.md \
         share/doc/tallydex/mkfilebase.md share/doc/tallydex/fbdump.md \
         share/doc/tallydex/copyright \
         share/doc/tallydex/examples/demo/board.json share/doc/tallydex/examples/demo/README.md \
         share/doc/tallydex/examples/cron/tallydex.crontab \
         share/doc/tallydex/examples/systemd/tallydex.service \
         share/doc/tallydex/examples/systemd/tallydex.timer; do
  [ -s "$root/$f" ] || problem "$f is missing"
done

# Every link of an installed document to a file (not a web page or a heading of its own)
# leads to an installed file.
for doc in $(find "$root/share/doc/tallydex" -name '*.md'); do
  for target in $(grep -oE '\]\([^)#: ]+[)#]' "$doc" | sed 's/^](//; s/.$//'); do
    [ -e "$(dirname "$doc")/$target" ] ||
      problem "${doc#$root/}: the link to $target leads to no installed file"
  done
done
grep -q 'MIT\|Expat' "$root/share/doc/tallydex/copyright" ||
  problem "the installed copyright file names no licence"

# The installed mkfilebase builds the installed demo board, and the installed tallydex lists it.
$run "$root/bin/mkfilebase" "$root/share/doc/tallydex/examples/demo/board.json" "$dest/board" \
  >/dev/null || problem "the installed mkfilebase cannot build the demo board"
(cd "$dest/board/NEB" && TX_DRIVE_C=$dest/board $run "$root/bin/tallydex" TALLYDEX.CFG \
  </dev/null >/dev/null 2>&1) || problem "the installed tallydex cannot list the demo board"

for page in "$root"/share/man/man1/*.1 "$root"/share/man/man5/*.5; do
  name=$(basename "$page")
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || problem "man -l $name: $out"
  out=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$out" ] || problem "groff -ww $name: $out"
  out=$(mandoc -T lint -W warning "$page" 2>&1)
  [ -z "$out" ] || problem "mandoc -T lint $name: $out"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" ||
    problem "man -l $name shows no NAME section"
done

# The Debian package: its control file lists the C library and ncurses, found from the
# programs' shared libraries.
(cd "$dest" && cpack -G DEB -B "$dest/package" --config "$build/CPackConfig.cmake" \
  >"$dest/cpack.log" 2>&1) || { cat "$dest/cpack.log"; problem "cpack failed"; }
deb=$(ls "$dest"/package/tallydex_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  problem "no tallydex_*.deb was built"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libncursesw6 libtinfo6; do
    echo "$depends" | grep -q "\\b$lib\\b" || problem "Depends lacks $lib: $depends"
  done
  arch=$(dpkg-deb -f "$deb" Architecture)
  want=${TX_DEBIAN_ARCHITECTURE:-$(dpkg --print-architecture)}
  [ "$arch" = "$want" ] || problem "the package is for $arch, not $want"
  dpkg-deb -c "$deb" | grep -q "./usr/bin/tallydex$" || problem "the package has no /usr/bin/tallydex"
  dpkg-deb -c "$deb" | grep -q "./usr/share/man/man5/tallydex.cfg.5" ||
    problem "the package has no tallydex.cfg(5)"
fi

# make uninstall leaves the DESTDIR as empty as it was.
uninstall_from "$dest/root"
left=$(cd "$dest/root" && find . -mindepth 1)
[ -z "$left" ] || problem "make uninstall left in the DESTDIR: $(echo $left)"

# Into folders that hold other files: those files and their folders stay, the rest goes.
mkdir -p "$dest/shared/usr/local/bin" "$dest/shared/usr/local/share/man/man1"
echo other >"$dest/shared/usr/local/bin/other"
install_into "$dest/shared"
uninstall_from "$dest/shared"
left=$(cd "$dest/shared" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/local ./usr/local/bin ./usr/local/bin/other ./usr/local/share ./usr/local/share/man ./usr/local/share/man/man1 " ] ||
  problem "make uninstall from folders in use left: $left"

[ "$fail" = 0 ] && echo "install, package and uninstall: ok"
exit "$fail"
