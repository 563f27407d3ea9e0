#!/usr/bin/env bash
# Installs the Debian 12 packages Velotune needs to build, test and run.
# Idempotent and non-interactive; installs only what is missing.
set -euo pipefail

# desktop-file-utils, appstream: the validators the install test runs on the
# installed desktop entry and AppStream data.
# libvlc-bin: its install trigger writes VLC's plug-in cache; without the
# cache every start of the player scans all VLC plug-ins (about 0.35 s).
# dbus: dbus-run-session, the private session bus of the media-key tests.
# libssl-dev: libcrypto's Ed25519, which checks the updater's signature
# (the sandbox signs its test updater with it too).
# fonts-liberation: its Liberation Sans has Arial's metrics (fontconfig maps
# "Arial" to it); the style sheets ask for Arial and their fixed sizes
# assume its widths.
packages=(
    build-essential cmake pkg-config ccache
    qtbase5-dev qtbase5-dev-tools libqt5webkit5-dev libqt5svg5-dev
    libphonon4qt5-dev phonon4qt5-backend-vlc vlc-plugin-base libvlc-bin
    libcpp-httplib-dev libssl-dev ffmpeg
    xvfb xauth trayer xdotool x11-utils imagemagick dbus-x11 dbus
    curl python3 fonts-dejavu-core fonts-liberation
    desktop-file-utils appstream
    yt-dlp
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
