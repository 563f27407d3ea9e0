#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

// Hosts one plug-in object the way a search tab does: in a worker thread of
// its own, reporting through queued signals to this object in the test's
// thread.
class PluginHarness : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        QString artist;
        QString title;
        double time = 0;
        QString link;
        QString videoId;
    };

    explicit PluginHarness(SearchPluginFactory factory);
    ~PluginHarness() override;

    ISearchPlugin *plugin() const { return m_plugin; }
    void startSearch(const QString &query);
    void startLinkById(const QString &id);

    // Ends the worker thread cooperatively and deletes the plug-in object
    // there; false if the thread did not end within the limit.
    bool finish(int timeoutMs = 10000);

    QList<Record> records;
    QList<int> completions;
    int starts = 0;
    int stops = 0;

private slots:
    void onStarted() { ++starts; }
    void onRecord(const QString &artist, const QString &title, double time, const QString &link,
                  const QString &videoId)
    {
        records.append({artist, title, time, link, videoId});
    }
    void onCompleted(int count) { completions.append(count); }
    void onStopped() { ++stops; }

private:
    QThread m_thread;
    ISearchPlugin *m_plugin = nullptr;
};
