#pragma once

#include "plugin_api/ISearchPlugin.h"
#include "plugins/ytdlp/ProgramRun.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <list>
#include <memory>

class QThread;
struct YtDlpSettings;

// The search plug-in that drives an installed yt-dlp: one process per search,
// in the thread the object lives in, its results read line by line as they
// arrive. Results carry the page address of the video, not a stream address.
//
// Besides the signals of the interface it reports, before _fireSearchError,
// the reason a search failed as text (_fireSearchFailed), and once per
// process a hint about an outdated yt-dlp (_fireSearchHint).
class YtDlpSearch : public ISearchPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISearchPlugin)
public:
    // The codes of _fireSearchError.
    enum ErrorCode { NotInstalled = 1, Failed = 2, TimedOut = 3 };

    // Results per search, as yt-dlp's search address asks for them.
    static constexpr int ResultCount = 150;

    YtDlpSearch();
    ~YtDlpSearch() override;

    // The command line of one search, program name excluded.
    static QStringList searchArguments(const QStringList &extraArguments, const QString &query);
    // The command line of one resolution: maxHeight 0 asks for sound only,
    // best first; otherwise for the best single file with sound and picture
    // at or below that height.
    static QStringList resolveArguments(const QStringList &extraArguments, const QString &page, int maxHeight);

signals:
    void _fireStartSearch();
    void _fireSearchComplete(int count) override;
    void _fireRecordFound(const QString &artist, const QString &title, double time, const QString &link,
                          const QString &videoId) override;
    void _fireSearchError(int iErrorCode) override;
    void _fireSearchStoped() override;
    void _fireRecordPageFound(const QString &artist, const QString &title, double time, const QString &page,
                              const QString &videoId);
    void _fireSearchFailed(const QString &reason);
    void _fireSearchHint(const QString &hint);
    // Answers of resolveLink, by the video id it was given.
    void linkResolved(const QString &videoId, const QString &link, const QString &title, double duration,
                      const QString &headers);
    void linkResolveFailed(const QString &videoId, const QString &reason);

public slots:
    void StartSearch(const QString &query) override;
    void StopSearch(bool wait) override;
    void addToThread(QThread *thread) override;
    // Finds the direct media address of a page, in a thread of its own: a
    // play and several downloads are resolved at once, and none waits for a
    // search. Safe to call from any thread.
    void resolveLink(const QString &videoId, const QString &page, int maxHeight);

private:
    void setBusy(bool busy);
    // Once per process: logs the version and hints at an outdated one.
    void checkVersionOnce(const YtDlpSettings &settings);

    struct Resolution;
    void resolve(Resolution *resolution, const QString &videoId, const QString &page, int maxHeight);
    void reapResolutions(bool all);

    ProgramRun m_run;
    std::list<std::unique_ptr<Resolution>> m_resolutions;
    QMutex m_resolutionLock;
    QMutex m_busyLock;
    QWaitCondition m_idle;
    bool m_busy = false;
};
