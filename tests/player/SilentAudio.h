#pragma once

class QString;

// Sends the media back-end's sound to nowhere, so playback tests run on a
// machine without a sound card or sound server and still keep real time.
//
// The VLC back-end prefers PulseAudio and does not fall back when no server
// runs; without an audio output it also races through a stream instead of
// playing it. The remedy is per-user configuration under XDG_CONFIG_HOME:
// ALSA's default device becomes the "null" sink, and Phonon is told to prefer
// ALSA's default device over PulseAudio. Call before the first media object
// exists and before settings are first read; it points XDG_CONFIG_HOME at
// configDir (a test's own temporary folder, never the user's), which also
// keeps the tests' settings away from the user's.
namespace SilentAudio {
void install(const QString &configDir);
}
