/*
 * Turns each SearchSession signal into the public counters and lists that tests read: starts,
 * records, completions, stops and failure reasons, each kept in arrival order. Starting a search,
 * looking up by id and finishing are passed straight to the session, which holds the single
 * plug-in made by the given factory.
 */
#include "PluginHarness.h"

PluginHarness::PluginHarness(SearchPluginFactory factory)
    : m_session(QList<SearchPluginFactory>{factory})
{
    connect(&m_session, &SearchSession::searchStarted, this, [this] { ++starts; });
    // Each found record is appended as a Record in the order the signals arrive.
    connect(&m_session, &SearchSession::recordFound, this,
            [this](const QString &artist, const QString &title, double time, const QString &link,
                   const QString &videoId) { records.append({artist, title, time, link, videoId}); });
    connect(&m_session, &SearchSession::searchCompleted, this, [this](int count) { completions.append(count); });
    connect(&m_session, &SearchSession::searchStopped, this, [this] { ++stops; });
    connect(&m_session, &SearchSession::searchFailed, this,
            [this](const QString &reason, int) { failures.append(reason); });
}

void PluginHarness::startSearch(const QString &query)
{
    m_session.search(query);
}

void PluginHarness::startLinkById(const QString &id)
{
    m_session.lookUpById(id);
}

bool PluginHarness::finish(int timeoutMs)
{
    return m_session.finish(timeoutMs);
}
