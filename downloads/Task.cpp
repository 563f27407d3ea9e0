/*
 * A download row that also owns its DownloadJob. The job is made on the first run that actually
 * transfers and is reused by later runs and renewed addresses. Every setState emits finished,
 * which the list uses to schedule waiting tasks. An expired address makes onJobEnded emit
 * linkExpired; the list then answers with relink or relinkFailed, and m_relinking tells whether
 * such an answer is still expected. The resume point lives in the task until the job exists, and
 * in the job after that.
 */
#include "downloads/Task.h"

#include "app/Platform.h"
#include "downloads/CustomProgressBar.h"
#include "downloads/DownloadMessage.h"
#include "log/Log.h"
#include "plugin_api/TrackTitle.h"
#include "tabs/Utils.h"
#include "widgets/NotifyToolTip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

namespace {
QString fileGoneReason(const QString &file)
{
    return QCoreApplication::translate("Task", "The finished file is gone: %1").arg(file);
}
} // namespace

Task::Task(const QString &strArtist, const QString &strTitle, const QString &strDestination, const QUrl &url,
           int iState, QTreeWidget *pTab, const QString &sQuality, const QString &sFormat,
           const QDateTime &dateTime)
    : QObject(pTab)
    , QTreeWidgetItem(pTab)
    , m_state(iState)
    , m_size(QStringLiteral("0 b"))
    , m_url(url)
    , m_destination(strDestination)
    , m_date(dateTime)
    , m_progress(-1)
    , m_pTab(pTab)
    , m_convert(false)
{
    VT_SCOPE("Task::Task");
    Q_UNUSED(strArtist)
    if (!sFormat.isEmpty() && !sQuality.isEmpty()) {
        m_format = sFormat;
        m_quality = sQuality;
        m_convert = true;
        m_targetPath = QDir::cleanPath(m_destination);
    }
    setText(0, Utils::shownTitle(strTitle));
    setText(1, m_date.toString(QStringLiteral("hh:mm:ss dd/MM/yyyy")));
    setText(2, m_format);
}

Task::~Task()
{
    VT_SCOPE("Task::~Task");
    // Nothing connected to this task is called back during its deletion.
    disconnect(this, nullptr, nullptr, nullptr);
    // A job still transferring removes its partial and temporary files
    // unless they can be resumed (removing the row discards them first); a
    // completed task's file stays.
    if (m_pJob)
        m_pJob->disconnect(this);
    delete m_pJob;
}

QString Task::title() const
{
    return text(0);
}

QString Task::finishedFile() const
{
    return m_convert ? m_targetPath : m_destination;
}

ResumePoint Task::resumePoint() const
{
    // Once a job exists it holds the live point, since run moves m_resume into it.
    return m_pJob ? m_pJob->resumePoint() : m_resume;
}

void Task::discardPartial()
{
    VT_SCOPE("Task::discardPartial");
    if (m_pJob) {
        m_pJob->discard();
    } else if (m_resume.isValid() && DownloadJob::isPartialFileOf(m_resume.file, m_destination, m_convert)) {
        VT_LOG << "Remove partial file: " << m_resume.file;
        QFile::remove(m_resume.file);
    }
    m_resume = ResumePoint();
}

int Task::runningCount()
{
    return DownloadJob::runningCount();
}

void Task::resetRunningCount()
{
    DownloadJob::resetRunningCount();
}

void Task::setState(int iState)
{
    VT_SCOPE("Task::setState");
    m_state = iState;
    VT_LOG << "New state: " << iState;
    // Running keeps the bar and its text. Every other known state removes the bar and writes its
    // name in column 3.
    switch (iState) {
    case StateComplete:
        removeProgressBar();
        setText(3, QCoreApplication::translate("Task", "Completed"));
        break;
    case StateFailed:
        removeProgressBar();
        setText(3, QCoreApplication::translate("Task", "Failed"));
        break;
    case StateRunning:
        break;
    case StateWaiting:
        removeProgressBar();
        setText(3, QCoreApplication::translate("Task", "Waiting..."));
        break;
    case StateStopped:
        removeProgressBar();
        setText(3, QCoreApplication::translate("Task", "Stopped"));
        break;
    default:
        break;
    }
    showEndReason();
    if (m_pTab)
        m_pTab->viewport()->update();
    // Emitted for every state, including Running, so the list's scheduler runs after each change.
    emit finished();
}

void Task::setEndReason(const QString &reason)
{
    m_endReason = reason;
    showEndReason();
}

void Task::showEndReason()
{
    // Over the whole row: the pointer rests on the title as often as on the state.
    const QString tip = m_state == StateFailed ? m_endReason : QString();
    for (int column = 0; column < 4; ++column)
        setToolTip(column, tip);
}

void Task::setProgress(int nProgress)
{
    if (nProgress != m_progress)
        m_progress = nProgress;
    // Without a bar the value is still kept, and showProgressBar shows it later.
    if (!m_customBar) {
        VT_LOG << "m_customBar == NULL (!!!)";
        return;
    }
    m_customBar->setValue(m_progress);
}

void Task::removeProgressBar()
{
    if (m_pTab && m_customBar)
        m_pTab->removeItemWidget(this, 3);
    m_customBar.clear();
}

void Task::showProgressBar()
{
    if (!m_pTab)
        return;
    if (!m_customBar) {
        m_customBar = new CustomProgressBar(m_pTab->palette());
        // The row holds the bar; it is set again when it was hidden.
        m_pTab->setItemWidget(this, 3, m_customBar);
    } else if (!m_customBar->isVisible()) {
        m_pTab->setItemWidget(this, 3, m_customBar);
    }
    // A progress of -1, meaning nothing known yet, shows as 0.
    m_customBar->setValue(qMax(m_progress, 0));
}

void Task::run()
{
    VT_SCOPE("Task::run");
    switch (m_state) {
    case StateComplete:
        VT_LOG << "Task in state StateComplete run:";
        // A restored completed row is checked against the disk. A file that is gone turns it into
        // a failed row with a reason.
        if (QFileInfo::exists(finishedFile())) {
            setState(StateComplete);
        } else {
            m_endReason = fileGoneReason(finishedFile());
            setState(StateFailed);
        }
        return;
    case StateFailed:
        VT_LOG << "Task in state StateFailed run:";
        setState(StateFailed);
        return;
    case StateStopped:
        VT_LOG << "Task in state StateStopped run:";
        setState(StateStopped);
        return;
    // Only waiting and running tasks reach the transfer below.
    default:
        break;
    }
    if (!m_pJob) {
        // Made once. A stopped and resumed task comes back as a new Task, so it gets a new job and
        // receives the resume point through m_resume.
        m_pJob = new DownloadJob(m_url, m_destination, this);
        if (m_convert)
            m_pJob->setConversion(m_quality);
        // The whole title, and its artist part as the plug-ins split it.
        m_pJob->setTags({title(), TrackTitle::artistOf(title())});
        connect(m_pJob, &DownloadJob::started, this, &Task::onJobStarted);
        connect(m_pJob, &DownloadJob::redirected, this, [this](const QUrl &url) { m_url = url; });
        connect(m_pJob, &DownloadJob::progressChanged, this, &Task::setProgress);
        connect(m_pJob, &DownloadJob::sizeChanged, this, [this](const QString &size) { m_size = size; });
        connect(m_pJob, &DownloadJob::ended, this, &Task::onJobEnded);
        connect(m_pJob, &DownloadJob::retrying, this, &Task::onJobRetrying);
        // Checkpoints of a running transfer; the ends are told once the
        // row has its new state, so that the state stored with them is it.
        connect(m_pJob, &DownloadJob::resumePointChanged, this, [this] {
            if (m_pJob->isActive())
                emit resumeDataChanged();
        });
        // Later runs continue from what the job itself kept.
        m_pJob->setResumePoint(m_resume);
        // Cleared so that resumePoint reads the job's own, ever newer, point.
        m_resume = ResumePoint();
    }
    // Headers are set on every start, since relink may have replaced them.
    m_pJob->setRequestHeaders(m_headers);
    m_pJob->start();
}

void Task::onJobStarted()
{
    VT_LOG << "Task in state StateRunning run:";
    m_endReason.clear();
    setText(3, QString());
    showProgressBar();
    // Set directly, not through setState, so no finished signal is sent and the scheduler does not
    // run just because a download began.
    m_state = StateRunning;
    // Clears a failure tip left from an earlier end.
    showEndReason();
}

void Task::onJobEnded(DownloadJob::End end, const QString &reason)
{
    VT_SCOPE("Task::onJobEnded");
    m_endReason = reason;
    // An address that expired is asked for again once; a second refusal is
    // the stream's own fault.
    if (end == DownloadJob::Failed && m_pJob->linkExpired() && m_source.isValid() && !m_relinked) {
        VT_LOG << "Renew the address of: " << m_source.page.toString();
        m_relinked = true;
        m_relinking = true;
        if (m_customBar)
            m_customBar->setNote(QCoreApplication::translate("Task", "Renewing the address"));
        emit linkExpired();
        return;
    }
    if (end == DownloadJob::Completed) {
        notifyDone(finishedFile());
        setState(StateComplete);
    } else {
        setState(StateFailed);
        // Told after setState, so the stored list holds the failed state with its resume point.
        if (resumePoint().isValid())
            emit resumeDataChanged();
    }
}

void Task::relink(const QUrl &url, const DownloadJob::Headers &headers)
{
    VT_SCOPE("Task::relink");
    // Not running yet when the address was known to have expired before
    // the first request.
    if (!m_relinking || !m_pJob)
        return;
    m_relinking = false;
    m_url = url;
    m_headers = headers;
    // The same job starts again, so the resume point it kept carries over to the new address.
    m_pJob->setUrl(url);
    m_pJob->setRequestHeaders(headers);
    m_pJob->start();
}

void Task::relinkFailed(const QString &reason)
{
    VT_SCOPE("Task::relinkFailed");
    if (!m_relinking)
        return;
    m_relinking = false;
    VT_LOG << "Address not renewed: " << reason;
    // Both reasons are kept: the transfer's own, then why no new address came.
    m_endReason = QCoreApplication::translate("Task", "%1; a new address could not be found: %2").arg(m_endReason, reason);
    setState(StateFailed);
    if (resumePoint().isValid())
        emit resumeDataChanged();
}

void Task::onJobRetrying(int attempt, int seconds, const QString &reason)
{
    VT_LOG << "Retrying in " << seconds << " s: " << reason;
    if (m_customBar)
        m_customBar->setNote(
            QCoreApplication::translate("Task", "Retry %1/%2").arg(attempt).arg(DownloadJob::maxTries));
}

void Task::notifyDone(const QString &strPath)
{
    NotifyToolTip::instance()->showToolTip(NotifyToolTip::TypeDownloaded, artist(), title(), m_size, strPath);
}

void Task::terminate()
{
    VT_SCOPE("Task::terminate");
    if (m_pJob)
        m_pJob->stop();
    // A renewal answer that arrives later is ignored and does not restart a stopped task.
    m_relinking = false;
    m_endReason.clear();
    setState(StateStopped);
    if (resumePoint().isValid())
        emit resumeDataChanged();
}

void Task::browse()
{
    VT_SCOPE("Task::browse");
    openFinishedFile(true);
}

void Task::playDefaultPlayer()
{
    VT_SCOPE("Task::playDefaultPlayer");
    openFinishedFile(false);
}

void Task::openFinishedFile(bool bInFolder)
{
    const QString file = finishedFile();
    // A failed task shows its reason when it has one, and otherwise the missing file.
    if (m_state == StateFailed) {
        VT_LOG << "State == Failed";
        // There is no file to look for; why is what the user needs.
        DownloadMessage::show(DownloadMessage::Error, m_pTab,
                              m_endReason.isEmpty()
                                  ? QCoreApplication::translate("Task", "Can not find file: %1\n").arg(file)
                                  : QCoreApplication::translate("Task", "The download failed: %1").arg(m_endReason));
        return;
    }
    if (m_state != StateComplete) {
        VT_LOG << "File is downloading";
        DownloadMessage::show(DownloadMessage::Error, m_pTab,
                              QCoreApplication::translate("Task", "Please wait while the file is downloaded..."));
        return;
    }
    if (QFileInfo::exists(file)) {
        if (bInFolder)
            Platform::showInFolder(file);
        else
            Platform::openFile(file);
        return;
    }
    VT_LOG << "File not found";
    // The task may be deleted while the message is shown; its state is changed only if it still
    // exists.
    QPointer<Task> self(this);
    DownloadMessage::show(DownloadMessage::Error, m_pTab,
                          QCoreApplication::translate("Task", "Can not find file: \n %1").arg(file));
    if (self) {
        // A completed row whose file has vanished becomes failed, so the next attempt explains
        // why.
        m_endReason = fileGoneReason(file);
        setState(StateFailed);
    }
}
