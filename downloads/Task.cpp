#include "downloads/Task.h"

#include "app/Platform.h"
#include "downloads/ConvertCommand.h"
#include "downloads/ConvertParser.h"
#include "downloads/CustomProgressBar.h"
#include "downloads/DownloadMessage.h"
#include "log/Log.h"
#include "mainwindow/NotifyToolTip.h"
#include "tabs/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

namespace {
int s_runningCount = 0;

// A stalled server must not hold a download place for ever.
const int probeTimeoutMs = 30000;
const int transferTimeoutMs = 60000;
const qint64 readBufferBytes = 256 * 1024;

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}
} // namespace

Task::Task(const QString &strArtist, const QString &strTitle, const QString &strDestination, const QUrl &url,
           int iState, QTreeWidget *pTab, const QString &sQuality, const QString &sFormat,
           const QDateTime &dateTime)
    : QObject(pTab)
    , QTreeWidgetItem(pTab)
    , m_state(iState)
    , m_size(QStringLiteral("0 b"))
    , m_totalSize(-1)
    , m_url(url)
    , m_destination(strDestination)
    , m_date(dateTime)
    , m_pNetworkManager(new QNetworkAccessManager(this))
    , m_progress(-1)
    , m_pTab(pTab)
    , m_convert(false)
    , m_pTimer(new QTimer(this))
{
    VT_SCOPE("Task::Task");
    Q_UNUSED(strArtist)
    if (!sFormat.isEmpty() && !sQuality.isEmpty()) {
        m_format = sFormat;
        m_quality = sQuality;
        m_convert = true;
        m_targetPath = QDir::cleanPath(m_destination);
    }
    setText(0, strTitle);
    setText(1, m_date.toString(QStringLiteral("hh:mm:ss dd/MM/yyyy")));
    setText(2, m_format);

    m_pTimer->setInterval(1000);
    m_pTimer->setSingleShot(false);
    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(readOutputProcess()));
}

Task::~Task()
{
    VT_SCOPE("Task::~Task");
    disconnect(this, nullptr, nullptr, nullptr);
    m_pTimer->stop();
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (m_pFile)
        dropFile(m_state != StateComplete);
    if (m_pProcess)
        stopProcess();
    removeTempFile();
}

QString Task::title() const
{
    return text(0);
}

QString Task::finishedFile() const
{
    return m_convert ? m_targetPath : m_destination;
}

int Task::runningCount()
{
    return s_runningCount;
}

void Task::resetRunningCount()
{
    s_runningCount = 0;
}

void Task::takeSlot()
{
    if (m_holdsSlot)
        return;
    m_holdsSlot = true;
    ++s_runningCount;
}

void Task::releaseSlot()
{
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    if (s_runningCount > 0)
        --s_runningCount;
}

void Task::setState(int iState)
{
    VT_SCOPE("Task::setState");
    m_state = iState;
    VT_LOG << "New state: " << iState;
    switch (iState) {
    case StateComplete:
        removeTempFile();
        removeProgressBar();
        setText(3, QCoreApplication::translate("Task", "Completed"));
        break;
    case StateFailed:
        if (m_pFile)
            dropFile(true);
        removeTempFile();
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
    if (m_pTab)
        m_pTab->viewport()->update();
    emit finished();
}

void Task::setProgress(int nProgress)
{
    if (nProgress != m_progress)
        m_progress = nProgress;
    if (!m_customBar) {
        VT_LOG << "m_customBar == NULL (!!!)";
        return;
    }
    m_customBar->setValue(m_progress);
}

void Task::removeTempFile()
{
    if (m_tempPath.isEmpty())
        return;
    VT_LOG << "Remove temp file: " << m_tempPath;
    if (QFile::exists(m_tempPath)) {
        if (!QFile::remove(m_tempPath)) {
            VT_LOG << "Can not remove file";
        }
    } else {
        VT_LOG << "Can not find temporary file: " << m_tempPath;
    }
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
        m_pTab->setItemWidget(this, 3, m_customBar);
    } else if (!m_customBar->isVisible()) {
        m_pTab->setItemWidget(this, 3, m_customBar);
    }
    m_customBar->setValue(qMax(m_progress, 0));
}

void Task::dropFile(bool bRemoveFromDisk)
{
    m_pFile->close();
    if (bRemoveFromDisk)
        m_pFile->remove();
    delete m_pFile;
    m_pFile = nullptr;
}

void Task::dropReply(QNetworkReply *&pReply)
{
    if (!pReply)
        return;
    QNetworkReply *reply = pReply;
    pReply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

namespace {
// Temporary files of this destination that a killed run left behind; only
// names of the form this task gives ("<destination>__ss_zzz.tmp") are taken.
void removeStaleTempFiles(const QString &strDestination)
{
    const QFileInfo destination(strDestination);
    const QString prefix = destination.fileName() + QStringLiteral("__");
    const QDir folder = destination.absoluteDir();
    const QStringList names = folder.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || name.length() != prefix.length() + 10)
            continue;
        const QString stamp = name.mid(prefix.length(), 6); // "ss_zzz"
        bool secondsOk = false;
        bool msecOk = false;
        stamp.leftRef(2).toInt(&secondsOk);
        stamp.midRef(3, 3).toInt(&msecOk);
        if (secondsOk && msecOk && stamp.at(2) == QLatin1Char('_')) {
            VT_LOG << "Remove stale temp file: " << name;
            QFile::remove(folder.filePath(name));
        }
    }
}
} // namespace

void Task::run()
{
    VT_SCOPE("Task::run");
    switch (m_state) {
    case StateComplete:
        VT_LOG << "Task in state StateComplete run:";
        setState(QFileInfo::exists(finishedFile()) ? StateComplete : StateFailed);
        return;
    case StateFailed:
        VT_LOG << "Task in state StateFailed run:";
        setState(StateFailed);
        return;
    case StateStopped:
        VT_LOG << "Task in state StateStopped run:";
        setState(StateStopped);
        return;
    default:
        break;
    }
    if (m_pProbe || m_pReply || m_pProcess) {
        VT_LOG << "Task is already transferring";
        return;
    }

    QString path = m_destination;
    if (m_convert) {
        removeStaleTempFiles(m_destination);
        m_tempPath = m_destination + QLatin1Char('_') + QTime::currentTime().toString(QStringLiteral("_ss_zzz"))
                     + QStringLiteral(".tmp");
        path = m_tempPath;
    }
    VT_LOG << "Create file : " << path;
    if (m_pFile)
        dropFile(false);
    m_pFile = new QFile(path);
    VT_LOG << "creating ok ";
    // Unbuffered: what arrived is on disk at once, nothing piles up in memory.
    if (!m_pFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        VT_LOG << "Can not open file: " << m_pFile->errorString();
        // Whatever is at that path is not ours: leave it.
        dropFile(false);
        setState(StateFailed);
        return;
    }
    m_bytesWritten = 0;
    m_totalSize = -1;

    VT_LOG << "Task in state StateRunning run:";
    setText(3, QString());
    showProgressBar();
    takeSlot();
    m_state = StateRunning;

    VT_LOG << "url  :" << m_url.toString();
    QNetworkRequest request(m_url);
    request.setTransferTimeout(probeTimeoutMs);
    // Redirects are handled here: one 302 on the probe, none on the download.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_pProbe = m_pNetworkManager->head(request);
    connect(m_pProbe, SIGNAL(finished()), this, SLOT(onProbeFinished()));
}

void Task::onProbeFinished()
{
    VT_SCOPE("Task::onProbeFinished");
    QNetworkReply *probe = m_pProbe;
    if (!probe || sender() != probe)
        return;
    m_pProbe = nullptr;
    probe->deleteLater();

    const int status = probe->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QUrl address = m_url;
    if (status == 302) {
        const QUrl target = probe->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isEmpty()) {
            m_url = probe->url().resolved(target);
            address = m_url;
            VT_LOG << "Redirect url  :" << address.toString();
        }
    } else if (status != 200) {
        VT_LOG << "Probe answered: " << status << " " << probe->errorString();
        releaseSlot();
        setState(StateFailed);
        return;
    }

    QNetworkRequest request(address);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_pReply = m_pNetworkManager->get(request);
    // Bounded: when the disk falls behind, the network thread waits instead
    // of holding the rest of the stream in memory.
    m_pReply->setReadBufferSize(readBufferBytes);
    connect(m_pReply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(onNetworkReplyDownloadProgress(qint64, qint64)));
    connect(m_pReply, SIGNAL(readyRead()), this, SLOT(onNetworkReplyReadyRead()));
    connect(m_pReply, SIGNAL(finished()), this, SLOT(onNetworkReplyFinished()));
}

bool Task::writeAvailable()
{
    const QByteArray data = m_pReply->readAll();
    if (data.isEmpty())
        return true;
    if (m_pFile->write(data) != data.size()) {
        VT_LOG << "Can not write file: " << m_pFile->errorString();
        return false;
    }
    m_bytesWritten += data.size();
    return true;
}

void Task::onNetworkReplyDownloadProgress(qint64 nBytesReceived, qint64 nBytesTotal)
{
    if (!m_pReply || sender() != m_pReply || !m_pFile)
        return;
    // The body of an error or redirect answer is not the stream; the end of
    // the reply fails the task.
    if (!isSuccessStatus(m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return;
    if (!writeAvailable()) {
        dropReply(m_pReply);
        releaseSlot();
        setState(StateFailed);
        return;
    }
    if (nBytesTotal == 0) {
        VT_LOG << "Total bytes : 0 and Received" << nBytesReceived;
        restartAfterEmptyAnswer();
        return;
    }
    if (nBytesTotal < 0) {
        // No length announced: show what has arrived; the bar moves at the end.
        m_size = Utils::formatSize(m_bytesWritten);
        return;
    }
    if (m_totalSize <= 0) {
        m_totalSize = nBytesTotal;
        m_size = Utils::formatSize(nBytesTotal);
        VT_LOG << "Size readed from onNetworkReplyDownloadProgress : " << m_size << " -  " << nBytesTotal;
    }
    int progress = int(nBytesReceived * 100 / nBytesTotal);
    if (m_convert)
        progress /= 2;
    setProgress(progress);
}

void Task::onNetworkReplyReadyRead()
{
    // Progress reports are rationed by the network library; data is written
    // as it comes, so a stalled server leaves what it sent on disk.
    if (!m_pReply || sender() != m_pReply || !m_pFile)
        return;
    if (!isSuccessStatus(m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
        // Drained, not kept: a full read buffer would stall the reply
        // before its end could fail the task.
        m_pReply->readAll();
        return;
    }
    if (!writeAvailable()) {
        dropReply(m_pReply);
        releaseSlot();
        setState(StateFailed);
    }
}

void Task::restartAfterEmptyAnswer()
{
    dropReply(m_pReply);
    dropFile(true);
    releaseSlot();
    removeTempFile();
    if (++m_emptyRestarts > maxEmptyRestarts) {
        VT_LOG << "Empty answer " << m_emptyRestarts << " times, giving up";
        setState(StateFailed);
        return;
    }
    VT_LOG << "Restart task!";
    run();
}

void Task::onNetworkReplyFinished()
{
    VT_SCOPE("Task::onNetworkReplyFinished");
    QNetworkReply *reply = m_pReply;
    if (!reply || sender() != reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || !isSuccessStatus(status)) {
        VT_LOG << "Task error:" << reply->errorString() << " status " << status;
        dropReply(m_pReply);
        releaseSlot();
        setState(StateFailed);
        return;
    }
    const bool written = writeAvailable();
    const bool lengthAnnounced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (written && m_bytesWritten == 0) {
        VT_LOG << "Total bytes : 0 and Received" << m_bytesWritten;
        restartAfterEmptyAnswer();
        return;
    }
    dropReply(m_pReply);
    releaseSlot();
    if (!written || (lengthAnnounced && m_bytesWritten != announced)) {
        VT_LOG << "Task error: received " << m_bytesWritten << " of " << announced << " bytes";
        setState(StateFailed);
        return;
    }
    VT_LOG << "FILE downloaded OK";
    if (!lengthAnnounced)
        m_size = Utils::formatSize(m_bytesWritten);

    if (!m_convert) {
        VT_LOG << " finish task and show tooltip";
        if (!m_pFile->flush()) {
            VT_LOG << "Can not write file: " << m_pFile->errorString();
            setState(StateFailed);
            return;
        }
        m_pFile->close();
        delete m_pFile;
        m_pFile = nullptr;
        setProgress(100);
        notifyDone(m_destination);
        setState(StateComplete);
        return;
    }
    startConversion();
}

void Task::notifyDone(const QString &strPath)
{
    NotifyToolTip::instance()->showToolTip(NotifyToolTip::TypeDownloaded, artist(), title(), m_size, strPath);
}

void Task::startConversion()
{
    VT_LOG << "start process to convert";
    const bool flushed = m_pFile->flush();
    m_pFile->close();
    delete m_pFile;
    m_pFile = nullptr;
    if (!flushed) {
        failConversion(QStringLiteral("Can not write temporary file"));
        return;
    }
    setProgress(50);

    const QString program = ConvertCommand::program(QDir::currentPath());
    const QStringList arguments = ConvertCommand::arguments(m_tempPath, m_targetPath, m_quality);
    VT_LOG << "Convert line" << program << " " << arguments.join(QLatin1Char(' '));

    m_pProcess = new QProcess(this);
    m_pProcess->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_pProcess, SIGNAL(readyReadStandardOutput()), this, SLOT(readOutputProcess()));
    connect(m_pProcess, SIGNAL(finished(int, QProcess::ExitStatus)), this,
            SLOT(onProcessFinished(int, QProcess::ExitStatus)));
    connect(m_pProcess, SIGNAL(errorOccurred(QProcess::ProcessError)), this,
            SLOT(onProcessError(QProcess::ProcessError)));
    m_pProcess->start(program, arguments, QIODevice::ReadOnly);
}

void Task::readOutputProcess()
{
    if (!m_pTimer->isActive())
        m_pTimer->start();
    if (!m_pProcess)
        return;
    const QString output = QString::fromLatin1(m_pProcess->readAll());
    if (output.isEmpty())
        return;
    if (m_duration == 0)
        m_duration = ConvertParser::getDurationFromOutput(output);
    m_convertedTime = ConvertParser::getTimeConvertProgressFormOutput(output);
    if (ConvertParser::hasFinalSize(output)) {
        m_size = Utils::formatSize(ConvertParser::getSizeConvertingFile(output));
        VT_LOG << "Converting size :" << m_size;
    }
    const int progress = ConvertParser::conversionProgress(m_convertedTime, m_duration);
    if (progress >= 0)
        setProgress(progress);
}

void Task::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    VT_SCOPE("Task::onProcessFinished");
    if (!m_pProcess || sender() != m_pProcess)
        return;
    readOutputProcess();
    m_pTimer->stop();
    m_duration = 0;
    m_convertedTime = 0;
    m_pProcess->disconnect(this);
    m_pProcess->deleteLater();
    m_pProcess = nullptr;

    if (exitStatus == QProcess::CrashExit) {
        VT_LOG << "Proccess was crashed";
        failConversion(QStringLiteral("converter crashed"));
        return;
    }
    const QFileInfo output(m_targetPath);
    if (exitCode != 0 || !output.exists() || output.size() == 0) {
        failConversion(QStringLiteral("converter exit code %1").arg(exitCode));
        return;
    }
    // The converter's own size report is missing for some outputs; the file is not.
    m_size = Utils::formatSize(output.size());
    VT_LOG << " finish converting task and show tooltip";
    setProgress(100);
    notifyDone(m_targetPath);
    setState(StateComplete);
}

void Task::onProcessError(QProcess::ProcessError error)
{
    if (!m_pProcess || sender() != m_pProcess || error != QProcess::FailedToStart)
        return;
    VT_LOG << "Converter can not be started: " << m_pProcess->errorString();
    m_pTimer->stop();
    m_pProcess->disconnect(this);
    m_pProcess->deleteLater();
    m_pProcess = nullptr;
    failConversion(QStringLiteral("converter not started"));
}

void Task::failConversion(const QString &strReason)
{
    VT_LOG << "Conversion failed: " << strReason;
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
    setState(StateFailed);
}

void Task::stopProcess()
{
    QProcess *process = m_pProcess;
    m_pProcess = nullptr;
    m_pTimer->stop();
    process->disconnect(this);
    process->kill();
    process->waitForFinished(3000);
    delete process;
    // A half-written output is of no use; the next run writes it again.
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
}

void Task::terminate()
{
    VT_SCOPE("Task::terminate");
    if (m_state == StateRunning && m_pFile)
        dropFile(true);
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (m_pProcess)
        stopProcess();
    setState(StateStopped);
    removeTempFile();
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
    if (m_state == StateFailed) {
        VT_LOG << "State == Failed";
        DownloadMessage::show(DownloadMessage::Error, m_pTab,
                              QCoreApplication::translate("Task", "Can not find file: %1\n").arg(file));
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
    QPointer<Task> self(this);
    DownloadMessage::show(DownloadMessage::Error, m_pTab,
                          QCoreApplication::translate("Task", "Can not find file: \n %1").arg(file));
    if (self)
        setState(StateFailed);
}
