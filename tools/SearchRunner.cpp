#include "tools/SearchRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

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
    , m_pThread(new QThread(this))
{
    for (SearchPluginFactory factory : factories) {
        ISearchPlugin *plugin = factory();
        if (!plugin)
            continue;
        connect(plugin, SIGNAL(_fireSearchComplete(int)), this, SLOT(searchCompleted(int)), Qt::QueuedConnection);
        connect(plugin, SIGNAL(_fireRecordFound(QString, QString, double, QString, QString)), this,
                SLOT(recordFound(QString, QString, double, QString, QString)), Qt::QueuedConnection);
        plugin->addToThread(m_pThread);
        m_plugins.append(plugin);
    }
}

SearchRunner::~SearchRunner()
{
    shutDown();
}

bool SearchRunner::start(const QString &query, bool byId)
{
    for (ISearchPlugin *plugin : qAsConst(m_plugins)) {
        if (!byId) {
            connect(this, SIGNAL(search(QString)), plugin, SLOT(StartSearch(QString)), Qt::QueuedConnection);
            ++m_running;
        } else if (plugin->metaObject()->indexOfSlot("getLinkById(QString)") >= 0) {
            // The lookup by id is not part of every plug-in's contract.
            connect(this, SIGNAL(startFindLink(QString)), plugin, SLOT(getLinkById(QString)), Qt::QueuedConnection);
            ++m_running;
        }
    }
    if (m_running == 0)
        return false;
    m_pThread->start();
    if (byId)
        emit startFindLink(query);
    else
        emit search(query);
    return true;
}

void SearchRunner::stop()
{
    // Each plug-in returns once its search has reported completion; the
    // completions are queued to this thread and end the run as usual.
    for (ISearchPlugin *plugin : qAsConst(m_plugins))
        plugin->StopSearch(true);
}

void SearchRunner::recordFound(const QString &artist, const QString &title, double time, const QString &link,
                               const QString &videoId)
{
    printLine(QJsonObject{{QStringLiteral("artist"), artist},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("duration"), time},
                          {QStringLiteral("link"), link},
                          {QStringLiteral("videoId"), videoId}});
}

void SearchRunner::searchCompleted(int count)
{
    m_total += count;
    if (--m_running > 0)
        return;
    printLine(QJsonObject{{QStringLiteral("completed"), m_total}});
    emit finished(m_total);
}

void SearchRunner::shutDown()
{
    if (m_plugins.isEmpty())
        return;
    stop();
    // The objects live in the worker thread: they go with its last events,
    // then the thread ends on its own, never forcibly.
    for (ISearchPlugin *plugin : qAsConst(m_plugins))
        plugin->deleteLater();
    m_plugins.clear();
    if (m_pThread->isRunning()) {
        m_pThread->quit();
        m_pThread->wait();
    } else {
        // Never started: run the deferred deletions in the thread once.
        m_pThread->start();
        m_pThread->quit();
        m_pThread->wait();
    }
}
