#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QThread>

// A search source that never answers by itself: a search runs until it is
// stopped, which it then reports as complete without results.
class WaitingSearchPlugin : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
signals:
    void _fireSearchComplete(int count) override;
    void _fireRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                          const QString &videoId) override;
    void _fireSearchError(int iErrorCode) override;
    void _fireSearchStoped() override;

public slots:
    void StartSearch(const QString &) override { m_running = true; }
    void StopSearch(bool) override
    {
        if (m_running)
            emit _fireSearchComplete(0);
        m_running = false;
        emit _fireSearchStoped();
    }
    void addToThread(QThread *thread) override { moveToThread(thread); }

public:
    static ISearchPlugin *create() { return new WaitingSearchPlugin; }

private:
    bool m_running = false;
};
