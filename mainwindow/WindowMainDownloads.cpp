// Download requests: "Download as..." on search rows, tracks dropped on the
// downloads tab and videos from a pasted address become download tasks; the
// default download format; the downloads area.

#include "mainwindow/WindowMain.h"

#include "app/Platform.h"
#include "downloads/DownloadPath.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "downloads/widgetDownloads.h"
#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "tabs/TabSearch.h"
#include "tabs/Track.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString qualityAudio = QStringLiteral("audio");
const QString qualityVideo = QStringLiteral("hd720");
// The height a video download of a row known by its page asks for, as the
// quality above.
const int kVideoHeight = 720;

widgetDownloads *downloadsArea(WindowMainForm *ui)
{
    return ui->widget_downloads ? ui->widget_downloads->findChild<widgetDownloads *>() : nullptr;
}
} // namespace

// ---- Construction ----

void WindowMain::initDownloadsArea()
{
    VT_SCOPE("WindowMain::initDownloadsArea");
    m_pTabDownloads = new TabDownloads();
    m_pTabDownloads->setPageResolvers(m_factories, m_sourceNames);
    connect(m_pTabDownloads, &TabDownloads::customContextMenuRequested, this,
            &WindowMain::onTabDownloadsCustomContextMenuRequested);
    connect(m_pTabDownloads, &Tab::play, this, &WindowMain::onTabPlay);
    connect(m_pTabDownloads, &Tab::pause, this, &WindowMain::onTabPause);
    connect(m_pTabDownloads, &TabDownloads::needAddTask, this,
            [this](const QString &strArtist, const QString &strTitle, const QUrl &url, const QString &format,
                   bool bVideoStream) { addTask(strArtist, strTitle, url, format, bVideoStream); });
    // How far a download got is stored as it moves on, so that even a killed
    // program resumes it.
    connect(m_pTabDownloads, &TabDownloads::resumeDataChanged, this, [this] {
        if (m_stateLoaded)
            serializeTasks(true);
    });

    // The form's place holds the animated area; its height follows the
    // area's minimum and maximum while it collapses and expands.
    auto *area = new widgetDownloads(m_ui->widget_downloads);
    auto *holder = new QVBoxLayout(m_ui->widget_downloads);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    holder->setSizeConstraint(QLayout::SetMinAndMaxSize);
    holder->addWidget(area);
    connect(area, &widgetDownloads::resizing, m_pTabDownloads, &TabDownloads::resizeMe);
    connect(area, &widgetDownloads::changingView, this, &WindowMain::changeDownloadsView);

    m_ui->widget_downloads->hide();
    m_ui->actionDownloadsShow->setChecked(false);
    area->addTabDownloads(m_pTabDownloads);
    m_ui->widget_downloads->show();
    area->setView(true);
    m_ui->actionDownloadsShow->setChecked(true);
    showDownloads(false);
}

// ---- Downloads area ----

void WindowMain::showDownloads(bool bShow)
{
    VT_SCOPE("WindowMain::showDownloads");
    if (widgetDownloads *area = downloadsArea(m_ui))
        area->setView(bShow);
    m_ui->actionDownloadsShow->setChecked(bShow);
}

// ---- Download requests ----

void WindowMain::addTask(QString strArtist, QString strTitle, QUrl url, QString format, bool bVideoStream,
                         const QString &strHeaders, const PageSource &source)
{
    VT_SCOPE("WindowMain::addTask");
    if (!m_pTabDownloads)
        return;
    // Asking again for what is listed replaces a finished, failed or stopped
    // row; one still under way stays (the downloads tab says so). Another
    // format or quality of the same stream is another file: a new task.
    const QString quality = bVideoStream ? qualityVideo : qualityAudio;
    if (Task *listed = m_pTabDownloads->sameRequest(url, format, quality)) {
        const int state = listed->state();
        if (state == Task::StateComplete || state == Task::StateFailed || state == Task::StateStopped)
            m_pTabDownloads->removeTask(listed);
    }

    const QString folder = downloadsDirectory.absolutePath();
    const QString path = DownloadPath::buildPath(folder, strTitle, format);
    if (!downloadsDirectory.exists() && !downloadsDirectory.mkpath(folder)) {
        VT_LOG << "Can not create the download folder: " << folder;
    }
    Task *task = m_pTabDownloads->addTask(strArtist, strTitle, path, url, Task::StateWaiting, quality, format,
                                          QDateTime::currentDateTime(), DownloadJob::headersFromJson(strHeaders),
                                          ResumePoint(), source);
    if (task)
        showDownloads(true);
}

void WindowMain::addTaskFromYoutube(QString strArtist, QString strTitle, QUrl url, QString strDestination,
                                    QString sQuality, QString sFormat, QString strHeaders, QString strPage,
                                    int nMaxHeight)
{
    VT_SCOPE("WindowMain::addTaskFromYoutube");
    if (!m_pTabDownloads)
        return;
    if (sFormat.isEmpty())
        sFormat = QStringLiteral("mp3");
    if (sQuality.isEmpty())
        sQuality = qualityAudio;
    // The chosen folder may be deep; only the name's own limit applies.
    const QString path = DownloadPath::buildPathInFolder(strDestination, strTitle, sFormat);
    // Any plug-in that resolves page addresses renews it.
    PageSource source;
    source.page = QUrl(strPage);
    source.maxHeight = nMaxHeight;
    Task *task = m_pTabDownloads->addTask(strArtist, strTitle, path, url, Task::StateWaiting, sQuality, sFormat,
                                          QDateTime::currentDateTime(), DownloadJob::headersFromJson(strHeaders),
                                          ResumePoint(), source);
    if (task)
        showDownloads(true);
}

void WindowMain::onDownloadAudioFormat(bool)
{
    VT_SCOPE("WindowMain::onDownloadAudioFormat");
    if (auto *action = qobject_cast<QAction *>(sender()))
        onDownload(action->data().toString(), false);
}

void WindowMain::onDownloadVideoFormat(bool)
{
    VT_SCOPE("WindowMain::onDownloadVideoFormat");
    if (auto *action = qobject_cast<QAction *>(sender()))
        onDownload(action->data().toString(), true);
}

void WindowMain::onDownload(QString format, bool bVideoFormat)
{
    VT_SCOPE("WindowMain::onDownload");
    TabSearch *tab = currentTabSearch();
    if (!tab)
        return;
    // Taken first: a message box shown while adding runs the event loop, and a
    // new search in the tab would delete its rows.
    QList<QPointer<Track>> tracks;
    for (QTreeWidgetItem *item : tab->selectedItems())
        tracks << static_cast<Track *>(item);
    for (const QPointer<Track> &track : qAsConst(tracks)) {
        if (!track)
            continue;
        if (track->link().isEmpty() && track->page().isValid()) {
            // Known by its page only: the task is added once the page is
            // resolved (downloadResolved).
            VT_LOG << "Resolve for download: " << track->title() << " " << track->page().toString();
            tab->requestDownload(track, format, bVideoFormat, bVideoFormat ? kVideoHeight : 0);
            continue;
        }
        VT_LOG << "Added task to dowloadlist: " << track->title() << " " << track->link().toString();
        addTask(track->artist(), track->title(), track->link(), format, bVideoFormat);
    }
}

// ---- Default format ----

bool WindowMain::isKnownFormat(const QString &format, bool *pVideo) const
{
    if (audioFormats.contains(format)) {
        if (pVideo)
            *pVideo = false;
        return true;
    }
    if (videoFormats.contains(format)) {
        if (pVideo)
            *pVideo = true;
        return true;
    }
    return false;
}

void WindowMain::onNewDefaultFormat(bool)
{
    VT_SCOPE("WindowMain::onNewDefaultFormat");
    auto *action = qobject_cast<QAction *>(sender());
    QString format = action ? action->data().toString() : QString();
    bool video = false;
    if (!isKnownFormat(format, &video)) {
        format = QStringLiteral("mp3");
        video = false;
    }
    setDefaultFormat(format, video);
}

void WindowMain::setDefaultFormat(QString newFormat, bool isVideo)
{
    VT_SCOPE("WindowMain::setDefaultFormat");
    m_defaultFormat = newFormat;
    if (m_pTabDownloads)
        m_pTabDownloads->setDefaultFormat(newFormat, isVideo);
    if (m_pDefaultFormatMenu) {
        for (QAction *action : m_pDefaultFormatMenu->actions())
            if (action->isCheckable())
                action->setChecked(action->data().toString() == newFormat);
    }
    serializeOptions(true);
}

// ---- Other requests ----

void WindowMain::onWatchVideo(bool)
{
    VT_SCOPE("WindowMain::onWatchVideo");
    TabSearch *tab = currentTabSearch();
    if (!tab) {
        VT_LOG << "Current tab == NULL(!!!)";
        return;
    }
    for (QTreeWidgetItem *item : tab->selectedItems()) {
        if (!item) {
            VT_LOG << "Current pItem == NULL(!!!)";
            continue;
        }
        auto *track = static_cast<Track *>(item);
        if (track->videoId().isEmpty())
            continue;
        Platform::openUrl(QUrl(QStringLiteral("http://%1/#%2")
                                   .arg(QCoreApplication::organizationDomain(), track->videoId())));
    }
}

void WindowMain::onFrameLinkClicked(QUrl url)
{
    VT_SCOPE("WindowMain::onFrameLinkClicked");
    Platform::openUrl(url);
}

void WindowMain::onNeedShowNotify(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                                  QString strSize)
{
    VT_SCOPE("WindowMain::onNeedShowNotify");
    if (m_pNotifier)
        m_pNotifier->showToolTip(typeTooltip, strArtist, strTitle, strSize);
}
