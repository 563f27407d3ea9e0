#pragma once

#include "downloads/DownloadJob.h"
#include "downloads/PageSource.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>
#include <QUrl>

class CustomProgressBar;
class QTreeWidget;

// One download as a row of the downloads tab: its texts, its progress bar,
// its messages and the notification when it is done. The transfer itself
// (probe, download, conversion) is a DownloadJob the task creates at its
// first run. With a format and a quality the job converts; progress then
// runs 0-50 for the download and 50-100 for the conversion.
class Task : public QObject, public QTreeWidgetItem
{
    Q_OBJECT
public:
    // The numbers are what the task list stores.
    enum State {
        StateComplete = 0,
        StateFailed = 1,
        StateRunning = 2,
        StateWaiting = 3,
        StateStopped = 4
    };

    Task(const QString &strArtist, const QString &strTitle, const QString &strDestination, const QUrl &url,
         int iState, QTreeWidget *pTab, const QString &sQuality = QString(), const QString &sFormat = QString(),
         const QDateTime &dateTime = QDateTime::currentDateTime());
    ~Task() override;

    QString title() const;
    QString artist() const { return QString(); }
    QString destination() const { return m_destination; }
    QUrl url() const { return m_url; }
    QString size() const { return m_size; }
    QString format() const { return m_format; }
    QString quality() const { return m_quality; }
    QDateTime date() const { return m_date; }
    int state() const { return m_state; }
    int progress() const { return m_progress; }
    bool isConverting() const { return m_convert; }
    // The file the user gets: the converter's output or the downloaded stream.
    QString finishedFile() const;
    // Why the task last failed, in a sentence for the user; empty otherwise.
    // A failed row shows it as its tool tip.
    QString endReason() const { return m_endReason; }
    // The reason a restored failed task had when the list was saved.
    void setEndReason(const QString &reason);

    // Headers for every request of the download (see DownloadJob).
    void setRequestHeaders(const DownloadJob::Headers &headers) { m_headers = headers; }
    DownloadJob::Headers requestHeaders() const { return m_headers; }

    // The page the stream address was resolved from, if it was: an address
    // that has expired is then renewed once (linkExpired) before the task
    // fails.
    void setPageSource(const PageSource &source) { m_source = source; }
    PageSource pageSource() const { return m_source; }

    // The partial file a stopped, failed or interrupted download left and
    // what it holds (see DownloadJob::resumePoint()); stored with the task
    // and given to its next run.
    ResumePoint resumePoint() const;
    void setResumePoint(const ResumePoint &point) { m_resume = point; }
    // Stops the download and removes its partial and temporary files: the
    // task is going for good.
    void discardPartial();

    // Downloads in flight across all tasks; conversions do not count.
    static int runningCount();
    static void resetRunningCount();

public slots:
    void terminate();
    void browse();
    void playDefaultPlayer();
    void run();
    // The answers to linkExpired: the download goes on from the new address
    // (and its headers), or the task fails, saying why. Ignored unless the
    // task is still waiting for them.
    void relink(const QUrl &url, const DownloadJob::Headers &headers);
    void relinkFailed(const QString &reason);

signals:
    // Every state change, whatever the new state.
    void finished();
    // resumePoint() changed and is worth storing now.
    void resumeDataChanged();
    // The stream address is no longer served and the task has a page to
    // resolve it from: it waits, still running, for relink or relinkFailed.
    void linkExpired();

private slots:
    void onJobStarted();
    void onJobEnded(DownloadJob::End end, const QString &reason);
    void onJobRetrying(int attempt, int seconds, const QString &reason);
    void setProgress(int nProgress);

private:
    void setState(int iState);
    void removeProgressBar();
    void showEndReason();
    void showProgressBar();
    void notifyDone(const QString &strPath);
    void openFinishedFile(bool bInFolder);

    int m_state;
    QString m_size;
    QUrl m_url;
    QString m_destination;
    QDateTime m_date;
    QString m_format;
    QString m_quality;
    int m_progress;
    QTreeWidget *m_pTab;
    QPointer<CustomProgressBar> m_customBar;
    bool m_convert;
    QString m_targetPath;
    QString m_endReason;
    DownloadJob *m_pJob = nullptr;
    DownloadJob::Headers m_headers;
    ResumePoint m_resume;
    PageSource m_source;
    bool m_relinked = false;  // the address was renewed once already
    bool m_relinking = false; // waiting for relink or relinkFailed
};
