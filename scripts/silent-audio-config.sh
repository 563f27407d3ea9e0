#!/usr/bin/env bash
# Writes per-user configuration into DIR that sends the media back-end's sound
# to ALSA's null sink (real-time pace, no sound card or sound server needed).
# Use DIR as XDG_CONFIG_HOME for the program:
#   XDG_CONFIG_HOME=$(scripts/silent-audio-config.sh /tmp/vt-config) build/bin/velotune
# scripts/demo.sh does this on a machine without sound; the playback tests do
# the same for themselves (tests/player/SilentAudio.cpp).
set -euo pipefail
dir="${1:?usage: $0 DIR}"
mkdir -p "$dir/alsa" "$dir/kde.org"
printf 'pcm.!default {\n    type null\n}\n' > "$dir/alsa/asoundrc"
# Phonon's device preference: ALSA "default" (index 2; 1 without the
# PulseAudio plug-in) before PulseAudio (0), as a serialised QList<int>.
cat > "$dir/kde.org/libphonon.conf" <<'CONF'
[AudioOutputDevice]
Category_-1=@Variant(\0\0\0\x7f\0\0\0\vQList<int>\0\0\0\0\x3\0\0\0\x2\0\0\0\x1\0\0\0\0)
CONF
echo "$dir"
