#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

// Drives the search plug-ins for one host (a search tab, velotune-search, the
// benchmark, the plug-in tests): creates the plug-in objects, places them in
// one worker thread of its own, wires their signals, starts and stops
// searches, drops what an earlier search still had queued, and counts the
// completions of the plug-ins asked. Its signals are emitted in the thread
// the session lives in.
//
// All wiring of plug-in members lives in SearchSession.cpp: the members of
// the interface in one table, the optional ones (not every plug-in has them)
// in another, one row per optional feature.
class SearchSession : public QObject
{
    Q_OBJECT
public:
    // The optional features, one per row of the optional wiring table.
    enum Optional {
        StartReport, // the signal _fireStartSearch()
        LinkById,    // getLinkById(QString), answered by findLink / getLinkError
        PageRecords, // _fireRecordPageFound(...): results known by their page address only
        FailureText, // _fireSearchFailed(QString): why a search failed, before _fireSearchError
        Hints,       // _fireSearchHint(QString): advice for the user, such as an outdated helper program
        Resolve,     // resolveLink(videoId, page, maxHeight), answered by linkResolved / linkResolveFailed
        OptionalCount
    };

    explicit SearchSession(QObject *parent = nullptr);
    explicit SearchSession(const QList<SearchPluginFactory> &factories, QObject *parent = nullptr);
    // Ends the worker thread and deletes the plug-in objects in it.
    ~SearchSession() override;

    // Creates one plug-in object per factory (a null factory or object is
    // skipped) and places it in the worker thread.
    void loadPlugins(const QList<SearchPluginFactory> &factories);

    int pluginCount() const { return int(m_plugins.size()); }
    ISearchPlugin *plugin(int index) const;
    bool offers(int index, Optional feature) const;

    // A disabled plug-in is not asked by later searches; all are enabled at
    // first.
    void setEnabled(int index, bool enabled);
    bool isEnabled(int index) const;
    QThread *thread() { return &m_thread; }

    // Each stops whatever runs, then asks the plug-ins: search by words goes
    // to every plug-in, the lookup by video id to those that offer it.
    // Disabled plug-ins are left out. Returns the number of plug-ins asked;
    // with none, finished(0) follows at once.
    int search(const QString &query);
    int lookUpById(const QString &id);

    // Asks a plug-in that offers it for the direct media address of a page;
    // the answer comes as linkResolved or linkResolveFailed with the same
    // video id. maxHeight 0 asks for sound only. Resolutions run beside
    // searches: a stop or a new search does not end them. False when the
    // plug-in cannot resolve.
    bool resolve(int index, const QString &videoId, const QString &page, int maxHeight);
    // The first enabled plug-in that can resolve page addresses, or -1.
    int resolver() const;

    // Asks every plug-in to stop and waits until each has reported its
    // completion, then ends the worker thread. A request that the thread
    // never got to is dropped and no longer awaited.
    void stop();
    bool isStopping() const { return m_stopping; }

    // False while answers of an earlier search may still be queued.
    bool acceptingResults() const { return m_staleBarriers == 0; }
    // Every plug-in asked by the current request has reported completion.
    bool allCompleted() const { return m_completed == m_asked; }

    // Stops, deletes the plug-in objects in their thread and ends it; false
    // if the thread did not end within the limit (-1: no limit).
    bool finish(int timeoutMs = -1);

signals:
    // Answers of the plug-ins; `plugin` is the index of the one that sent it.
    void searchStarted(int plugin);
    void recordFound(const QString &artist, const QString &title, double time, const QString &link,
                     const QString &videoId, int plugin);
    void searchCompleted(int count, int plugin);
    void searchError(int errorCode, int plugin);
    // A result known by its web page address; the stream address is found
    // when the row is used.
    void pageRecordFound(const QString &artist, const QString &title, double time, const QString &page,
                         const QString &videoId, int plugin);
    void searchFailed(const QString &reason, int plugin);
    void hint(const QString &text, int plugin);
    void searchStopped(int plugin);
    void linkFound(const QString &link, int plugin);
    void linkError(const QString &link, int plugin);
    void linkResolved(const QString &videoId, const QString &link, const QString &title, double duration,
                      const QString &headers, int plugin);
    void linkResolveFailed(const QString &videoId, const QString &reason, int plugin);
    // Once per request, after the last plug-in asked has completed (or its
    // request was dropped by a stop): the records counted by all of them.
    void finished(int total);

private slots:
    void onSearchStarted();
    void onRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                       const QString &videoId);
    void onSearchComplete(int count);
    void onSearchError(int errorCode);
    void onPageRecordFound(const QString &artist, const QString &title, double time, const QString &page,
                           const QString &videoId);
    void onSearchFailed(const QString &reason);
    void onHint(const QString &text);
    void onSearchStopped();
    void onLinkFound(const QString &link);
    void onLinkError(const QString &link);
    void onLinkResolved(const QString &videoId, const QString &link, const QString &title, double duration,
                        const QString &headers);
    void onLinkResolveFailed(const QString &videoId, const QString &reason);

private:
    struct Plugin;

    // Stops the running search and opens a new request: the stale-result
    // barrier goes up and the worker thread starts.
    void beginRequest();
    // Posts one plug-in's part of the current request to its thread.
    void postRequest(Plugin &entry, const std::function<void(ISearchPlugin *)> &call);
    bool stopWithin(QDeadlineTimer deadline);
    void onStaleResultsPassed();
    void maybeFinished();
    void finishIfNoneAsked();
    int senderIndex() const;

    QThread m_thread;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    bool m_stopping = false;
    int m_asked = 0;
    int m_completed = 0;
    int m_total = 0;
    bool m_finishedSent = true;
    // Answers of a stopped search can still be queued toward the session
    // when the next one starts; everything queued before this marker is
    // dropped.
    int m_staleBarriers = 0;
};
