#pragma once

#include "net/ReplyWait.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

// Process-wide background thread that sends usage pings one at a time.
// Callers only append an address; nothing waits for a ping.
class Pinger : public QThread
{
    Q_OBJECT
public:
    // A ping that gets no answer within this time is aborted and logged as a
    // reply error, so a silent server cannot hold the queue or the exit.
    static constexpr int ReplyTimeoutMsec = 10000;
    // An answer is a short text; a larger one is cut off as it arrives.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;
    // Idle poll interval; addTask and stop wake the thread earlier.
    static constexpr int IdleSleepMsec = 1000;

    static Pinger *instance();
    static bool destroy();

    // The addresses of the three usage events, on the vendor's host.
    static QString activeSearchUrl(const QString &strQuery);
    static QString playUrl();
    static QString downloadUrl();

    void addTask(const QString &url);
    // The user's choice to send usage statistics. Switched off, addresses
    // are dropped as they are added, and those still queued go too.
    void setEnabled(bool bEnabled);
    bool isEnabled() const { return m_bEnabled; }
    void stop();
    // Aborts and deletes the current reply, if any.
    void deleteReply();

signals:
    void onResponse(QString url, QString response);

protected:
    void run() override;

private:
    Pinger();
    ~Pinger() override;

    bool takeNext(QString &strUrl);
    void sendPing(QNetworkAccessManager &manager, const QString &strUrl);

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bEnabled{true};
    QNetworkReply *m_pReply = nullptr;
    ReplyWait m_replyWait;
    QStringList m_queue;
    QMutex m_queueLock;
    QWaitCondition m_wake;
};
