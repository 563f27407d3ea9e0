#pragma once

#include <QList>

#include <functional>

class QObject;

// The part of the platform layer that the command-line tools share with the
// program (core library: no GUI).
namespace Platform {

// Runs `handler` from the event loop when one of the signals (SIGTERM,
// SIGINT) arrives, for as long as `context` lives; signals that arrive
// together run it once. The signal handler itself only writes a byte to a
// pipe, the one thing it may safely do. False when the signals can not be
// watched. Call from the main thread once the application object exists.
bool onSignals(const QList<int> &signalNumbers, QObject *context, const std::function<void()> &handler);

} // namespace Platform
