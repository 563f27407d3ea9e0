// A search plug-in library for window tests: it loads like a real one and
// completes every search at once without results.

#include "plugin_api/ISearchPlugin.h"

#include <QThread>

class QuietSearchPlugin : public ISearchPlugin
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
    void StartSearch(const QString &) override
    {
        emit _fireSearchComplete(0);
        emit _fireSearchStoped();
    }
    void StopSearch(bool) override { emit _fireSearchStoped(); }
    void addToThread(QThread *thread) override { moveToThread(thread); }
};

extern "C" Q_DECL_EXPORT ISearchPlugin *getInstance()
{
    return new QuietSearchPlugin;
}

#include "QuietSearchPlugin.moc"
