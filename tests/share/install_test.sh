#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_test.sh SOURCE_DIR BUILD_DIR
# Installs the build tree into scratch prefixes with `cmake --install` and takes it away again
# with the uninstall script: right after the install an RS-IDE .hdf has Corvel's mime type
# there, and after the uninstall the prefix holds exactly the files it held before. Two
# prefixes: an empty one, and one in use, where another program's mime type and menu entry
# must keep their databases.
set -euo pipefail
SOURCE="$(cd "$1" && pwd)"
BUILD="$(cd "$2" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The type a desktop sees for FILE, with PREFIX/share as the user's data folder.
mime_type() {
  XDG_DATA_HOME="$1/share" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$2" |
    sed -n 's/^ *standard::content-type: //p'
}
listing() { (cd "$1" && find . -type f -o -type l | LC_ALL=C sort); }

hdf="$scratch/next.hdf"
"$BUILD/bin/corvel-imagetool" create "$hdf" 16M >/dev/null
[ "$(head -c 6 "$hdf")" = "RS-IDE" ] || fail "the tool made no RS-IDE header"

in_use="$scratch/in-use"
mkdir -p "$in_use/share/mime/packages" "$in_use/share/applications"
cat >"$in_use/share/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-test"><glob pattern="*.othertest"/></mime-type>
</mime-info>
XML
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%f\nMimeType=application/x-other-test;\n' \
  >"$in_use/share/applications/other.desktop"
update-mime-database "$in_use/share/mime" 2>/dev/null
update-desktop-database "$in_use/share/applications"

for prefix in "$scratch/empty" "$in_use"; do
  mkdir -p "$prefix"
  before="$(listing "$prefix")"
  [ "$(mime_type "$prefix" "$hdf")" != application/x-rs-ide-hdf ] ||
    fail "$prefix: the type is known before the install"

  cmake --install "$BUILD" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; fail "$prefix: install"; }
  [ -x "$prefix/bin/corvel-imagetool" ] || fail "$prefix: no image tool in bin"
  type="$(mime_type "$prefix" "$hdf")"
  [ "$type" = application/x-rs-ide-hdf ] || fail "$prefix: an RS-IDE .hdf is $type after the install"
  grep -q "dev.corvel.Corvel.desktop" "$prefix/share/applications/mimeinfo.cache" ||
    fail "$prefix: the menu database does not know the entry"

  cmake -DMANIFEST="$BUILD/install_manifest.txt" -DDATADIR_NAME=share \
    -P "$SOURCE/cmake/uninstall.cmake" >"$scratch/uninstall.log" ||
    { cat "$scratch/uninstall.log"; fail "$prefix: uninstall"; }
  after="$(listing "$prefix")"
  [ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after"); fail "$prefix: files differ"; }
done

# The other program keeps its type and its place in the menu database.
printf 'x' >"$scratch/file.othertest"
[ "$(mime_type "$in_use" "$scratch/file.othertest")" = application/x-other-test ] ||
  fail "the other program's type is gone"
grep -q "other.desktop" "$in_use/share/applications/mimeinfo.cache" ||
  fail "the other program's entry is gone from the menu database"
grep -q "dev.corvel" "$in_use/share/applications/mimeinfo.cache" &&
  fail "the menu database still names Corvel"
echo "install and uninstall leave the prefixes as they were"
