#pragma once

#include "tabs/SearchSession.h"

#include <QList>
#include <QObject>
#include <QString>

// Runs one search on every loaded plug-in through a search session, the way
// a search tab does. Prints each record as a JSON line as it arrives, then
// {"completed": N} once every plug-in asked has reported completion.
class SearchRunner : public QObject
{
    Q_OBJECT
public:
    explicit SearchRunner(const QList<SearchPluginFactory> &factories, QObject *parent = nullptr);

    // False when no plug-in can run this kind of search.
    bool start(const QString &query, bool byId);

    // Asks every plug-in to stop and waits until each has reported.
    void stop();

signals:
    void finished(int total);

private:
    void printRecord(const QString &artist, const QString &title, double time, const QString &link,
                     const QString &videoId);
    void printCompleted(int total);

    SearchSession m_session;
};
