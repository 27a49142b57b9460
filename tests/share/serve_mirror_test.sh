#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# serve_mirror_test.sh SCRIPTS_DIR
# scripts/serve-mirror serves the README's server layout: each printed variable, completed the
# way Corvel completes it, fetches the file placed for it.
set -euo pipefail
scratch="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mirror="$scratch/mirror"
mkdir -p "$mirror/files" "$mirror/raw/main/cspect" "$mirror/cspect"
echo "2.19.4.4" >"$mirror/files/cspectversion.txt"
echo emulator >"$mirror/raw/main/cspect/CSpect2_19_4_4.zip"
echo image >"$mirror/cspect/cspect-next-2gb.zip"

"$1/serve-mirror" "$mirror" >"$scratch/vars" &
pid=$!
for _ in $(seq 100); do
  [ "$(grep -c CORVEL_ "$scratch/vars" || true)" -eq 4 ] && break
  sleep 0.05
done
grep -q '^# CORVEL_IMAGETOOL_URL stays unset' "$scratch/vars" || fail "tool line: $(cat "$scratch/vars")"
source "$scratch/vars"
[ "$(curl -sf "$CORVEL_VERSION_URL")" = "2.19.4.4" ] || fail "version file"
[ "$(curl -sf "${CORVEL_EMULATOR_BASE_URL}CSpect2_19_4_4.zip")" = emulator ] || fail "emulator"
[ "$(curl -sf "${CORVEL_IMAGE_BASE_URL}cspect-next-2gb.zip")" = image ] || fail "image"
[[ "$CORVEL_VERSION_URL" == http://127.0.0.1:* ]] || fail "not on loopback: $CORVEL_VERSION_URL"
echo "mirror serves the layout"
