#!/usr/bin/env bash
# Builds the Debian package velotune_<version>_amd64.deb into build-deb/ (or
# $VELOTUNE_PACKAGE_DIR): a build without tests and benchmarks, then
# `cpack -G DEB`. Install it with: sudo apt-get install ./build-deb/velotune_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_PACKAGE_DIR:-$root/build-deb}"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOTUNE_TESTS=OFF -DVELOTUNE_BENCH=OFF "$@" >/dev/null
# A package must run only updaters the vendor signed, never ones signed with
# the sandbox's test key.
if grep -q '^#define VELOTUNE_TEST_UPDATE_KEY' "$build/generated/velotune_config.h"; then
    echo "package.sh: this configuration trusts the sandbox's updater key; refusing to package" >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)"
cd "$build"
cpack -G DEB
ls "$build"/velotune_*.deb
