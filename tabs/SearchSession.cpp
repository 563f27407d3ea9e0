#include "tabs/SearchSession.h"

#include "log/Log.h"

#include <QMetaObject>
#include <QVariant>

#include <atomic>

namespace {
// A plug-in signal and the session member it reaches, as SIGNAL()/SLOT()
// strings: the plug-in's signals are pure virtuals of the interface, so
// only the implementing class's meta-object knows them.
struct Wire
{
    const char *signal = nullptr;
    const char *member = nullptr;
};

// An optional feature: wired only when the plug-in has the request slot (if
// any) and every answer signal of its row.
struct OptionalWiring
{
    SearchSession::Optional feature;
    const char *request; // SLOT() of the plug-in the session calls, or nullptr
    Wire answers[2];
};

// The members of the interface; every plug-in has them. Built on first use:
// the SIGNAL()/SLOT() strings of a debug build are made at run time.
const std::vector<Wire> &requiredWiring()
{
    static const std::vector<Wire> wires{
        {SIGNAL(_fireSearchComplete(int)), SLOT(onSearchComplete(int))},
        {SIGNAL(_fireRecordFound(QString,QString,double,QString,QString)),
         SLOT(onRecordFound(QString,QString,double,QString,QString))},
        {SIGNAL(_fireSearchError(int)), SLOT(onSearchError(int))},
        {SIGNAL(_fireSearchStoped()), SLOT(onSearchStopped())},
    };
    return wires;
}

// One row per SearchSession::Optional, in its order. A new optional pair of
// methods is one more row (and its enum value, request call and answer slots).
const std::vector<OptionalWiring> &optionalWiring()
{
    static const std::vector<OptionalWiring> rows{
        {SearchSession::StartReport, nullptr, {{SIGNAL(_fireStartSearch()), SLOT(onSearchStarted())}, {}}},
        {SearchSession::LinkById, SLOT(getLinkById(QString)),
         {{SIGNAL(findLink(QString)), SLOT(onLinkFound(QString))},
          {SIGNAL(getLinkError(QString)), SLOT(onLinkError(QString))}}},
        {SearchSession::PageRecords, nullptr,
         {{SIGNAL(_fireRecordPageFound(QString,QString,double,QString,QString)),
           SLOT(onPageRecordFound(QString,QString,double,QString,QString))},
          {}}},
        {SearchSession::FailureText, nullptr, {{SIGNAL(_fireSearchFailed(QString)), SLOT(onSearchFailed(QString))}, {}}},
        {SearchSession::Hints, nullptr, {{SIGNAL(_fireSearchHint(QString)), SLOT(onHint(QString))}, {}}},
        {SearchSession::Resolve, SLOT(resolveLink(QString,QString,int)),
         {{SIGNAL(linkResolved(QString,QString,QString,double,QString)),
           SLOT(onLinkResolved(QString,QString,QString,double,QString))},
          {SIGNAL(linkResolveFailed(QString,QString)), SLOT(onLinkResolveFailed(QString,QString))}}},
    };
    Q_ASSERT(rows.size() == SearchSession::OptionalCount);
    return rows;
}

// SIGNAL()/SLOT() strings start with a code character; a debug build
// appends the source location after a NUL.
bool hasMember(const QObject *object, const char *coded)
{
    return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(coded + 1)) >= 0;
}

bool offersAll(const QObject *object, const OptionalWiring &row)
{
    if (row.request && !hasMember(object, row.request))
        return false;
    for (const Wire &answer : row.answers) {
        if (answer.signal && !hasMember(object, answer.signal))
            return false;
    }
    return true;
}

// Calls the optional feature's request slot by name, in the calling thread.
void callOptional(QObject *object, SearchSession::Optional feature, const QVariantList &args)
{
    const QByteArray signature(optionalWiring().at(feature).request + 1);
    const QByteArray name = signature.left(signature.indexOf('('));
    Q_ASSERT(args.size() <= 4);
    QGenericArgument arguments[4];
    for (int i = 0; i < args.size() && i < 4; ++i)
        arguments[i] = QGenericArgument(args.at(i).typeName(), args.at(i).constData());
    QMetaObject::invokeMethod(object, name.constData(), Qt::DirectConnection, arguments[0], arguments[1],
                              arguments[2], arguments[3]);
}

// A request of the current search posted to a plug-in's thread: whichever
// comes first, the worker running it or a stop dropping it, decides.
enum RequestState { Posted, Running, Dropped };
} // namespace

struct SearchSession::Plugin
{
    ISearchPlugin *object = nullptr;
    bool offers[OptionalCount] = {};
    bool enabled = true;
    std::shared_ptr<std::atomic<int>> request;
};

SearchSession::SearchSession(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("search"));
}

SearchSession::SearchSession(const QList<SearchPluginFactory> &factories, QObject *parent)
    : SearchSession(parent)
{
    loadPlugins(factories);
}

SearchSession::~SearchSession()
{
    VT_SCOPE("SearchSession::~SearchSession");
    finish();
}

void SearchSession::loadPlugins(const QList<SearchPluginFactory> &factories)
{
    VT_SCOPE("SearchSession::loadPlugins");
    for (SearchPluginFactory factory : factories) {
        ISearchPlugin *object = factory ? factory() : nullptr;
        if (!object)
            continue;
        auto entry = std::make_unique<Plugin>();
        entry->object = object;
        for (const Wire &wire : requiredWiring())
            connect(object, wire.signal, this, wire.member, Qt::QueuedConnection);
        for (const OptionalWiring &row : optionalWiring()) {
            if (!offersAll(object, row))
                continue;
            entry->offers[row.feature] = true;
            for (const Wire &answer : row.answers) {
                if (answer.signal)
                    connect(object, answer.signal, this, answer.member, Qt::QueuedConnection);
            }
        }
        object->addToThread(&m_thread);
        m_plugins.push_back(std::move(entry));
    }
}

ISearchPlugin *SearchSession::plugin(int index) const
{
    return index >= 0 && index < pluginCount() ? m_plugins[size_t(index)]->object : nullptr;
}

bool SearchSession::offers(int index, Optional feature) const
{
    return index >= 0 && index < pluginCount() && m_plugins[size_t(index)]->offers[feature];
}

void SearchSession::setEnabled(int index, bool enabled)
{
    if (index >= 0 && index < pluginCount())
        m_plugins[size_t(index)]->enabled = enabled;
}

bool SearchSession::isEnabled(int index) const
{
    return index >= 0 && index < pluginCount() && m_plugins[size_t(index)]->enabled;
}

int SearchSession::search(const QString &query)
{
    VT_SCOPE("SearchSession::search");
    beginRequest();
    for (auto &entry : m_plugins) {
        if (entry->enabled)
            postRequest(*entry, [query](ISearchPlugin *object) { object->StartSearch(query); });
    }
    finishIfNoneAsked();
    return m_asked;
}

int SearchSession::lookUpById(const QString &id)
{
    VT_SCOPE("SearchSession::lookUpById");
    beginRequest();
    for (auto &entry : m_plugins) {
        if (entry->enabled && entry->offers[LinkById])
            postRequest(*entry, [id](ISearchPlugin *object) { callOptional(object, LinkById, {id}); });
    }
    finishIfNoneAsked();
    return m_asked;
}

bool SearchSession::resolve(int index, const QString &videoId, const QString &page, int maxHeight)
{
    VT_SCOPE("SearchSession::resolve");
    if (!offers(index, Resolve))
        return false;
    // Called here, not posted: the plug-in's thread may be busy with a
    // search, and the plug-in runs each resolution in a thread of its own.
    callOptional(plugin(index), Resolve, {videoId, page, maxHeight});
    return true;
}

int SearchSession::resolver() const
{
    for (int i = 0; i < pluginCount(); ++i) {
        if (m_plugins[size_t(i)]->enabled && m_plugins[size_t(i)]->offers[Resolve])
            return i;
    }
    return -1;
}

void SearchSession::beginRequest()
{
    // The request being replaced never reports its end.
    m_finishedSent = true;
    stop();
    // Whatever the stopped search queued toward the session is ahead of this
    // marker in the event queue; answers are accepted again once it passes.
    ++m_staleBarriers;
    QMetaObject::invokeMethod(this, &SearchSession::onStaleResultsPassed, Qt::QueuedConnection);
    m_asked = 0;
    m_completed = 0;
    m_total = 0;
    m_finishedSent = false;
    m_thread.start();
}

void SearchSession::postRequest(Plugin &entry, const std::function<void(ISearchPlugin *)> &call)
{
    auto state = std::make_shared<std::atomic<int>>(Posted);
    entry.request = state;
    ++m_asked;
    ISearchPlugin *object = entry.object;
    QMetaObject::invokeMethod(
        object,
        [object, call, state] {
            int expected = Posted;
            if (state->compare_exchange_strong(expected, Running))
                call(object);
        },
        Qt::QueuedConnection);
}

void SearchSession::stop()
{
    stopWithin(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool SearchSession::stopWithin(QDeadlineTimer deadline)
{
    VT_SCOPE("SearchSession::stop");
    if (m_stopping)
        return true;
    m_stopping = true;

    // A request the worker has not taken yet never runs: after a stop the
    // next search must not find an old one ahead of it.
    int dropped = 0;
    for (auto &entry : m_plugins) {
        int expected = Posted;
        if (entry->request && entry->request->compare_exchange_strong(expected, Dropped))
            ++dropped;
        entry->request.reset();
    }

    for (auto &entry : m_plugins)
        entry->object->StopSearch(true);

    // The plug-ins have reported completion; the thread's event loop is asked
    // to end and the session waits for it. Forcing the thread down could
    // leave a lock (a log file's, say) held for ever.
    bool ended = true;
    if (m_thread.isRunning()) {
        m_thread.quit();
        ended = m_thread.wait(deadline);
    }
    m_stopping = false;

    if (dropped > 0) {
        m_asked -= dropped;
        maybeFinished();
    }
    return ended;
}

bool SearchSession::finish(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    if (m_plugins.empty())
        return true;
    if (m_thread.isRunning() && !stopWithin(deadline))
        return false;
    // The objects live in the worker thread: they go with its last events.
    // The thread runs once more for that and ends on its own.
    for (auto &entry : m_plugins)
        entry->object->deleteLater();
    m_plugins.clear();
    m_thread.start();
    m_thread.quit();
    return m_thread.wait(deadline);
}

void SearchSession::onStaleResultsPassed()
{
    if (m_staleBarriers > 0)
        --m_staleBarriers;
}

void SearchSession::finishIfNoneAsked()
{
    // Reported from the event loop, like any other end, not from inside the
    // call that asked.
    if (m_asked == 0)
        QMetaObject::invokeMethod(this, &SearchSession::maybeFinished, Qt::QueuedConnection);
}

void SearchSession::maybeFinished()
{
    if (m_finishedSent || m_completed < m_asked)
        return;
    m_finishedSent = true;
    // Started again by the next request: a tab whose search has ended holds
    // no thread.
    if (!m_stopping)
        m_thread.quit();
    emit finished(m_total);
}

int SearchSession::senderIndex() const
{
    const QObject *from = sender();
    for (size_t i = 0; i < m_plugins.size(); ++i) {
        if (m_plugins[i]->object == from)
            return int(i);
    }
    return -1;
}

void SearchSession::onSearchStarted()
{
    if (acceptingResults())
        emit searchStarted(senderIndex());
}

void SearchSession::onRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                                  const QString &videoId)
{
    if (!acceptingResults()) {
        VT_SCOPE("SearchSession::onRecordFound");
        VT_LOG << "Result of an earlier search dropped:" << title;
        return;
    }
    emit recordFound(artist, title, time, link, videoId, senderIndex());
}

void SearchSession::onSearchComplete(int count)
{
    if (!acceptingResults()) {
        VT_SCOPE("SearchSession::onSearchComplete");
        VT_LOG << "Completion of an earlier search dropped";
        return;
    }
    ++m_completed;
    m_total += count;
    emit searchCompleted(count, senderIndex());
    maybeFinished();
}

void SearchSession::onSearchError(int errorCode)
{
    if (acceptingResults())
        emit searchError(errorCode, senderIndex());
}

void SearchSession::onPageRecordFound(const QString &artist, const QString &title, double time,
                                      const QString &page, const QString &videoId)
{
    if (!acceptingResults()) {
        VT_SCOPE("SearchSession::onPageRecordFound");
        VT_LOG << "Result of an earlier search dropped:" << title;
        return;
    }
    emit pageRecordFound(artist, title, time, page, videoId, senderIndex());
}

void SearchSession::onSearchFailed(const QString &reason)
{
    if (acceptingResults())
        emit searchFailed(reason, senderIndex());
}

void SearchSession::onHint(const QString &text)
{
    // A hint is about the plug-in, not about one search: it is never stale.
    emit hint(text, senderIndex());
}

void SearchSession::onSearchStopped()
{
    if (acceptingResults())
        emit searchStopped(senderIndex());
}

void SearchSession::onLinkFound(const QString &link)
{
    if (acceptingResults())
        emit linkFound(link, senderIndex());
}

void SearchSession::onLinkError(const QString &link)
{
    if (acceptingResults())
        emit linkError(link, senderIndex());
}

void SearchSession::onLinkResolved(const QString &videoId, const QString &link, const QString &title, double duration,
                                   const QString &headers)
{
    // Not tied to a search: never stale.
    emit linkResolved(videoId, link, title, duration, headers, senderIndex());
}

void SearchSession::onLinkResolveFailed(const QString &videoId, const QString &reason)
{
    emit linkResolveFailed(videoId, reason, senderIndex());
}
