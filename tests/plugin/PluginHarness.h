#pragma once

#include "tabs/SearchSession.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Hosts one plug-in object the way a search tab does, through a search
// session: in a worker thread of its own, reporting through queued signals
// to this object in the test's thread.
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

    ISearchPlugin *plugin() const { return m_session.plugin(0); }
    void startSearch(const QString &query);
    void startLinkById(const QString &id);

    // Ends the worker thread cooperatively and deletes the plug-in object
    // there; false if the thread did not end within the limit.
    bool finish(int timeoutMs = 10000);

    QList<Record> records;
    QList<int> completions;
    QStringList failures; // the reasons of failed searches
    int starts = 0;
    int stops = 0;

private:
    SearchSession m_session;
};
