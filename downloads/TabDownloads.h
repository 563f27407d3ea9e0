#pragma once

#include "downloads/DownloadJob.h"
#include "downloads/PageSource.h"
#include "plugin_api/ISearchPlugin.h"
#include "tabs/Tab.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class SearchSession;
class Task;
class TaskPainter;

// The list of all downloads. Its rows are the Task objects themselves. It
// refuses duplicate requests, keeps the queue of tasks waiting to start,
// limits how many downloads run at once and accepts tracks dragged from a
// search tab.
class TabDownloads : public Tab
{
    Q_OBJECT
public:
    // addTask starts tasks while fewer than this many download; the scheduler
    // allows one more.
    static const int maxStartedByAdd = 5;
    static const int maxRunning = 6;

    explicit TabDownloads(QWidget *parent = nullptr);
    ~TabDownloads() override;

    int type() override { return KindDownloads; }
    void setLoopPlaying(bool bLoop) override;

    // The plug-ins that renew an expired stream address of a task with a
    // page (their factories and names, in the same order); the first
    // renewal creates their objects.
    void setPageResolvers(const QList<SearchPluginFactory> &factories, const QStringList &names);

    void setDefaultFormat(const QString &format, bool bVideo);
    QString defaultFormat() const { return m_defaultFormat; }
    bool isDefaultFormatVideo() const { return m_video; }

    // The first row whose title, format and quality all equal these.
    Task *isTaskConteints(const QString &strTitle, const QString &sFormat, const QString &sQuality) const;
    // The first row that is the same request: this address, format and
    // quality.
    Task *sameRequest(const QUrl &url, const QString &sFormat, const QString &sQuality) const;
    Task *taskAt(int nRow) const;
    QList<Task *> tasks() const;
    QList<Task *> selectedTasks() const;
    // True when a file exists at path or a listed task is going to write it.
    bool isDestinationTaken(const QString &path) const;

    void browseCurrent();
    void stopAllTasks();
    void removeAllTasks();

public slots:
    // headers: sent with every request of the download (see DownloadJob).
    // resume: the partial file an earlier run left at this destination; the
    // destination is then kept as it is. source: the page the address was
    // resolved from, which renews it once it expires.
    Task *addTask(QString strArtist, QString strTitle, QString strDestination, QUrl url, int iState,
                  QString sQuality = QString(), QString sFormat = QString(),
                  QDateTime dateTime = QDateTime::currentDateTime(), const DownloadJob::Headers &headers = {},
                  const ResumePoint &resume = ResumePoint(), const PageSource &source = PageSource());
    // Removes the row and whatever its download left on disk.
    void removeTask(Task *pTask);
    // A stopped or failed task comes back as a new waiting one at the end of
    // the list, keeping what it downloads, how it converts and the partial
    // file it continues. Returns the new task (none for any other state).
    Task *resumeTask(Task *pTask);
    void stopTask(Task *pTask);
    void playSelected() override;
    void playCurrent() override;
    void playNext(bool bRandom) override;
    void playPrevious(bool bRandom) override;
    void pauseCurrent() override;
    void resizeMe(QSize newSize);

signals:
    // A track was dropped here from a search tab; the main window turns it
    // into a download with this tab's default format.
    void needAddTask(QString strArtist, QString strTitle, QUrl url, QString format, bool bVideoStream);
    // A task's partial download moved on or stopped: the list is worth
    // storing now, so that a killed program still resumes it.
    void resumeDataChanged();

private slots:
    void onItemDoubleClicked(QTreeWidgetItem *pItem, int nColumn);
    void onTabPainterItemChanged();
    void start();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Task *taskUnderTitleText(const QPoint &pos) const;
    bool acceptsDrag(const QDropEvent *event) const;
    void setColumnWidths(int nWidth);
    void dropRow(Task *pTask);
    void renewLink(Task *pTask);
    void onLinkRenewed(const QString &strKey, const QString &strLink, const QString &strHeaders);
    void onLinkNotRenewed(const QString &strKey, const QString &strReason);

    QString m_defaultFormat;
    bool m_video = false;
    TaskPainter *m_taskPainter;
    QList<QPointer<Task>> m_queue;
    QList<SearchPluginFactory> m_resolverFactories;
    QStringList m_resolverNames;
    std::unique_ptr<SearchSession> m_resolver;
    // Renewals asked and not answered yet, by the key the answer carries.
    QHash<QString, QPointer<Task>> m_renewals;
    int m_lastRenewal = 0;
};
