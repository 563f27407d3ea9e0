#pragma once

#include <QSharedMemory>
#include <QString>

class QLocalServer;

// Keeps one copy of the program per user. The first copy holds a shared
// memory segment for its whole life and answers on a local server; a second
// copy finds the segment taken, knocks on the server (which brings the first
// copy's window to the front) and ends.
//
// Both names carry the user's id, so two users on one machine each run
// their own copy. A copy that was killed leaves its segment and its socket
// file behind on Linux; neither blocks the next start.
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

    static QString key();
    static QString serverName();

private:
    QSharedMemory m_memory;
};
