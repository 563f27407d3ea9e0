#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QList>
#include <QObject>
#include <QString>

class QThread;

// Runs one search on every loaded plug-in, the way a search tab does: the
// plug-in objects live in one worker thread and report through queued
// signals. Prints each record as a JSON line as it arrives, then
// {"completed": N} once every plug-in has reported completion.
class SearchRunner : public QObject
{
    Q_OBJECT
public:
    explicit SearchRunner(const QList<SearchPluginFactory> &factories, QObject *parent = nullptr);
    ~SearchRunner() override;

    // False when no plug-in can run this kind of search.
    bool start(const QString &query, bool byId);

    // Asks every plug-in to stop and waits until each has reported.
    void stop();

signals:
    void search(const QString &query);
    void startFindLink(const QString &id);
    void finished(int total);

private slots:
    void recordFound(const QString &artist, const QString &title, double time, const QString &link,
                     const QString &videoId);
    void searchCompleted(int count);

private:
    void shutDown();

    QThread *m_pThread;
    QList<ISearchPlugin *> m_plugins;
    int m_running = 0;
    int m_total = 0;
};
