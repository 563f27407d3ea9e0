#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

// Resolves the playable address of one feed entry without blocking: fetches
// the video's information, then checks the candidate addresses (highest
// format first, at most two, each 302 hop a check of its own) until one
// answers 200, and starts over for as many attempts as it was given. One
// request at a time, in that order, through the manager it was given; the
// replies drive it from the event loop of the thread it lives in.
//
// It can be started again for the next entry once it has reported done().
class EntryLinkResolver : public QObject
{
    Q_OBJECT
public:
    // Sends nothing once stopRequested is set; the owner then abort()s it.
    EntryLinkResolver(QNetworkAccessManager *manager, const std::atomic_bool &stopRequested,
                      QObject *parent = nullptr);
    ~EntryLinkResolver() override;

    void start(const QString &videoId, int attempts);
    // Ends the request in flight; done() is not reported for this entry.
    void abort();
    bool isRunning() const { return m_running; }

    static constexpr int FetchIdleLimitMs = 30000;
    static constexpr int CheckLimitMs = 2000;
    static constexpr int MaxRedirects = 5;

signals:
    // Once per start(); an empty link when no candidate answered.
    void done(const QString &link);

private:
    void fetchInformation();
    void onInformation();
    void checkNextCandidate();
    void check(const QString &url, int redirectsLeft);
    void onChecked();
    void onTimeout();
    void candidateFailed();
    void attemptFailed();
    void finish(const QString &link);
    // Stops listening to the reply in flight and lets it go.
    void dropReply();

    QNetworkAccessManager *m_manager;
    const std::atomic_bool &m_stopRequested;
    QString m_videoId;
    int m_attemptsLeft = 0;
    bool m_running = false;
    QStringList m_candidates;
    int m_nextCandidate = 0;
    QString m_address;     // the rebuilt address being checked
    QUrl m_checking;       // the address of the check in flight (a redirect hop)
    int m_redirectsLeft = 0;
    QStringList m_failed;
    QNetworkReply *m_reply = nullptr;
    QTimer m_limit;
    QElapsedTimer m_clock;
};
