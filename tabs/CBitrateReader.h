#pragma once

#include "net/ReplyWait.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// Estimates the size and the audio bitrate class of found tracks from their
// stream's announced length (a HEAD request per track), in its own thread.
class CBitrateReader : public QThread
{
    Q_OBJECT
public:
    // A HEAD request that gets no answer within this time counts as failed.
    static constexpr int ReplyTimeoutMsec = 10000;
    static constexpr int IdleSleepMsec = 1500;

    explicit CBitrateReader(QObject *parent = nullptr);
    ~CBitrateReader() override;

    // The MP3 bitrate step (kbit/s) nearest below the measured rate.
    static int bitrateClass(qint64 iSize, double fDuration);

    void stop();

public slots:
    void addedRecord(int iID, QString sLink, double fDuration);

signals:
    void bitrateReaded(int iID, qint64 iSize, int iBitrate);

protected:
    void run() override;

private:
    struct Record
    {
        int id;
        QString link;
        double duration;
    };

    bool takeNext(Record &record);

    ReplyWait m_replyWait;
    QList<Record> m_queue;
    QMutex m_queueLock;
    QWaitCondition m_wake;
    std::atomic<bool> m_bStop{false};
};
