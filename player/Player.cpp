#include "player/Player.h"

#include "log/Log.h"

#include <phonon/AudioOutput>
#include <phonon/MediaObject>
#include <phonon/MediaSource>
#include <phonon/Path>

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
    return m_pAudioOutput->volume();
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
    m_pAudioOutput->setVolume(fVolume);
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
    if (newState == Phonon::PlayingState)
        m_sourceStarted = true;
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
