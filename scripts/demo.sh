#!/usr/bin/env bash
# Installs what is missing, builds, starts the sandbox service and starts
# Velotune against it in a working directory of its own. Ending the program
# ends the sandbox.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"

work="${VELOTUNE_DEMO_DIR:-$HOME/.local/share/velotune-demo}"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting a virtual one (Xvfb) with a tray host."
    source "$root/scripts/xsession.sh"
    start_xsession
fi

sandbox_pid=""
cleanup() {
    [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
    type stop_xsession >/dev/null 2>&1 && stop_xsession || true
}
trap cleanup EXIT

if [ -x "$build/bin/velotune-sandbox" ]; then
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    "$build/bin/velotune-sandbox" --data "$work/sandbox" >"$fifo" 2>"$work/sandbox.err" &
    sandbox_pid=$!
    read -r first <"$fifo" || true
    cat "$fifo" >"$work/sandbox.log" &
    rm -f "$fifo"
    url="${first#listening on }"
    echo "Sandbox service: $url"
    export http_proxy="$url" HTTP_PROXY="$url" no_proxy="127.0.0.1,localhost"
fi

cd "$work"
"$build/bin/velotune"
