/*
 * Command-line front for a SearchSession that prints one compact JSON object per line on stdout:
 * found records, page records, errors, a resolved link, and a final "completed" count. Hints go to
 * stderr instead. start() runs a search by text or by id, and resolve() hands a single address to
 * the session's resolver plug-in. Either way the caller waits for finished, which carries the
 * session's total for a search, or 1 or 0 for a resolve. m_records and m_errors count what was
 * printed.
 */
#include "tools/SearchRunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <QJsonValue>

namespace {
void printLine(const QJsonObject &object)
{
    // Compact JSON holds no newlines, so each object stays on exactly one output line.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Line by line, so a reader of the pipe sees each record as it arrives.
    std::fflush(stdout);
}
} // namespace

SearchRunner::SearchRunner(const QList<SearchPluginFactory> &factories, QObject *parent)
    : QObject(parent)
    , m_session(factories)
{
    connect(&m_session, &SearchSession::recordFound, this, &SearchRunner::printRecord);
    connect(&m_session, &SearchSession::pageRecordFound, this, &SearchRunner::printPageRecord);
    connect(&m_session, &SearchSession::searchFailed, this, &SearchRunner::printError);
    connect(&m_session, &SearchSession::hint, this, [](const QString &text) {
        std::fprintf(stderr, "velotune-search: hint: %s\n", text.toLocal8Bit().constData());
    });
    connect(&m_session, &SearchSession::finished, this, &SearchRunner::printCompleted);
    connect(&m_session, &SearchSession::linkResolved, this,
            [this](const QString &videoId, const QString &link, const QString &title, double duration) {
                // Answers for other ids are ignored; m_resolving holds the address given to
                // resolve(), which stands as the id.
                if (videoId != m_resolving)
                    return;
                ++m_records;
                // A duration of 0 or less is written as JSON null rather than a number.
                printLine(QJsonObject{{QStringLiteral("link"), link},
                                      {QStringLiteral("title"), title},
                                      // Not every page tells its duration.
                                      {QStringLiteral("duration"), duration > 0 ? QJsonValue(duration) : QJsonValue()}});
                // A resolve ends with one record, so finished carries 1.
                emit finished(1);
            });
    connect(&m_session, &SearchSession::linkResolveFailed, this, [this](const QString &videoId, const QString &reason) {
        if (videoId != m_resolving)
            return;
        printError(reason);
        // The error line comes first, then finished(0) ends the run with no records.
        emit finished(0);
    });
}

bool SearchRunner::resolve(const QString &address)
{
    // A negative resolver index means no plug-in can resolve; nothing is started and the caller
    // gets false.
    const int plugin = m_session.resolver();
    if (plugin < 0)
        return false;
    // A pasted address has no video id of its own; the address stands in.
    m_resolving = address;
    return m_session.resolve(plugin, address, address, 0);
}

bool SearchRunner::start(const QString &query, bool byId)
{
    // A return of 0 or less from the session counts as not started.
    return (byId ? m_session.lookUpById(query) : m_session.search(query)) > 0;
}

void SearchRunner::stop()
{
    // The completions the plug-ins report on the way out end the run as usual.
    m_session.stop();
}

void SearchRunner::printRecord(const QString &artist, const QString &title, double time, const QString &link,
                               const QString &videoId)
{
    printLine(QJsonObject{{QStringLiteral("artist"), artist},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("duration"), time},
                          {QStringLiteral("link"), link},
                          {QStringLiteral("videoId"), videoId}});
    ++m_records;
}

// Same fields as printRecord, but with a page instead of a playable link, for records that still
// need resolving.
void SearchRunner::printPageRecord(const QString &artist, const QString &title, double time, const QString &page,
                                   const QString &videoId)
{
    printLine(QJsonObject{{QStringLiteral("artist"), artist},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("duration"), time},
                          {QStringLiteral("page"), page},
                          {QStringLiteral("videoId"), videoId}});
    ++m_records;
}

void SearchRunner::printError(const QString &reason)
{
    printLine(QJsonObject{{QStringLiteral("error"), reason}});
    // Errors are counted apart from records, so m_records reflects only results.
    ++m_errors;
}

void SearchRunner::printCompleted(int total)
{
    printLine(QJsonObject{{QStringLiteral("completed"), total}});
    // The total passed on is the session's, not m_records.
    emit finished(total);
}
