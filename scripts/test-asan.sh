#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $VELOTUNE_ASAN_BUILD_DIR) and runs the whole test suite
# under one Xvfb display. Any sanitizer report fails the test it came from.
# Extra arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_ASAN_BUILD_DIR:-$root/build-asan}"
export CCACHE_BASEDIR="$root"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DVELOTUNE_SANITIZE=ON -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" >/dev/null
cmake --build "$build" -j "${VELOTUNE_BUILD_JOBS:-$(nproc)}"

source "$root/scripts/xsession.sh"
start_xsession

# Child processes (the program, the sandbox, the search tool) inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/asan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Tests that show windows on the X server would otherwise load the GLX
# integration and with it Mesa's driver, which is unloaded before the leak
# check, so what it keeps for good has no module name left to suppress. The
# program itself never loads it (it paints with the raster engine only).
export QT_XCB_GL_INTEGRATION=none

streaming='^(test_playback|e2e_walkthrough)$'

cd "$build"
start=$(date +%s)
status=0
# Sanitized code runs several times slower: a longer per-test limit.
ctest --output-on-failure --timeout 1200 -j "${VELOTUNE_TEST_JOBS:-2}" -E "$streaming" "$@" || status=$?
# VLC unloads its plug-ins before the leak check runs, so what they keep has
# no module name left to suppress: these tests stream media, and run with
# every memory error check but the leak check.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --output-on-failure --timeout 1200 -j "${VELOTUNE_TEST_JOBS:-2}" -R "$streaming" "$@" || status=$?
echo "sanitizer suite: $(( $(date +%s) - start ))s"
exit $status
