#!/usr/bin/env bash
# Installs what is missing, builds, starts the sandbox service and starts
# Velotune against it in a working directory of its own (main.dat, yt.dat and
# the default "Downloads" folder go there). Ending the program ends the
# sandbox.
#
# On a desktop the window opens and you drive it. Without a DISPLAY the
# program runs on a virtual display (Xvfb with a tray host): the script types
# a phrase, waits for the results, saves a screenshot and ends the program
# with File > Exit (set VELOTUNE_DEMO_KEEP=1 to leave it running until Ctrl+C).
#
#   bash scripts/demo.sh [phrase]
#
# Environment: VELOTUNE_BUILD_DIR (default build/), VELOTUNE_DEMO_DIR (the
# working directory, default ~/.local/share/velotune-demo),
# VELOTUNE_SKIP_BUILD=1 to use the build as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELOTUNE_BUILD_DIR:-$root/build}"
phrase="${1:-amber lanterns}"

if [ "${VELOTUNE_SKIP_BUILD:-0}" != 1 ]; then
    "$root/scripts/deps.sh"
    "$root/scripts/build.sh"
fi
for exe in velotune velotune-sandbox; do
    if [ ! -x "$build/bin/$exe" ]; then
        echo "Missing $build/bin/$exe: the build did not produce it." >&2
        exit 1
    fi
done

work="${VELOTUNE_DEMO_DIR:-$HOME/.local/share/velotune-demo}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

headless=0
sandbox_pid=""
velotune_pid=""
cleanup() {
    [ -n "$velotune_pid" ] && kill "$velotune_pid" 2>/dev/null || true
    if [ -n "$sandbox_pid" ]; then
        kill "$sandbox_pid" 2>/dev/null || true
        wait "$sandbox_pid" 2>/dev/null || true
    fi
    if [ "$headless" = 1 ]; then
        stop_xsession
    fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting a virtual one (Xvfb) with a tray host."
    source "$root/scripts/xsession.sh"
    start_xsession
    headless=1
    trap cleanup EXIT
fi

# The sandbox plays the video service, the suggestion service and the
# vendor's server; its first line tells where it listens.
"$build/bin/velotune-sandbox" --data "$work/sandbox-cache" >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
url=""
for _ in $(seq 1 200); do
    first="$(head -n 1 "$work/sandbox.log" 2>/dev/null || true)"
    case "$first" in
        "listening on http://"*) url="${first#listening on }"; break ;;
    esac
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "The sandbox service did not start; see $work/sandbox.log" >&2
    exit 1
fi
echo "Sandbox service: $url"
export http_proxy="$url" HTTP_PROXY="$url" https_proxy="$url" HTTPS_PROXY="$url" \
    no_proxy="127.0.0.1,localhost" NO_PROXY="127.0.0.1,localhost"

# Without a sound card or sound server the media back-end has nowhere to
# play and races through each track; the sound then goes to ALSA's null
# sink, set up in a configuration folder of the demo's own.
settings="~/.config/Brisklane Company/"
if ! ls /dev/snd/pcm* >/dev/null 2>&1 \
    && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]; then
    export XDG_CONFIG_HOME
    XDG_CONFIG_HOME="$("$root/scripts/silent-audio-config.sh" "$work/config")"
    settings="$work/config/Brisklane Company/"
    echo "No sound device: playback goes to ALSA's null sink; settings under $settings"
fi

# The sandbox answers the built-in plug-in only; the yt-dlp plug-in would
# search the real video service, which needs the internet. Only the built-in
# source is stored as checked (Edit > Search sources changes it back).
store="${XDG_CONFIG_HOME:-$HOME/.config}/Brisklane Company/Velotune.conf"
mkdir -p "$(dirname "$store")"
python3 - "$store" <<'PY'
import sys
path = sys.argv[1]
try:
    lines = open(path, encoding="utf-8").read().splitlines()
except FileNotFoundError:
    lines = []
wanted = {"kestrel": "true", "yt-dlp": "false"}
out, section, done = [], None, False
for line in lines:
    stripped = line.strip()
    if stripped.startswith("[") and stripped.endswith("]"):
        if section == "[SearchSources]" and not done:
            out += ["%s=%s" % item for item in wanted.items()]
            done = True
        section = stripped
    elif section == "[SearchSources]" and stripped.split("=", 1)[0] in wanted:
        continue
    out.append(line)
if section == "[SearchSources]" and not done:
    out += ["%s=%s" % item for item in wanted.items()]
elif not done:
    out += ["", "[SearchSources]"] + ["%s=%s" % item for item in wanted.items()]
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
echo "Search sources: only the built-in one is checked (stored in $store); the yt-dlp source needs the internet."

cd "$work"
# A portable run: the logs and the default Downloads folder stay in the
# working directory instead of the user's state and download folders.
export VELOTUNE_PORTABLE=1
echo "Working directory: $work (main.dat, yt.dat, yt-dlp.dat, Downloads/)"
echo "Try phrases such as: amber lanterns, glowworm parade, tape loop, rock & roll"

if [ "$headless" = 0 ]; then
    "$build/bin/velotune"
    exit $?
fi

# Headless: show that a phrase gives results, then end the program as a user
# would. Positions are inside the window at its initial size.
"$build/bin/velotune" &
velotune_pid=$!
window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name '^Velotune - ' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && grep -q 'postInitialization' main.dat 2>/dev/null && break
    kill -0 "$velotune_pid" 2>/dev/null || { echo "Velotune ended at start." >&2; exit 1; }
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "The window did not appear." >&2
    exit 1
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
before="$(grep -c 'Search completed' main.dat || true)"
xdotool mousemove $((X + 909)) $((Y + 52)) click 1
sleep 0.3
xdotool key ctrl+a type --delay 40 "$phrase"
sleep 0.6
xdotool key Return
found=""
for _ in $(seq 1 300); do
    if [ "$(grep -c 'Search completed' main.dat || true)" -gt "$before" ]; then
        found="$(grep -o 'Search completed. Found [0-9]* tracks' main.dat | tail -n 1)"
        break
    fi
    sleep 0.2
done
if [ -z "$found" ]; then
    echo "No answer to \"$phrase\" within a minute; see $work/main.dat" >&2
    exit 1
fi
sleep 1
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/demo-search.png"
echo "\"$phrase\": ${found#Search completed. }; screenshot: $work/demo-search.png"

if [ "${VELOTUNE_DEMO_KEEP:-0}" = 1 ]; then
    echo "Velotune keeps running on $DISPLAY; Ctrl+C ends it and the sandbox."
    wait "$velotune_pid"
    exit $?
fi
xdotool mousemove $((X + 28)) $((Y + 14)) click 1
sleep 0.5
xdotool key Down Return
for _ in $(seq 1 150); do
    kill -0 "$velotune_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$velotune_pid" 2>/dev/null; then
    echo "File > Exit did not end Velotune within 30 s; stopping it." >&2
    kill "$velotune_pid" 2>/dev/null || true
fi
status=0
wait "$velotune_pid" || status=$?
velotune_pid=""
echo "Velotune ended (exit code $status); the settings are under $settings."
exit "$status"
