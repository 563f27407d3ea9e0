#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <phonon/phononnamespace.h>

namespace Phonon {
class AudioOutput;
class MediaObject;
} // namespace Phonon

// The application's one audio player: a media object joined to an audio
// output. It plays one address at a time and knows nothing of tracks.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    Phonon::MediaObject *mediaObject() const;
    Phonon::AudioOutput *audioOutput() const;

    qint64 currentTime() const;
    qint64 totalTime() const;
    // The user's volume: the last finite value set here or chosen on the
    // output (its slider), not what the back-end reports at the moment. The
    // VLC back-end reports NaN once its output is torn down (after a stop)
    // and a rounded value after every start; neither is what the user chose.
    qreal volume() const;
    Phonon::State state() const;
    QString errorString() const;
    Phonon::ErrorType errorType() const;
    QString currentUrl() const;
    bool isSeekable() const;

    // The state playback was in before it last went into buffering. The VLC
    // back-end passes through buffering on every start, so "playing entered
    // from buffering" alone does not tell a fresh start from a stall; this
    // does. Up to date by the time stateChanged() reaches listeners.
    Phonon::State stateBeforeBuffering() const { return m_stateBeforeBuffering; }

signals:
    // The current source played to its end. A source that never started
    // playing does not report an end: the back-end follows that with the
    // error state, which is where such a source is dealt with.
    void finished();
    void stateChanged(Phonon::State newState, Phonon::State oldState);
    void tick();
    // The user's volume changed (see volume()).
    void volumeChanged(qreal fVolume);
    void seekableChanged(bool bSeekable);

public slots:
    void pause();
    void play();
    void play(QUrl url);
    void stop();
    void setVolume(qreal fVolume);
    // A position in milliseconds in the current source.
    void seek(qint64 nTime);

private slots:
    void onMediaObjectTick(qint64 nTime);
    void onMediaObjectStateChanged(Phonon::State newState, Phonon::State oldState);
    void onMediaObjectFinished();
    void onOutputVolumeChanged(qreal fVolume);

private:
    void applyVolume();

private:
    Phonon::AudioOutput *m_pAudioOutput;
    Phonon::MediaObject *m_pMediaObject;
    qint64 m_tickInterval = 500;
    Phonon::State m_stateBeforeBuffering = Phonon::StoppedState;
    bool m_sourceStarted = false;
    qreal m_volume = 1.0;
    int m_corrections = 0;
};
