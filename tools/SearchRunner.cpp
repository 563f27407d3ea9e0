#include "tools/SearchRunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
void printLine(const QJsonObject &object)
{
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
    connect(&m_session, &SearchSession::finished, this, &SearchRunner::printCompleted);
}

bool SearchRunner::start(const QString &query, bool byId)
{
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
}

void SearchRunner::printCompleted(int total)
{
    printLine(QJsonObject{{QStringLiteral("completed"), total}});
    emit finished(total);
}
