# Sourced: start_xsession starts Xvfb on a free display and trayer as the
# tray host, exports DISPLAY, and stops both when the calling shell exits.
start_xsession() {
    local n=${VELOTUNE_DISPLAY_START:-90}
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do
        n=$((n + 1))
    done
    Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XSESSION_XVFB_PID=$!
    export DISPLAY=":${n}"
    local i
    for i in $(seq 1 100); do
        if xdpyinfo >/dev/null 2>&1; then
            break
        fi
        sleep 0.1
    done
    if ! xdpyinfo >/dev/null 2>&1; then
        echo "Xvfb did not start on ${DISPLAY}" >&2
        return 1
    fi
    trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel --height 24 \
        >/dev/null 2>&1 &
    XSESSION_TRAYER_PID=$!
    trap stop_xsession EXIT
}

stop_xsession() {
    [ -n "${XSESSION_TRAYER_PID:-}" ] && kill "$XSESSION_TRAYER_PID" 2>/dev/null || true
    [ -n "${XSESSION_XVFB_PID:-}" ] && kill "$XSESSION_XVFB_PID" 2>/dev/null || true
}
