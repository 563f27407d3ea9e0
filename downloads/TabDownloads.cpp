/*
 * Shows every download as a row that is itself a Task, and decides which tasks run. addTask
 * refuses repeats, picks a free destination and queues waiting tasks. Each task's finished signal
 * calls start, which runs the next queued task while fewer than maxRunning are busy. An expired
 * stream address goes through renewLink to a SearchSession owned by this tab, and the answer comes
 * back to the task by a generated key. Tracks dropped from a search tab are passed on through
 * needAddTask rather than added here.
 */
#include "downloads/TabDownloads.h"

#include "downloads/DownloadMessage.h"
#include "downloads/DownloadPath.h"
#include "downloads/Task.h"
#include "downloads/TaskPainter.h"
#include "log/Log.h"
#include "net/Pinger.h"
#include "tabs/SearchSession.h"
#include "tabs/TabPainter.h"
#include "tabs/Track.h"
#include "velotune_config.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {
const char *const itemListFormat = "application/x-qabstractitemmodeldatalist";
const int searchTabType = 2;

// Two spellings of one file, such as "a/./b.mp3" and "a/b.mp3" seen from the same working folder,
// give the same string.
QString sameFile(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

TabDownloads::TabDownloads(QWidget *parent)
    : Tab(parent)
    , m_taskPainter(new TaskPainter(this))
{
    VT_SCOPE("TabDownloads::TabDownloads");
    // The count is shared by all jobs, so a new list starts from zero running.
    Task::resetRunningCount();

    setItemDelegate(m_taskPainter);
    setAllColumnsShowFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    // Sorting is on, but no column is chosen, so rows keep the order they were added until a
    // header is clicked.
    sortByColumn(-1, Qt::AscendingOrder);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);

    setColumnCount(4);
    setHeaderLabels({tr("Title"), tr("Download date"), tr("Format"), tr("State")});
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setColumnWidths(viewport()->width());

    connect(this, &QTreeWidget::itemDoubleClicked, this, &TabDownloads::onItemDoubleClicked);
    connect(m_taskPainter, &TaskPainter::itemChanged, this, &TabDownloads::onTabPainterItemChanged);
}

TabDownloads::~TabDownloads()
{
    VT_SCOPE("TabDownloads::~TabDownloads");
    // Tasks go first, while the view they paint into still exists.
    m_queue.clear();
    while (topLevelItemCount() > 0)
        delete static_cast<Task *>(takeTopLevelItem(topLevelItemCount() - 1));
}

void TabDownloads::setLoopPlaying(bool bLoop)
{
    Q_UNUSED(bLoop)
}

void TabDownloads::setDefaultFormat(const QString &format, bool bVideo)
{
    m_defaultFormat = format;
    m_video = bVideo;
}

Task *TabDownloads::taskAt(int nRow) const
{
    return static_cast<Task *>(topLevelItem(nRow));
}

QList<Task *> TabDownloads::tasks() const
{
    QList<Task *> result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result << taskAt(i);
    return result;
}

QList<Task *> TabDownloads::selectedTasks() const
{
    QList<Task *> result;
    for (QTreeWidgetItem *item : selectedItems())
        if (indexOfTopLevelItem(item) >= 0)
            result << static_cast<Task *>(item);
    return result;
}

Task *TabDownloads::isTaskConteints(const QString &strTitle, const QString &sFormat,
                                    const QString &sQuality) const
{
    for (Task *task : tasks()) {
        // All three must match; a task without a format or quality only matches a request that
        // also has none.
        if (task->title() == strTitle && task->format() == sFormat && task->quality() == sQuality) {
            VT_LOG << "Task alredy axist in view";
            return task;
        }
    }
    return nullptr;
}

Task *TabDownloads::sameRequest(const QUrl &url, const QString &sFormat, const QString &sQuality) const
{
    for (Task *task : tasks())
        if (task->url() == url && task->format() == sFormat && task->quality() == sQuality)
            return task;
    return nullptr;
}

bool TabDownloads::isDestinationTaken(const QString &path) const
{
    // A file already on disk counts even when no task owns it.
    if (QFileInfo::exists(path))
        return true;
    const QString wanted = sameFile(path);
    for (Task *task : tasks()) {
        // A failed task's file is gone and its row is replaced by a new request.
        if (task->state() == Task::StateFailed)
            continue;
        // Both the file the job writes and the file the row ends with are checked, because for a
        // converting task these may differ.
        if (sameFile(task->destination()) == wanted || sameFile(task->finishedFile()) == wanted)
            return true;
    }
    return false;
}

Task *TabDownloads::addTask(QString strArtist, QString strTitle, QString strDestination, QUrl url, int iState,
                            QString sQuality, QString sFormat, QDateTime dateTime, const DownloadJob::Headers &headers,
                            const ResumePoint &resume, const PageSource &source)
{
    VT_SCOPE("TabDownloads::addTask");
    // A request with neither format nor quality skips the duplicate check and always gets a row.
    if (!sFormat.isEmpty() || !sQuality.isEmpty()) {
        if (Task *existing = isTaskConteints(strTitle, sFormat, sQuality)) {
            VT_LOG << "Task exist!  State :" << existing->state();
            switch (existing->state()) {
            case Task::StateRunning:
            case Task::StateWaiting:
                DownloadMessage::show(DownloadMessage::Warning, this,
                                      tr("You are already downloading the video with such format and quality."));
                return nullptr;
            case Task::StateComplete:
                DownloadMessage::show(DownloadMessage::Warning, this,
                                      tr("You have already downloaded the video with such format and quality."));
                return nullptr;
            case Task::StateFailed:
                // The failed row and its partial file go before the new one is made. Its
                // destination therefore no longer counts as taken, and the new task may reuse it.
                removeTask(existing);
                break;
            default:
                return nullptr;
            }
        }
    }

    // A restored task that was running when the list was saved starts again
    // like any waiting one.
    // What is at its destination is its own partial file from the run that
    // ended before it did, and is overwritten rather than left beside a
    // renamed copy.
    const bool bResumed = iState == Task::StateRunning;
    if (bResumed)
        iState = Task::StateWaiting;
    // A new download never overwrites a file it does not own; one that
    // continues its partial file keeps its place.
    if (iState == Task::StateWaiting && !bResumed && !resume.isValid())
        strDestination = DownloadPath::freePath(
            strDestination, [this](const QString &path) { return isDestinationTaken(path); });

    Task *pTask = new Task(strArtist, strTitle, strDestination, url, iState, this, sQuality, sFormat, dateTime);
    pTask->setRequestHeaders(headers);
    pTask->setResumePoint(resume);
    pTask->setPageSource(source);
    connect(pTask, &Task::resumeDataChanged, this, &TabDownloads::resumeDataChanged);
    connect(pTask, &Task::linkExpired, this, [this, pTask] { renewLink(pTask); });
    // The server is pinged once for each added row, whatever its state.
    Pinger::instance()->addTask(Pinger::downloadUrl());
    emit itemsCountChanged(topLevelItemCount());

    if (iState != Task::StateWaiting) {
        // Finished, failed and stopped rows only show their state again.
        connect(pTask, &Task::finished, this, &TabDownloads::start);
        pTask->run();
        return pTask;
    }

    pTask->setText(3, QCoreApplication::translate("Task", "Waiting..."));
    m_queue.append(pTask);
    connect(pTask, &Task::finished, this, &TabDownloads::start);
    // The first queued task starts, which is not always the one just added. Below five running, an
    // addition starts one; start then lets a sixth run.
    if (Task::runningCount() < maxStartedByAdd && !m_queue.isEmpty()) {
        QPointer<Task> next = m_queue.takeFirst();
        if (next)
            next->run();
    }
    return pTask;
}

void TabDownloads::start()
{
    VT_SCOPE("TabDownloads::start");
    while (!m_queue.isEmpty()) {
        QPointer<Task> task = m_queue.takeFirst();
        // Queue entries whose task was deleted, or that were stopped while waiting, are dropped
        // without counting.
        if (!task || task->state() != Task::StateWaiting)
            continue;
        VT_LOG << "Running task :" << Task::runningCount();
        // A task that cannot run yet goes back to the end of the queue. At most one live waiting
        // task is handled per call, so each finished signal starts at most one download.
        if (Task::runningCount() < maxRunning)
            task->run();
        else
            m_queue.append(task);
        return;
    }
}

void TabDownloads::stopTask(Task *pTask)
{
    VT_SCOPE("TabDownloads::stopTask");
    if (pTask)
        pTask->terminate();
}

void TabDownloads::removeTask(Task *pTask)
{
    VT_SCOPE("TabDownloads::removeTask");
    // A task that is not a row of this list is left alone.
    if (!pTask || indexOfTopLevelItem(pTask) < 0)
        return;
    if (pTask->state() == Task::StateRunning)
        stopTask(pTask);
    // Called even after stopTask, so a resumable partial file that the stop kept is removed too.
    pTask->discardPartial();
    dropRow(pTask);
}

Task *TabDownloads::resumeTask(Task *pTask)
{
    VT_SCOPE("TabDownloads::resumeTask");
    if (!pTask || indexOfTopLevelItem(pTask) < 0
        || (pTask->state() != Task::StateStopped && pTask->state() != Task::StateFailed))
        return nullptr;
    // Everything is copied first: dropRow deletes the task.
    const QString artist = pTask->artist();
    const QString title = pTask->title();
    const QString destination = pTask->destination();
    const QUrl url = pTask->url();
    const QString quality = pTask->quality();
    const QString format = pTask->format();
    const DownloadJob::Headers headers = pTask->requestHeaders();
    const ResumePoint resume = pTask->resumePoint();
    const PageSource source = pTask->pageSource();
    // The partial file stays for the new row.
    dropRow(pTask);
    return addTask(artist, title, destination, url, Task::StateWaiting, quality, format, QDateTime::currentDateTime(),
                   headers, resume, source);
}

void TabDownloads::setPageResolvers(const QList<SearchPluginFactory> &factories, const QStringList &names)
{
    m_resolverFactories = factories;
    m_resolverNames = names;
    // The old session goes, so the next renewal builds one from the new factories.
    m_resolver.reset();
}

void TabDownloads::renewLink(Task *pTask)
{
    VT_SCOPE("TabDownloads::renewLink");
    // The session is made on the first renewal only. With no factories, plugin stays -1 and the
    // failure path below is taken without touching the null session.
    if (!m_resolver && !m_resolverFactories.isEmpty()) {
        // A session of its own: search tabs come and go, and their searches
        // must not wait for a download.
        m_resolver.reset(new SearchSession(m_resolverFactories));
        connect(m_resolver.get(), &SearchSession::linkResolved, this,
                [this](const QString &strKey, const QString &strLink, const QString &, double,
                       const QString &strHeaders) { onLinkRenewed(strKey, strLink, strHeaders); });
        connect(m_resolver.get(), &SearchSession::linkResolveFailed, this,
                [this](const QString &strKey, const QString &strReason) { onLinkNotRenewed(strKey, strReason); });
    }
    const PageSource source = pTask->pageSource();
    int plugin = -1;
    if (m_resolver) {
        // The plug-in that first resolved the page is found by name. An unknown or empty name
        // gives -1, and then any plug-in that resolves addresses is used.
        plugin = m_resolverNames.indexOf(source.plugin);
        if (!m_resolver->offers(plugin, SearchSession::Resolve))
            plugin = m_resolver->resolver();
    }
    // Keys such as "renew:1", "renew:2" are never reused during the tab's life, so an answer
    // always finds its own task.
    const QString key = QStringLiteral("renew:%1").arg(++m_lastRenewal);
    VT_LOG << "Renew " << key << " " << source.page.toString() << " with plug-in " << plugin;
    // When no plug-in can take the page, or resolve refuses it, the task is failed at once and
    // nothing waits in m_renewals.
    if (plugin < 0 || !m_resolver->resolve(plugin, key, source.page.toString(), source.maxHeight)) {
        pTask->relinkFailed(tr("no plug-in resolves page addresses"));
        return;
    }
    m_renewals.insert(key, pTask);
}

void TabDownloads::onLinkRenewed(const QString &strKey, const QString &strLink, const QString &strHeaders)
{
    VT_SCOPE("TabDownloads::onLinkRenewed");
    // take removes the key, so a second answer with it finds nothing. The QPointer is null when
    // the row was deleted while the renewal was pending.
    const QPointer<Task> task = m_renewals.take(strKey);
    if (task)
        task->relink(QUrl(strLink), DownloadJob::headersFromJson(strHeaders));
}

void TabDownloads::onLinkNotRenewed(const QString &strKey, const QString &strReason)
{
    VT_SCOPE("TabDownloads::onLinkNotRenewed");
    const QPointer<Task> task = m_renewals.take(strKey);
    if (task)
        task->relinkFailed(strReason);
}

void TabDownloads::dropRow(Task *pTask)
{
    // No deleted row stays marked as playing.
    m_painter->setPlayingItem(nullptr);
    VT_LOG << "m_navigator.remove(pTask)";
    takeTopLevelItem(indexOfTopLevelItem(pTask));
    // A waiting task is removed from the queue as well as from the view.
    m_queue.removeAll(QPointer<Task>(pTask));
    delete pTask;
    emit itemsCountChanged(topLevelItemCount());
    // A removed running task frees a place, which goes to the next waiting task.
    start();
}

void TabDownloads::stopAllTasks()
{
    VT_SCOPE("TabDownloads::stopAllTasks");
    // With sorting off, rows do not move while their states change.
    setSortingEnabled(false);
    // Cleared first: each stop emits finished, and start would otherwise run the next waiting
    // task.
    m_queue.clear();
    const QList<Task *> all = tasks();
    for (int i = 0; i < all.size(); ++i) {
        Task *task = all.at(i);
        // Waiting tasks are stopped as well, so they show as stopped instead of staying queued.
        if (task->state() == Task::StateRunning || task->state() == Task::StateWaiting)
            stopTask(task);
        VT_LOG << "stop------------------" << i << " " << task->state();
    }
    setSortingEnabled(true);
}

void TabDownloads::removeAllTasks()
{
    VT_SCOPE("TabDownloads::removeAllTasks");
    setSortingEnabled(false);
    m_queue.clear();
    // From the last row back, so removing a row does not shift the indexes still to come. The
    // cleared queue keeps dropRow's call to start from running anything.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        removeTask(taskAt(i));
    setSortingEnabled(true);
}

void TabDownloads::playSelected()
{
}

void TabDownloads::playCurrent()
{
    VT_SCOPE("TabDownloads::playCurrent");
    QTreeWidgetItem *item = currentItem();
    m_painter->setPlayingItem(item);
    if (item)
        static_cast<Task *>(item)->playDefaultPlayer();
}

void TabDownloads::browseCurrent()
{
    VT_SCOPE("TabDownloads::browseCurrent");
    QTreeWidgetItem *item = currentItem();
    m_painter->setPlayingItem(item);
    if (item)
        static_cast<Task *>(item)->browse();
}

void TabDownloads::playNext(bool bRandom)
{
    VT_SCOPE("TabDownloads::playNext");
    Q_UNUSED(bRandom)
}

void TabDownloads::playPrevious(bool bRandom)
{
    Q_UNUSED(bRandom)
}

void TabDownloads::pauseCurrent()
{
    emit pause();
}

void TabDownloads::resizeMe(QSize newSize)
{
    setFixedSize(newSize);
    setColumnWidths(viewport()->width());
}

void TabDownloads::resizeEvent(QResizeEvent *event)
{
    Tab::resizeEvent(event);
    // The viewport narrows when the vertical scroll bar comes and widens when
    // it goes; the columns follow it, so the state column (with its
    // percentage) stays whole and no horizontal scroll bar is needed.
    setColumnWidths(viewport()->width());
}

void TabDownloads::setColumnWidths(int nWidth)
{
    // The columns fill the viewport, not the widget: its frame and a vertical
    // scroll bar take their share of the width.
    setColumnWidth(0, qMax(0, nWidth - 375));
    setColumnWidth(1, 150);
    setColumnWidth(2, 75);
    setColumnWidth(3, 150);
}

void TabDownloads::onItemDoubleClicked(QTreeWidgetItem *pItem, int nColumn)
{
    Q_UNUSED(nColumn)
    m_painter->setPlayingItem(pItem);
    if (pItem)
        static_cast<Task *>(pItem)->playDefaultPlayer();
}

void TabDownloads::onTabPainterItemChanged()
{
    viewport()->update();
}

Task *TabDownloads::taskUnderTitleText(const QPoint &pos) const
{
    QTreeWidgetItem *item = itemAt(pos);
    if (!item)
        return nullptr;
    // The painter draws the title 7 pixels in from the cell's left edge.
    const int textEnd = 7 + QFontMetrics(font()).horizontalAdvance(item->text(0));
    const int columnEnd = columnViewportPosition(0) + columnWidth(0);
    // With a title 100 pixels wide, only x below 107 counts, or below the column's right edge when
    // the column cuts the title off.
    if (pos.x() >= qMin(textEnd, columnEnd))
        return nullptr;
    return static_cast<Task *>(item);
}

void TabDownloads::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(taskUnderTitleText(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Tab::mouseMoveEvent(event);
}

void TabDownloads::mouseReleaseEvent(QMouseEvent *event)
{
    // The task is found before the base class handles the release. Only a left click on the title
    // text opens the folder, and it does so after the base handling.
    Task *task = event->button() == Qt::LeftButton ? taskUnderTitleText(event->pos()) : nullptr;
    Tab::mouseReleaseEvent(event);
    if (task)
        task->browse();
}

void TabDownloads::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        // selectedTasks is a copy, so deleting rows while walking it is allowed.
        for (Task *task : selectedTasks()) {
            VT_LOG << "removeTask(static_cast<Task*>(pItem))";
            removeTask(task);
        }
    }
    Tab::keyPressEvent(event);
}

bool TabDownloads::acceptsDrag(const QDropEvent *event) const
{
    const Tab *source = qobject_cast<const Tab *>(event->source());
    // Only copies of item data from another tab of the search kind are taken. type is not const,
    // hence the cast.
    return source && source != this && const_cast<Tab *>(source)->type() == searchTabType
           && event->proposedAction() == Qt::CopyAction
           && event->mimeData()->hasFormat(QLatin1String(itemListFormat));
}

void TabDownloads::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabDownloads::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabDownloads::dropEvent(QDropEvent *event)
{
    VT_SCOPE("TabDownloads::dropEvent");
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    Tab *source = qobject_cast<Tab *>(event->source());
    QByteArray encoded = event->mimeData()->data(QLatin1String(itemListFormat));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QList<int> rows;
    // The list holds one record for each dropped cell (row, column, roles). A track with four
    // columns therefore shows its row four times, and rows keeps it once. A broken stream stops
    // the reading, but rows read so far are kept.
    while (!stream.atEnd()) {
        int row = -1;
        int column = -1;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
            break;
        if (!rows.contains(row))
            rows << row;
    }
    // Rows are read first: adding a download may open message boxes, during
    // which the search tab could change.
    QList<QPointer<Track>> tracks;
    for (int row : qAsConst(rows))
        if (QTreeWidgetItem *item = source->topLevelItem(row))
            tracks << static_cast<Track *>(item);
    for (const QPointer<Track> &track : qAsConst(tracks)) {
        if (!track)
            continue;
        VT_LOG << "Track to download  >>" << track->artist() << " " << track->text(0) << " "
               << track->link().toString();
        // The tab's current default format and video choice go with every dropped track.
        emit needAddTask(track->artist(), track->text(0), track->link(), m_defaultFormat, m_video);
    }
    event->acceptProposedAction();
}
