#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QString>

#include <atomic>

class QByteArray;
class QDomNode;
class QEventLoop;
class QNetworkReply;
class QThread;

// The search plug-in object: pages through the video feed and resolves a
// playable media address for every entry. Everything runs synchronously in
// the thread the object lives in, with local event loops for the network
// waits; StopSearch may be called from any thread and ends a pending wait.
class YouTubeSearch : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
public:
    YouTubeSearch();
    ~YouTubeSearch() override;

signals:
    void _fireStartSearch();
    void _fireSearchComplete(int count) override;
    void _fireRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                          const QString &videoId) override;
    void _fireSearchError(int iErrorCode) override;
    void _fireSearchStoped() override;
    void findLink(const QString &link);
    void getLinkError(const QString &link);

public slots:
    void StartSearch(const QString &query) override;
    void StopSearch(bool wait) override;
    void addToThread(QThread *thread) override;
    void getLinkById(const QString &id);

private:
    void search(const QString &query, bool byId, int linkAttempts);
    QString constructQueryUrl(const QString &query, int start, int count);
    bool getDataFromUrl(const QString &url, QByteArray *data);
    bool parseVideoEntries(const QByteArray &data, int *count);
    bool parseMediaGroup(const QDomNode &group);

    bool getVideoLinks(const QString &id, QString *link);
    bool convertLink(const QString &piece, QString *link);
    bool isUrlAvailable(const QString &url, int *status, int redirectsLeft = MaxRedirects);

    // Runs a local event loop until the reply finishes, the limit runs out
    // or StopSearch ends it. With idleLimit the limit counts from the last
    // data received rather than from the start. True if the reply finished.
    bool waitForReply(QNetworkReply *reply, int limitMs, bool idleLimit);

    static constexpr int FetchIdleLimitMs = 30000;
    static constexpr int CheckLimitMs = 2000;
    static constexpr int MaxRedirects = 5;

    QString m_query;
    std::atomic_bool m_stopRequested{false};
    std::atomic_bool m_busy{false};
    int m_linkAttempts = 0;
    QNetworkAccessManager m_manager;
    QEventLoop *m_pWaitLoop = nullptr;
    QMutex m_waitLock; // guards m_pWaitLoop between the worker and StopSearch
};
