#pragma once

#include <QSharedMemory>
#include <QString>

class QLocalServer;

// Keeps one copy of the program per user and settings store. The first copy
// holds a shared memory segment for its whole life and answers on a local
// server; a second copy finds the segment taken, knocks on the server (which
// brings the first copy's window to the front) and ends.
//
// Both live in the user's runtime folder ($XDG_RUNTIME_DIR), else in the
// settings store's own folder, and their names carry the user's id and the
// settings file: two copies that would save into the same store always meet,
// whatever temporary folder each was given. A copy that was killed leaves its
// segment and its socket file behind on Linux; neither blocks the next start.
class SingleInstance
{
public:
    SingleInstance();

    // Takes the guard; false when another copy of this user holds it.
    bool acquire();

    // The second copy's knock: connect to the running copy's server and wait
    // at most nWaitMsec; nothing is sent, the connection itself is the message.
    static void knock(int nWaitMsec = 3000);

    // Makes the server listen under serverName(). A name left behind by a
    // killed copy (its socket refuses connections) is removed first.
    static bool listen(QLocalServer *server);

    // The segment's native key: a key file in the guard's folder.
    static QString key();
    // The local server's socket path in the guard's folder.
    static QString serverName();

private:
    QSharedMemory m_memory;
};
