#pragma once

#include "net/ReplyWait.h"
#include "plugin_api/ISearchPlugin.h"

#include <QList>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PageLinkResolver;
class QByteArray;
class QDomNode;
class QNetworkReply;
class QThread;

// The search plug-in object: pages through the video feed and resolves a
// playable media address for every entry, several entries of a page at
// once. It runs in the thread the object lives in, with local event loops
// for the network waits; StopSearch may be called from any thread and ends
// a pending wait.
class YouTubeSearch : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
    // How many entries of a feed page have their links resolved at once,
    // each request on a connection of its own; 1 resolves them one after
    // another. Takes effect from the next search.
    Q_PROPERTY(int linkConcurrency READ linkConcurrency WRITE setLinkConcurrency)
public:
    // The codes of _fireSearchError.
    enum ErrorCode { ServiceUnreachable = 1, ServiceError = 2 };

    YouTubeSearch();
    ~YouTubeSearch() override;

    static constexpr int DefaultLinkConcurrency = KESTREL_LINK_CONCURRENCY;
    static constexpr int MaxLinkConcurrency = 16;
    int linkConcurrency() const { return m_linkConcurrency; }
    void setLinkConcurrency(int count);

signals:
    void _fireStartSearch();
    void _fireSearchComplete(int count) override;
    void _fireRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                          const QString &videoId) override;
    void _fireSearchError(int iErrorCode) override;
    void _fireSearchStoped() override;
    void findLink(const QString &link);
    void getLinkError(const QString &link);
    // Why a search found nothing because the feed could not be read, just
    // before _fireSearchError; an empty feed is no failure.
    void _fireSearchFailed(const QString &reason);

public slots:
    void StartSearch(const QString &query) override;
    void StopSearch(bool wait) override;
    void addToThread(QThread *thread) override;
    void getLinkById(const QString &id);

private:
    // What a feed entry's media group says, before its link is resolved.
    struct Entry
    {
        QString title;
        QString artist;
        QString durationText;
        QString videoId;
    };
    // Why a feed page could not be read; no code for a stop or a page that
    // was cut off for its size.
    struct FetchFailure
    {
        int code = 0;
        QString reason;
    };

    void search(const QString &query, bool byId, int linkAttempts);
    void setBusy(bool busy);
    QString constructQueryUrl(const QString &query, int start, int count);
    bool getDataFromUrl(const QString &url, QByteArray *data, FetchFailure *failure);
    bool parseVideoEntries(const QByteArray &data, int *count);
    bool parseMediaGroup(const QDomNode &group, Entry *entry);
    // Emits the entry's record if it has everything a record needs.
    bool emitRecord(const Entry &entry, const QString &link);

    // Runs a local event loop until the page's links are resolved or
    // StopSearch ends it. True if they were.
    bool waitForLinks(PageLinkResolver *page);
    // The manager for each of count entries resolved at once.
    QList<QNetworkAccessManager *> linkManagers(int count);

    static constexpr int FetchIdleLimitMs = 30000;
    // Qt's connections per server and manager.
    static constexpr int ConnectionsPerManager = 6;

    QString m_query;
    std::atomic_bool m_stopRequested{false};
    std::atomic_bool m_busy{false};
    QMutex m_busyLock;     // with m_idle: StopSearch(true) waits for the search's end
    QWaitCondition m_idle; // woken when m_busy is cleared
    int m_linkAttempts = 0;
    int m_pageConcurrency = 1; // entries at once in the current search
    int m_recordsReported = 0; // in the current search
    std::atomic_int m_linkConcurrency{DefaultLinkConcurrency};
    std::unique_ptr<QNetworkAccessManager> m_manager; // during a search
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_linkManagers;
    ReplyWait m_replyWait; // the worker's waits, which StopSearch cancels
};
