#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh SOURCE_DIR BUILD_DIR
# Builds the Debian package as scripts/package does (dpkg-buildpackage, then lintian at the
# pedantic level with the overrides file, and hardening-check), unpacks it into a scratch root
# and uses what it installed: the image tool on a real image, and the program started the way
# its desktop entry starts it, in a scratch home, closed by the session's close request.
set -euo pipefail
SOURCE="$(cd "$1" && pwd)"
BUILD="$(cd "$2" && pwd)"
scratch="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A fixed folder of the test tree, so repeated runs find their objects in ccache.
deb="$("$SOURCE/scripts/package" "$BUILD/package" | tail -n 1)" || fail "scripts/package"
[ -f "$deb" ] || fail "no package: $deb"

depends="$(dpkg-deb -f "$deb" Depends)"
for wanted in libqt6widgets6 libcurl libarchive13; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
for wanted in mono-runtime libopenal1 xdg-utils; do
  [[ "$recommends" == *"$wanted"* ]] || fail "Recommends lacks $wanted: $recommends"
done

cd "$scratch"
root="$scratch/root"
dpkg -x "$deb" "$root"
tool="$root/usr/bin/corvel-imagetool"
[ -x "$tool" ] || fail "the image tool is not installed in bin"
[ -x "$root/usr/bin/corvel" ] || fail "corvel is not installed in bin"
for page in corvel corvel-imagetool; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page.1.gz"
done
grep -q "^License: GPL-3+" "$root/usr/share/doc/corvel/copyright" || fail "copyright names no GPL"

"$tool" create disk.img 64M >/dev/null
printf '10 PRINT "hi"\r\n' >hello.bas
"$tool" put disk.img hello.bas hello.bas
"$tool" ls disk.img / | grep -q "hello.bas" || fail "the installed tool does not list what it wrote"

# The program as the menu starts it: the entry's Exec line with its field code for the file
# left out, as a menu does when no file is given, and the package's bin/ on PATH.
entry="$root/usr/share/applications/dev.corvel.Corvel.desktop"
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry" | sed 's/ %f$//')"
home="$scratch/home"
mkdir -p "$home"
HOME="$home" PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen "${command[@]}" \
  >program.log 2>&1 &
pid=$!
# The program watches for the close request before it makes its start folder.
for _ in $(seq 300); do
  [ -d "$home/Corvel" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -d "$home/Corvel" ] || { cat program.log; fail "~/Corvel was not created"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { cat program.log; fail "exit status $status after the close request"; }
settings="$home/Corvel/zelt.cfg"
[ -f "$settings" ] || fail "no settings file in ~/Corvel"
lines="$(wc -l <"$settings")"
[ "$lines" -eq 10 ] || fail "the settings file has $lines lines"
[ ! -e "$home/zelt.cfg" ] || fail "settings landed in the home folder itself"
echo "package $(basename "$deb") installs and runs"
