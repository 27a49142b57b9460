#!/usr/bin/env bash
# package_test.sh BUILD_DIR
# Builds the Debian package from BUILD_DIR, checks it with lintian, unpacks it into a scratch
# root and uses what it installed: the image tool on a real image, and the program started the
# way its desktop entry starts it, in a scratch home, closed by the session's close request.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$scratch"
cpack --config "$BUILD/CPackConfig.cmake" -B "$scratch/pkg" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
deb="$(ls "$scratch"/pkg/*.deb)"

depends="$(dpkg-deb -f "$deb" Depends)"
for wanted in libqt6widgets6 libcurl libarchive13; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *mono-runtime* ]] || fail "mono-runtime is not recommended"

# Errors only: the test tree is a sanitizer build, whose binaries draw warnings a release has not.
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >lintian.log 2>&1 ||
  { cat lintian.log; fail "lintian reports errors"; }

root="$scratch/root"
dpkg -x "$deb" "$root"
tool="$root/usr/bin/corvel-imagetool"
[ -x "$tool" ] || fail "the image tool is not installed in bin"
[ -x "$root/usr/bin/corvel" ] || fail "corvel is not installed in bin"

"$tool" create disk.img 64M >/dev/null
printf '10 PRINT "hi"\r\n' >hello.bas
"$tool" put disk.img hello.bas hello.bas
"$tool" ls disk.img / | grep -q "hello.bas" || fail "the installed tool does not list what it wrote"

# The program as the menu starts it: the entry's Exec line, with the package's bin/ on PATH.
entry="$root/usr/share/applications/dev.corvel.Corvel.desktop"
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry")"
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
