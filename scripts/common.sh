# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run, scripts/test and scripts/bench: installs what is missing from Debian's
# packages and builds the project with CMake.
set -euo pipefail

CORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Building Corvel needs these (README's "From source" line names the same); the libraries' run
# time packages come with them.
CORVEL_BUILD_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev libcurl4-openssl-dev libarchive-dev)
# Running it: CSpect is a .NET program started through Mono, with OpenAL for its sound;
# xdg-open opens files from an image with the desktop's program.
CORVEL_RUN_PACKAGES=(mono-runtime libopenal1 xdg-utils)
# Making and checking the Debian package.
CORVEL_PACKAGE_TOOLS=(dpkg-dev debhelper devscripts lintian)
# The suite and the benchmarks: GoogleTest, the independent FAT readers, a loopback server and
# its certificate, the emulator stand-in's compiler, an X server for drags between programs,
# the desktop files' validators and databases, and the package tools.
CORVEL_TEST_PACKAGES=(
  libgtest-dev mtools dosfstools
  python3 curl zip unzip fonts-dejavu-core file
  openssl mono-mcs xvfb xauth xdotool
  desktop-file-utils appstream shared-mime-info libglib2.0-bin
  "${CORVEL_PACKAGE_TOOLS[@]}"
)

# corvel_install_packages [PACKAGE...]: what building and running need, and the packages given.
corvel_install_packages() {
  local missing=()
  for pkg in "${CORVEL_BUILD_PACKAGES[@]}" "${CORVEL_RUN_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Corvel needs these Debian packages. Install them as root, then run this again:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# corvel_build DIR [cmake options...]; CORVEL_BUILD_TARGETS, when set, names the only targets
# to build.
corvel_build() {
  local dir="$1"; shift
  local launcher=()
  # ccache, when the machine has it, lets several checkouts of the tree share compiled objects.
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$CORVEL_ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$CORVEL_ROOT" -B "$CORVEL_ROOT/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  local targets=()
  for target in ${CORVEL_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
  cmake --build "$CORVEL_ROOT/$dir" -j "$(nproc)" "${targets[@]}"
}

# The tree scripts/run and scripts/screenshot start the program from: only what running needs,
# the program and its image tool, in build/.
corvel_build_program() {
  CORVEL_BUILD_TARGETS="corvel corvel-imagetool" \
    corvel_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_TESTS=OFF
}
