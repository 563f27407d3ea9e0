#!/usr/bin/env bash
# Configures and builds into build/ (or $VELOTUNE_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_BUILD_DIR:-$root/build}"
# Paths below the checkout are hashed relative to it, so ccache serves a fresh
# clone in another folder from an earlier build.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
