#pragma once

#include "tabs/SearchSession.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Runs one search on the enabled plug-ins through a search session, the way
// a search tab does. Prints each record as a JSON line as it arrives (a
// record found by its page only carries "page" instead of "link"), a
// plug-in's failure as {"error": "<reason>"}, then {"completed": N} once
// every plug-in asked has reported completion. Or resolves one page address
// and prints {"link", "title", "duration"} or {"error"}.
class SearchRunner : public QObject
{
    Q_OBJECT
public:
    explicit SearchRunner(const QList<SearchPluginFactory> &factories, QObject *parent = nullptr);

    // Plug-ins disabled here are not asked.
    void setEnabled(int index, bool enabled) { m_session.setEnabled(index, enabled); }

    // False when no plug-in can run this kind of search.
    bool start(const QString &query, bool byId);
    // False when no enabled plug-in resolves page addresses.
    bool resolve(const QString &address);

    // Asks every plug-in to stop and waits until each has reported.
    void stop();

    // The run ended with failures and nothing found.
    bool failed() const { return m_errors > 0 && m_records == 0; }

signals:
    void finished(int total);

private:
    void printRecord(const QString &artist, const QString &title, double time, const QString &link,
                     const QString &videoId);
    void printPageRecord(const QString &artist, const QString &title, double time, const QString &page,
                         const QString &videoId);
    void printError(const QString &reason);
    void printCompleted(int total);

    SearchSession m_session;
    QString m_resolving; // the address being resolved
    int m_errors = 0;
    int m_records = 0;
};
