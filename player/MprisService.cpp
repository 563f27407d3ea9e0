#include "player/MprisService.h"

#include "log/Log.h"
#include "player/MprisPlayerAdaptor.h"
#include "player/MprisRootAdaptor.h"
#include "player/Player.h"
#include "plugin_api/TrackTitle.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <cmath>

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Ticks come about four times a second; a position further than this from
// where playing on would have taken it was moved by a seek.
const qint64 kJumpMs = 1500;
// The back-end goes on reporting the old position for a moment after a seek.
const qint64 kSeekSettleMs = 1000;

bool isPlaying(Phonon::State state)
{
    return state == Phonon::PlayingState || state == Phonon::BufferingState;
}

// "mm:ss" or "h:mm:ss" as milliseconds; 0 when it is not a time.
qint64 parseDuration(const QString &strText)
{
    qint64 nSeconds = 0;
    const QStringList parts = strText.split(QLatin1Char(':'));
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 0)
            return 0;
        nSeconds = nSeconds * 60 + n;
    }
    return nSeconds * 1000;
}
} // namespace

QString MprisService::serviceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.velotune");
}

QString MprisService::objectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

MprisService::MprisService(Player *pPlayer, Controls controls, QObject *parent)
    : QObject(parent)
    , m_pPlayer(pPlayer)
    , m_controls(std::move(controls))
    , m_connection(QString())
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);

    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &MprisService::flushChanges);

    connect(m_pPlayer, &Player::stateChanged, this,
            [this](Phonon::State newState, Phonon::State) { onStateChanged(newState); });
    connect(m_pPlayer, &Player::tick, this, &MprisService::onTick);
    connect(m_pPlayer, &Player::volumeChanged, this,
            [this](qreal fVolume) { propertyChanged(QStringLiteral("Volume"), double(fVolume)); });
    connect(m_pPlayer, &Player::seekableChanged, this,
            [this](bool bSeekable) { propertyChanged(QStringLiteral("CanSeek"), bSeekable); });
}

MprisService::~MprisService()
{
    if (m_busName.isEmpty())
        return;
    m_connection.unregisterService(m_busName);
    m_connection.unregisterObject(objectPath());
}

bool MprisService::registerOn(QDBusConnection connection)
{
    VT_SCOPE("MprisService::registerOn");
    if (!connection.isConnected()) {
        VT_LOG << "No session bus: media keys stay with the desktop";
        return false;
    }
    if (!connection.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        VT_LOG << "Can not export the player on the session bus: " << connection.lastError().message();
        return false;
    }
    // A second copy (started apart from the single-instance guard, say)
    // takes a name of its own, as the desktop's player controls expect.
    QString name = serviceName();
    if (!connection.registerService(name)) {
        name = serviceName() + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!connection.registerService(name)) {
            VT_LOG << "Can not take a player name on the session bus: " << connection.lastError().message();
            connection.unregisterObject(objectPath());
            return false;
        }
    }
    m_connection = connection;
    m_busName = name;
    VT_LOG << "Player on the session bus as " << name;
    return true;
}

void MprisService::setTrack(const QString &strArtist, const QString &strTitle, const QString &strDuration,
                            const QUrl &url)
{
    ++m_trackNumber;
    m_title = strTitle;
    // Rows keep no artist: named as the plug-ins and the saved files' tags
    // name it, from the title.
    m_artist = strArtist.trimmed();
    if (m_artist.isEmpty())
        m_artist = TrackTitle::artistOf(strTitle).trimmed();
    m_url = url.toString();
    m_durationMs = parseDuration(strDuration);
    m_lastPositionMs = -1;
    propertyChanged(QStringLiteral("Metadata"), metadata());
}

// ---- Properties ----

QString MprisService::playbackStatus() const
{
    return m_status;
}

qint64 MprisService::lengthMs() const
{
    return m_durationMs;
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    if (m_trackNumber == 0)
        return map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/velotune/track/%1").arg(m_trackNumber))));
    const qint64 nLength = lengthMs();
    if (nLength > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(nLength) * 1000);
    map.insert(QStringLiteral("xesam:title"), m_title);
    if (!m_artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{m_artist});
    if (!m_url.isEmpty())
        map.insert(QStringLiteral("xesam:url"), m_url);
    return map;
}

double MprisService::volume() const
{
    return m_pPlayer->volume();
}

void MprisService::setVolume(double fVolume)
{
    if (std::isfinite(fVolume))
        m_pPlayer->setVolume(qBound(0.0, fVolume, 1.0));
}

qlonglong MprisService::position() const
{
    if (m_trackNumber == 0)
        return 0;
    return qlonglong(qMax<qint64>(0, m_pPlayer->currentTime())) * 1000;
}

bool MprisService::canSeek() const
{
    return m_trackNumber > 0 && m_pPlayer->isSeekable();
}

// ---- Methods ----

void MprisService::play()
{
    const Phonon::State state = m_pPlayer->state();
    if (isPlaying(state))
        return;
    if (state == Phonon::PausedState)
        m_pPlayer->play();
    else if (m_controls.playCurrent)
        m_controls.playCurrent();
}

void MprisService::pause()
{
    if (isPlaying(m_pPlayer->state()))
        m_pPlayer->pause();
}

void MprisService::playPause()
{
    if (isPlaying(m_pPlayer->state()))
        m_pPlayer->pause();
    else
        play();
}

void MprisService::stop()
{
    m_pPlayer->stop();
}

void MprisService::next()
{
    if (m_controls.next)
        m_controls.next();
}

void MprisService::previous()
{
    if (m_controls.previous)
        m_controls.previous();
}

void MprisService::seek(qlonglong nOffsetUs)
{
    if (!canSeek())
        return;
    qint64 nTarget = qMax<qint64>(0, m_pPlayer->currentTime() + nOffsetUs / 1000);
    const qint64 nLength = lengthMs();
    // Past the end is the next track.
    if (nLength > 0 && nTarget > nLength) {
        next();
        return;
    }
    m_pPlayer->seek(nTarget);
    m_lastPositionMs = -1;
    m_sinceOwnSeek.restart();
    emit seeked(qlonglong(nTarget) * 1000);
}

void MprisService::setPosition(const QDBusObjectPath &trackId, qlonglong nPositionUs)
{
    // A request meant for a track that has already been replaced is dropped.
    const QVariant current = metadata().value(QStringLiteral("mpris:trackid"));
    if (!current.isValid() || current.value<QDBusObjectPath>().path() != trackId.path())
        return;
    const qint64 nLength = lengthMs();
    if (nPositionUs < 0 || (nLength > 0 && nPositionUs / 1000 > nLength) || !canSeek())
        return;
    m_pPlayer->seek(nPositionUs / 1000);
    m_lastPositionMs = -1;
    m_sinceOwnSeek.restart();
    emit seeked(nPositionUs);
}

void MprisService::raise()
{
    if (m_controls.raise)
        m_controls.raise();
}

void MprisService::quit()
{
    // After the reply has gone out.
    if (m_controls.quit)
        QTimer::singleShot(0, this, m_controls.quit);
}

// ---- Following the player ----

void MprisService::onStateChanged(Phonon::State newState)
{
    QString status = m_status;
    if (isPlaying(newState))
        status = QStringLiteral("Playing");
    else if (newState == Phonon::PausedState)
        status = QStringLiteral("Paused");
    else if (newState == Phonon::StoppedState || newState == Phonon::ErrorState)
        status = QStringLiteral("Stopped");
    // Loading between two tracks changes nothing the desktop shows. A
    // stop, a new source or an error start the position afresh; a pause or
    // a stall only hold it.
    if (newState == Phonon::StoppedState || newState == Phonon::LoadingState || newState == Phonon::ErrorState)
        m_lastPositionMs = -1;
    if (status == m_status)
        return;
    m_status = status;
    propertyChanged(QStringLiteral("PlaybackStatus"), m_status);
}

void MprisService::onTick()
{
    const qint64 nTotal = m_pPlayer->totalTime();
    if (m_trackNumber > 0 && nTotal > 0 && nTotal != m_durationMs && m_pPlayer->state() == Phonon::PlayingState) {
        // The back-end knows the length better than the row's text.
        m_durationMs = nTotal;
        propertyChanged(QStringLiteral("Metadata"), metadata());
    }

    // The back-end goes on reporting the old position for a moment after a
    // seek asked from here (already announced).
    if (m_sinceOwnSeek.isValid() && m_sinceOwnSeek.elapsed() < kSeekSettleMs)
        return;
    const qint64 nPosition = m_pPlayer->currentTime();
    if (m_lastPositionMs >= 0 && m_sinceTick.isValid()) {
        // Playing moves the position on by at most the time passed (less
        // while it stalls); anything else was a seek, the window's slider's.
        const qint64 nFurthest = m_lastPositionMs + m_sinceTick.elapsed() + kJumpMs;
        if (nPosition > nFurthest || nPosition < m_lastPositionMs - kJumpMs)
            emit seeked(qlonglong(nPosition) * 1000);
    }
    m_lastPositionMs = nPosition;
    m_sinceTick.restart();
}

void MprisService::propertyChanged(const QString &strName, const QVariant &value)
{
    m_pending.insert(strName, value);
    m_flush.start();
}

void MprisService::flushChanges()
{
    if (m_busName.isEmpty() || m_pending.isEmpty()) {
        m_pending.clear();
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << m_pending << QStringList();
    m_pending.clear();
    m_connection.send(signal);
}
