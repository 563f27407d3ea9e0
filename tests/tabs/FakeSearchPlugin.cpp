/*
 * Implements the two test plug-ins and the global registry behind FakeSearchPlugin's static
 * controls. Answers, holds, instances and the logs of started queries and looked-up ids live in
 * file-level lists guarded by s_lock. The release flag and the counters are atomics read without
 * the lock. A test calls reset() and sets answers and holds first; then StartSearch or getLinkById
 * runs in the plug-in's thread, and both go through run(), which finds the answer by the plug-in's
 * creation index and the query text.
 */
#include "FakeSearchPlugin.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

namespace {
QMutex s_lock;
QHash<QString, QStringList> s_answers; // "plugin|query" -> titles
QList<FakeSearchPlugin *> s_instances;
QList<int> s_held;
QStringList s_startedQueries;
QStringList s_lookedUpIds;
// Creation index given to the next plug-in. reset() sets it back to 0, so plug-ins are numbered
// from 0 in each test.
int s_created = 0;
std::atomic<bool> s_released{false};
std::atomic<int> s_completions{0};
std::atomic<int> s_emittedRecords{0};

QString answerKey(int nPlugin, const QString &query)
{
    return QString::number(nPlugin) + QLatin1Char('|') + query;
}
} // namespace

bool waitWithoutEvents(const std::function<bool()> &condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

FakeSearchPlugin::FakeSearchPlugin()
{
    QMutexLocker locker(&s_lock);
    m_index = s_created++;
    s_instances.append(this);
}

FakeSearchPlugin::~FakeSearchPlugin()
{
    QMutexLocker locker(&s_lock);
    s_instances.removeAll(this);
}

void FakeSearchPlugin::reset()
{
    QMutexLocker locker(&s_lock);
    s_answers.clear();
    s_held.clear();
    s_startedQueries.clear();
    s_lookedUpIds.clear();
    s_created = 0;
    s_released = false;
    s_completions = 0;
    s_emittedRecords = 0;
}

void FakeSearchPlugin::answer(int nPlugin, const QString &query, const QStringList &titles)
{
    QMutexLocker locker(&s_lock);
    s_answers.insert(answerKey(nPlugin, query), titles);
}

void FakeSearchPlugin::holdCompletion(int nPlugin)
{
    QMutexLocker locker(&s_lock);
    s_held.append(nPlugin);
}

void FakeSearchPlugin::release()
{
    s_released = true;
}

QList<FakeSearchPlugin *> FakeSearchPlugin::instances()
{
    QMutexLocker locker(&s_lock);
    return s_instances;
}

int FakeSearchPlugin::completions()
{
    return s_completions;
}

int FakeSearchPlugin::emittedRecords()
{
    return s_emittedRecords;
}

QStringList FakeSearchPlugin::startedQueries()
{
    QMutexLocker locker(&s_lock);
    return s_startedQueries;
}

QStringList FakeSearchPlugin::lookedUpIds()
{
    QMutexLocker locker(&s_lock);
    return s_lookedUpIds;
}

void FakeSearchPlugin::StartSearch(const QString &query)
{
    {
        QMutexLocker locker(&s_lock);
        s_startedQueries.append(query);
    }
    run(query);
}

void FakeSearchPlugin::getLinkById(const QString &id)
{
    {
        QMutexLocker locker(&s_lock);
        s_lookedUpIds.append(id);
    }
    // A lookup is answered like a search for "id:" plus the id, so answer(0, "id:abc", ...) sets
    // what plug-in 0 returns for getLinkById("abc").
    run(QStringLiteral("id:") + id);
}

void FakeSearchPlugin::run(const QString &query)
{
    m_busy = true;
    m_stop = false;
    m_searchThread = QThread::currentThread();
    emit _fireStartSearch();

    QStringList titles;
    bool held;
    {
        QMutexLocker locker(&s_lock);
        titles = s_answers.value(answerKey(m_index, query));
        held = s_held.contains(m_index);
    }
    int count = 0;
    for (const QString &title : qAsConst(titles)) {
        if (m_stop)
            break;
        // Every record gets the same artist and length, with a link and video id numbered by its
        // place: the first is .../stream/0 with vid00000000.
        emit _fireRecordFound(QStringLiteral("Artist"), title, 61.5,
                              QStringLiteral("http://127.0.0.1:9/stream/") + QString::number(count),
                              QStringLiteral("vid%1").arg(count, 8, 10, QLatin1Char('0')));
        ++count;
        ++s_emittedRecords;
    }
    // A held plug-in stays busy after its records until release() or a stop, so a test can stop a
    // search that is still open.
    while (held && !s_released && !m_stop)
        QThread::msleep(5);

    emit _fireSearchComplete(count);
    // The counter rises after the signal is sent, so a test that sees it change knows this
    // completion is already on its way to the receiver.
    ++s_completions;
    m_busy = false;
    emit _fireSearchStoped();
}

void FakeSearchPlugin::StopSearch(bool wait)
{
    m_stop = true;
    // With wait set it sleeps until run() clears m_busy, then sends a stop report of its own.
    while (wait && m_busy)
        QThread::msleep(5);
    emit _fireSearchStoped();
}

void FakeSearchPlugin::addToThread(QThread *thread)
{
    moveToThread(thread);
}

void MinimalSearchPlugin::StartSearch(const QString &)
{
    // Completes at once without records and sends no stop report.
    emit _fireSearchComplete(0);
}

void MinimalSearchPlugin::StopSearch(bool)
{
    emit _fireSearchStoped();
}

void MinimalSearchPlugin::addToThread(QThread *thread)
{
    moveToThread(thread);
}
