/*
 * Exposes the MPRIS player interface by forwarding each property and method, except OpenUri, to
 * the MprisService that parents this adaptor. Microsecond values pass through unchanged; the
 * service does the range and track checks.
 */
#include "player/MprisPlayerAdaptor.h"

#include "player/MprisService.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_pService(service)
{
    // Relays the service's seeked signal as the bus signal Seeked, so listeners hear of seeks
    // asked over the bus and of jumps the service detects itself.
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_pService->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_pService->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return m_pService->volume();
}

void MprisPlayerAdaptor::setVolume(double fVolume)
{
    // The service ignores non-finite values and clamps the rest to 0.0 to 1.0.
    m_pService->setVolume(fVolume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_pService->position();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_pService->canSeek();
}

void MprisPlayerAdaptor::Next()
{
    m_pService->next();
}

void MprisPlayerAdaptor::Previous()
{
    m_pService->previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_pService->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_pService->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_pService->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_pService->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_pService->seek(Offset);
}

// The service drops the call when TrackId no longer names the current track, or when Position is
// negative or past the track's length.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    m_pService->setPosition(TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    // No scheme is offered (SupportedUriSchemes is empty).
    Q_UNUSED(Uri);
}
