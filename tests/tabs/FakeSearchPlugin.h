#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// Waits without running the event loop, so whatever the worker thread sends
// stays queued toward the receiver.
bool waitWithoutEvents(const std::function<bool()> &condition, int msec);

// An in-process search plug-in for tests. Its answers are set per plug-in
// (by creation order) and query before a search starts; it reports them in
// the thread it was placed in, as a real plug-in does.
class FakeSearchPlugin : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
public:
    FakeSearchPlugin();
    ~FakeSearchPlugin() override;

    static ISearchPlugin *create() { return new FakeSearchPlugin; }

    // Forget every answer, hold and count of earlier tests.
    static void reset();
    static void answer(int nPlugin, const QString &query, const QStringList &titles);
    // Plug-in nPlugin does not complete until release() (or a stop).
    static void holdCompletion(int nPlugin);
    static void release();

    static QList<FakeSearchPlugin *> instances();
    static int completions();
    static int emittedRecords();
    static QStringList startedQueries();
    static QStringList lookedUpIds();

    QThread *searchThread() const { return m_searchThread; }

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
    void run(const QString &query);

    int m_index;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    std::atomic<QThread *> m_searchThread{nullptr};
};

// A plug-in with only the interface's members: no start report and no
// lookup by video id.
class MinimalSearchPlugin : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
public:
    static ISearchPlugin *create() { return new MinimalSearchPlugin; }

signals:
    void _fireSearchComplete(int count) override;
    void _fireRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                          const QString &videoId) override;
    void _fireSearchError(int iErrorCode) override;
    void _fireSearchStoped() override;

public slots:
    void StartSearch(const QString &query) override;
    void StopSearch(bool wait) override;
    void addToThread(QThread *thread) override;
};
