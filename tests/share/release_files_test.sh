#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# release_files_test.sh SOURCE_DIR VERSION
# The files that name the version or the build's packages by hand agree with their sources: the
# project's one version (VERSION, from CMake) heads debian/changelog, the metainfo's releases
# and both manual pages; the metainfo lists the changelog's releases; README's build line and
# debian/control's Build-Depends name the packages scripts/common.sh installs for building.
set -euo pipefail
SOURCE="$(cd "$1" && pwd)"
VERSION="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$SOURCE"

changelog_top="$(dpkg-parsechangelog -l debian/changelog -S Version)"
[ "$changelog_top" = "$VERSION" ] || fail "debian/changelog is at $changelog_top, the project at $VERSION"
releases="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' share/dev.corvel.Corvel.metainfo.xml)"
[ "$(head -n 1 <<<"$releases")" = "$VERSION" ] || fail "the metainfo's newest release is not $VERSION"
entries="$(sed -n "s/^corvel (\([^)]*\)).*/\1/p" debian/changelog)"
[ "$releases" = "$entries" ] || fail "metainfo releases [$releases] are not the changelog's [$entries]"
for page in share/corvel.1 share/corvel-imagetool.1; do
  grep -q "^\.TH .* \"Corvel $VERSION\"" "$page" || fail "$page does not name Corvel $VERSION"
done

# shellcheck source=/dev/null
source scripts/common.sh
wanted="$(printf '%s\n' "${CORVEL_BUILD_PACKAGES[@]}" | sort)"
readme="$(sed -n 's/^sudo apt-get install //p' README.md | tr ' ' '\n' | grep -v '^-' | sort)"
[ "$readme" = "$wanted" ] || fail "README's build line [$readme] is not [$wanted]"
# The compiler comes with build-essential, which package builds always have.
build_depends="$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | sed '$d' |
  sed 's/^Build-Depends://; s/([^)]*)//g' | tr ',' '\n' | tr -d ' ' | grep -v '^$' |
  grep -v '^debhelper-compat$' | sort)"
[ "$build_depends" = "$(grep -v '^g++$' <<<"$wanted")" ] ||
  fail "Build-Depends [$build_depends] is not [$wanted] without the compiler"
echo "the version $VERSION and the build packages agree"
