#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) and runs each one for a
# bounded time. Not part of CI.
#   scripts/fuzz.sh [seconds per target, default 600] [target...]
# New crashing inputs land in $build/fuzz-artifacts/<target>/; copy them to
# fuzz/regressions/<target>/ once the fault is fixed, so the tests replay them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-600}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(feed_page stream_map watch_page suggestion convert_output)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVELOTUNE_FUZZ=ON -DVELOTUNE_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${VELOTUNE_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$t"
    artifacts="$build/fuzz-artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzz_$t for ${seconds}s"
    start=$(date +%s)
    # -rss_limit_mb bounds memory per run, so an input that makes a parser
    # balloon counts as a finding.
    if ! "$build/fuzz/fuzz_$t" "$corpus" "$root/fuzz/seeds/$t" "$root/fuzz/regressions/$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$build/fuzz-$t.log" 2>&1; then
        echo "fuzz_$t: finding, see $build/fuzz-$t.log and $artifacts" >&2
        status=1
    fi
    echo "fuzz_$t: $(( $(date +%s) - start ))s, $(grep -E '^stat::number_of_executed_units' "$build/fuzz-$t.log" || true)"
done
exit $status
