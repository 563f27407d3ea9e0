#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include <phonon/phononnamespace.h>

class Player;

// The player on the desktop's session bus (MPRIS 2), so media keys, the
// panel's player controls and remote controls reach it. It reports what the
// player does and forwards what the desktop asks; which track comes next is
// the window's choice, given here as functions.
class MprisService : public QObject
{
    Q_OBJECT
public:
    // What the desktop may ask of the window.
    struct Controls {
        std::function<void()> playCurrent; // Play with nothing loaded or stopped
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void()> raise;
        std::function<void()> quit;
    };

    static QString serviceName();
    static QString objectPath();

    MprisService(Player *pPlayer, Controls controls, QObject *parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the bus name (a per-process name when
    // another copy holds it). False without a bus: the program runs on
    // without the service.
    bool registerOn(QDBusConnection connection);
    QString busName() const { return m_busName; }

    // A track started: its row's artist (usually empty), title, duration
    // text ("mm:ss") and address.
    void setTrack(const QString &strArtist, const QString &strTitle, const QString &strDuration, const QUrl &url);

    // ---- For the adaptors ----
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double fVolume);
    qlonglong position() const; // microseconds
    bool canSeek() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong nOffsetUs);
    void setPosition(const QDBusObjectPath &trackId, qlonglong nPositionUs);
    void raise();
    void quit();

signals:
    // The position jumped (a seek from here or the window's slider).
    void seeked(qlonglong nPositionUs);

private:
    void onStateChanged(Phonon::State newState);
    void onTick();
    void propertyChanged(const QString &strName, const QVariant &value);
    void flushChanges();
    qint64 lengthMs() const;

    Player *m_pPlayer;
    Controls m_controls;
    QDBusConnection m_connection;
    QString m_busName;

    QString m_status = QStringLiteral("Stopped");
    quint64 m_trackNumber = 0;
    QString m_artist;
    QString m_title;
    QString m_url;
    qint64 m_durationMs = 0; // from the row's text; the player's own once it plays

    // Changes of the Player interface's properties, sent together once the
    // current event has been handled.
    QVariantMap m_pending;
    QTimer m_flush;

    // Jumps of the position between ticks are reported as seeks.
    qint64 m_lastPositionMs = -1;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceOwnSeek;
};
