#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: one Xvfb
# display with a tray host (trayer) for the whole run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"

source "$root/scripts/xsession.sh"
start_xsession

cd "$build"
ctest --output-on-failure --timeout 600 -j "${VELOTUNE_TEST_JOBS:-2}" "$@"
