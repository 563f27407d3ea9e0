#include "player/Player.h"

#include "log/Log.h"

#include <phonon/AudioOutput>
#include <phonon/MediaObject>
#include <phonon/MediaSource>
#include <phonon/Path>

#include <cmath>

namespace {
// The back-end reports a set volume back through its own integer steps and
// loudness curve: up to about 1.5 % off. The slider's own steps are 1 %, and
// arrive through setVolume(), not as reports.
const qreal kEchoTolerance = 0.02;
// Corrections of the output's volume in a row without an echo in between.
const int kMaxCorrections = 3;
} // namespace

Player::Player(QObject *parent)
    : QObject(parent)
{
    VT_SCOPE("Player::Player");
    m_pAudioOutput = new Phonon::AudioOutput(Phonon::VideoCategory, this);
    m_pMediaObject = new Phonon::MediaObject(this);
    Phonon::createPath(m_pMediaObject, m_pAudioOutput);
    m_pMediaObject->setTickInterval(m_tickInterval);

    // The bookkeeping slot is connected before the relay so that listeners of
    // the relayed signal already see stateBeforeBuffering() for this change.
    connect(m_pMediaObject, &Phonon::MediaObject::stateChanged, this, &Player::onMediaObjectStateChanged);
    connect(m_pMediaObject, &Phonon::MediaObject::finished, this, &Player::onMediaObjectFinished);
    connect(m_pMediaObject, &Phonon::MediaObject::stateChanged, this, &Player::stateChanged);
    connect(m_pMediaObject, &Phonon::MediaObject::tick, this, &Player::onMediaObjectTick);
    connect(m_pMediaObject, &Phonon::MediaObject::seekableChanged, this, &Player::seekableChanged);
    connect(m_pAudioOutput, &Phonon::AudioOutput::volumeChanged, this, &Player::onOutputVolumeChanged);
    m_pAudioOutput->setVolume(m_volume);
}

Player::~Player() = default;

Phonon::MediaObject *Player::mediaObject() const
{
    VT_LOG << "Phonon::return m_pMediaObject";
    return m_pMediaObject;
}

Phonon::AudioOutput *Player::audioOutput() const
{
    VT_LOG << "Phonon::return m_pAudioOutput";
    return m_pAudioOutput;
}

qint64 Player::currentTime() const
{
    return m_pMediaObject->currentTime();
}

qint64 Player::totalTime() const
{
    return m_pMediaObject->totalTime();
}

qreal Player::volume() const
{
    return m_volume;
}

Phonon::State Player::state() const
{
    return m_pMediaObject->state();
}

QString Player::errorString() const
{
    return m_pMediaObject->errorString();
}

Phonon::ErrorType Player::errorType() const
{
    return m_pMediaObject->errorType();
}

QString Player::currentUrl() const
{
    return m_pMediaObject->currentSource().url().toString();
}

bool Player::isSeekable() const
{
    return m_pMediaObject->isSeekable();
}

void Player::pause()
{
    m_pMediaObject->pause();
}

void Player::play()
{
    m_pMediaObject->play();
}

void Player::play(QUrl url)
{
    VT_SCOPE("Player::play");
    m_sourceStarted = false;
    m_pMediaObject->setCurrentSource(Phonon::MediaSource(url));
    m_pMediaObject->play();
}

void Player::stop()
{
    m_pMediaObject->stop();
}

void Player::setVolume(qreal fVolume)
{
    if (!std::isfinite(fVolume))
        return;
    const qreal previous = m_volume;
    m_volume = qBound(0.0, fVolume, 1.0);
    m_corrections = 0;
    m_pAudioOutput->setVolume(m_volume);
    if (!qFuzzyCompare(1.0 + previous, 1.0 + m_volume))
        emit volumeChanged(m_volume);
}

void Player::seek(qint64 nTime)
{
    m_pMediaObject->seek(qMax<qint64>(0, nTime));
}

void Player::onOutputVolumeChanged(qreal fVolume)
{
    // The back-end's reports are never taken as the user's volume: it
    // reports NaN once its output is torn down (a stop), full volume when it
    // makes a new one (a start), and what was set rounded to its own steps
    // (which would drift at every start if saved).
    if (std::isfinite(fVolume) && qAbs(fVolume - m_volume) <= kEchoTolerance) {
        m_corrections = 0;
        return;
    }
    // Anything else is put right, so the output and the slider (which shows
    // what the output reports) are back at the user's volume. Posted, to stay
    // out of the back-end's own signal; limited, so a back-end that keeps
    // insisting cannot keep this going.
    if (m_corrections >= kMaxCorrections)
        return;
    ++m_corrections;
    QMetaObject::invokeMethod(
        this, [this] { m_pAudioOutput->setVolume(m_volume); }, Qt::QueuedConnection);
}

void Player::applyVolume()
{
    const qreal output = m_pAudioOutput->volume();
    if (!std::isfinite(output) || qAbs(output - m_volume) > kEchoTolerance)
        m_pAudioOutput->setVolume(m_volume);
}

void Player::onMediaObjectTick(qint64 nTime)
{
    Q_UNUSED(nTime);
    emit tick();
}

void Player::onMediaObjectStateChanged(Phonon::State newState, Phonon::State oldState)
{
    if (newState == Phonon::BufferingState && oldState != Phonon::BufferingState)
        m_stateBeforeBuffering = oldState;
    if (newState == Phonon::PlayingState) {
        m_sourceStarted = true;
        // A new output may start from whatever the back-end kept (nothing
        // after a stop): it plays at the user's volume.
        applyVolume();
    }
}

void Player::onMediaObjectFinished()
{
    // The back-end reports an unreachable stream as finished and then as an
    // error; treating that as an end of track as well would skip twice (or,
    // with the track repeating, retry the dead address forever).
    if (!m_sourceStarted) {
        VT_LOG << "Source ended without playing: " << currentUrl();
        return;
    }
    emit finished();
}
