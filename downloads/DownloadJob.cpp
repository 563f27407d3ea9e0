#include "downloads/DownloadJob.h"

#include "downloads/ConvertCommand.h"
#include "downloads/ConvertParser.h"
#include "log/Log.h"
#include "net/IdentityEncoding.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTime>
#include <QTimer>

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

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What a failed request tells the user: the server's answer when there was
// one, else the network library's error.
QString answerReason(const QNetworkReply *reply)
{
    const int status = statusOf(reply);
    if (status != 0) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return DownloadJob::tr("The server answered %1 %2").arg(status).arg(phrase).trimmed();
    }
    return DownloadJob::tr("No answer from the server: %1").arg(reply->errorString());
}

// Temporary files of this destination that a killed run left behind; only
// names of the form a job gives ("<destination>__ss_zzz.tmp") are taken.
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

DownloadJob::DownloadJob(const QUrl &url, const QString &destination, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_destination(destination)
    , m_pNetworkManager(new QNetworkAccessManager(this))
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setInterval(1000);
    m_pTimer->setSingleShot(false);
    connect(m_pTimer, &QTimer::timeout, this, &DownloadJob::readOutputProcess);
}

DownloadJob::~DownloadJob()
{
    VT_SCOPE("DownloadJob::~DownloadJob");
    m_pTimer->stop();
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    // The file is open only until the download is done.
    if (m_pFile)
        dropFile(true);
    if (m_pProcess)
        stopProcess();
    removeTempFile();
}

void DownloadJob::setConversion(const QString &quality)
{
    m_convert = !quality.isEmpty();
    m_quality = quality;
    m_targetPath = m_convert ? QDir::cleanPath(m_destination) : QString();
}

bool DownloadJob::isActive() const
{
    return m_pFile || m_pProbe || m_pReply || m_pProcess;
}

int DownloadJob::runningCount()
{
    return s_runningCount;
}

void DownloadJob::resetRunningCount()
{
    s_runningCount = 0;
}

void DownloadJob::takeSlot()
{
    if (m_holdsSlot)
        return;
    m_holdsSlot = true;
    ++s_runningCount;
}

void DownloadJob::releaseSlot()
{
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    if (s_runningCount > 0)
        --s_runningCount;
}

void DownloadJob::start()
{
    VT_SCOPE("DownloadJob::start");
    if (isActive()) {
        VT_LOG << "Task is already transferring";
        return;
    }
    m_emptyRestarts = 0;
    m_reason.clear();
    begin();
}

// One attempt: a fresh file, a download place, the probe.
void DownloadJob::begin()
{
    QString path = m_destination;
    if (m_convert) {
        removeStaleTempFiles(m_destination);
        m_tempPath = m_destination + QLatin1Char('_') + QTime::currentTime().toString(QStringLiteral("_ss_zzz"))
                     + QStringLiteral(".tmp");
        path = m_tempPath;
    }
    if (!openFile(path))
        return;
    m_bytesWritten = 0;
    m_totalSize = -1;
    takeSlot();
    emit started();

    VT_LOG << "url  :" << m_url.toString();
    m_pProbe = m_pNetworkManager->head(request(m_url, probeTimeoutMs));
    connect(m_pProbe, &QNetworkReply::finished, this, &DownloadJob::onProbeFinished);
}

bool DownloadJob::openFile(const QString &path)
{
    VT_LOG << "Create file : " << path;
    if (m_pFile)
        dropFile(false);
    m_pFile = new QFile(path);
    VT_LOG << "creating ok ";
    // Unbuffered: what arrived is on disk at once, nothing piles up in memory.
    if (m_pFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    const QString error = m_pFile->errorString();
    VT_LOG << "Can not open file: " << error;
    // Whatever is at that path is not ours: leave it.
    dropFile(false);
    fail(tr("Can not open file: %1").arg(error));
    return false;
}

DownloadJob::Headers DownloadJob::headersFromJson(const QString &json)
{
    Headers headers;
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QByteArray name = it.key().toLatin1();
        const QByteArray value = it.value().toString().toUtf8();
        // A line break would end the header early and start another.
        if (!it.value().isString() || name.isEmpty() || name.contains('\n') || name.contains('\r')
            || value.contains('\n') || value.contains('\r'))
            continue;
        headers.append({name, value});
    }
    return headers;
}

QNetworkRequest DownloadJob::request(const QUrl &url, int timeoutMs) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    for (const auto &header : m_headers)
        request.setRawHeader(header.first, header.second);
    // Redirects are handled here: one 302 on the probe, none on the download.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The file gets the bytes as sent, counted against the announced length.
    requestIdentityEncoding(request);
    return request;
}

void DownloadJob::onProbeFinished()
{
    VT_SCOPE("DownloadJob::onProbeFinished");
    QNetworkReply *probe = m_pProbe;
    if (!probe || sender() != probe)
        return;
    m_pProbe = nullptr;
    probe->deleteLater();

    const int status = statusOf(probe);
    if (status == 302) {
        const QUrl target = probe->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isEmpty()) {
            m_url = probe->url().resolved(target);
            VT_LOG << "Redirect url  :" << m_url.toString();
            emit redirected(m_url);
        }
    } else if (status != 200) {
        VT_LOG << "Probe answered: " << status << " " << probe->errorString();
        fail(answerReason(probe));
        return;
    }

    m_pReply = m_pNetworkManager->get(request(m_url, transferTimeoutMs));
    // Bounded: when the disk falls behind, the network thread waits instead
    // of holding the rest of the stream in memory.
    m_pReply->setReadBufferSize(readBufferBytes);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &DownloadJob::onNetworkReplyDownloadProgress);
    connect(m_pReply, &QNetworkReply::readyRead, this, &DownloadJob::onNetworkReplyReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &DownloadJob::onNetworkReplyFinished);
}

bool DownloadJob::writeAvailable()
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

void DownloadJob::onNetworkReplyDownloadProgress(qint64 nBytesReceived, qint64 nBytesTotal)
{
    if (!m_pReply || sender() != m_pReply || !m_pFile)
        return;
    // The body of an error or redirect answer is not the stream; the end of
    // the reply fails the job.
    if (!isSuccessStatus(statusOf(m_pReply)))
        return;
    if (!writeAvailable()) {
        fail(tr("Can not write file: %1").arg(m_pFile->errorString()));
        return;
    }
    if (nBytesTotal == 0) {
        VT_LOG << "Total bytes : 0 and Received" << nBytesReceived;
        restartAfterEmptyAnswer();
        return;
    }
    if (nBytesTotal < 0) {
        // No length announced: show what has arrived; the bar moves at the end.
        emit sizeChanged(Utils::formatSize(m_bytesWritten));
        return;
    }
    if (m_totalSize <= 0) {
        m_totalSize = nBytesTotal;
        const QString size = Utils::formatSize(nBytesTotal);
        VT_LOG << "Size readed from onNetworkReplyDownloadProgress : " << size << " -  " << nBytesTotal;
        emit sizeChanged(size);
    }
    int progress = int(nBytesReceived * 100 / nBytesTotal);
    if (m_convert)
        progress /= 2;
    emit progressChanged(progress);
}

void DownloadJob::onNetworkReplyReadyRead()
{
    // Progress reports are rationed by the network library; data is written
    // as it comes, so a stalled server leaves what it sent on disk.
    if (!m_pReply || sender() != m_pReply || !m_pFile)
        return;
    if (!isSuccessStatus(statusOf(m_pReply))) {
        // Drained, not kept: a full read buffer would stall the reply
        // before its end could fail the job.
        m_pReply->readAll();
        return;
    }
    if (!writeAvailable())
        fail(tr("Can not write file: %1").arg(m_pFile->errorString()));
}

void DownloadJob::restartAfterEmptyAnswer()
{
    dropReply(m_pReply);
    dropFile(true);
    releaseSlot();
    removeTempFile();
    if (++m_emptyRestarts > maxEmptyRestarts) {
        VT_LOG << "Empty answer " << m_emptyRestarts << " times, giving up";
        fail(tr("The server sent an empty answer %1 times").arg(m_emptyRestarts));
        return;
    }
    VT_LOG << "Restart task!";
    begin();
}

void DownloadJob::onNetworkReplyFinished()
{
    VT_SCOPE("DownloadJob::onNetworkReplyFinished");
    QNetworkReply *reply = m_pReply;
    if (!reply || sender() != reply)
        return;
    const int status = statusOf(reply);
    if (reply->error() != QNetworkReply::NoError || !isSuccessStatus(status)) {
        VT_LOG << "Task error:" << reply->errorString() << " status " << status;
        fail(isSuccessStatus(status) ? tr("The download broke off: %1").arg(reply->errorString())
                                     : answerReason(reply));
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
    const QString writeError = written ? QString() : m_pFile->errorString();
    dropReply(m_pReply);
    releaseSlot();
    if (!written) {
        VT_LOG << "Task error: received " << m_bytesWritten << " of " << announced << " bytes";
        fail(tr("Can not write file: %1").arg(writeError));
        return;
    }
    if (lengthAnnounced && m_bytesWritten != announced) {
        VT_LOG << "Task error: received " << m_bytesWritten << " of " << announced << " bytes";
        fail(tr("Received %1 of %2 bytes").arg(m_bytesWritten).arg(announced));
        return;
    }
    VT_LOG << "FILE downloaded OK";
    if (!lengthAnnounced)
        emit sizeChanged(Utils::formatSize(m_bytesWritten));

    if (!m_convert) {
        VT_LOG << " finish task and show tooltip";
        if (!m_pFile->flush()) {
            VT_LOG << "Can not write file: " << m_pFile->errorString();
            fail(tr("Can not write file: %1").arg(m_pFile->errorString()));
            return;
        }
        m_pFile->close();
        delete m_pFile;
        m_pFile = nullptr;
        emit progressChanged(100);
        complete();
        return;
    }
    startConversion();
}

void DownloadJob::startConversion()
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
    emit progressChanged(50);
    emit conversionStarted();

    const QString program = ConvertCommand::program(QDir::currentPath());
    const QStringList arguments = ConvertCommand::arguments(m_tempPath, m_targetPath, m_quality, m_tags);
    VT_LOG << "Convert line" << program << " " << arguments.join(QLatin1Char(' '));

    m_pProcess = new QProcess(this);
    m_pProcess->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_pProcess, &QProcess::readyReadStandardOutput, this, &DownloadJob::readOutputProcess);
    connect(m_pProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &DownloadJob::onProcessFinished);
    connect(m_pProcess, &QProcess::errorOccurred, this, &DownloadJob::onProcessError);
    m_pProcess->start(program, arguments, QIODevice::ReadOnly);
}

void DownloadJob::readOutputProcess()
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
        const QString size = Utils::formatSize(ConvertParser::getSizeConvertingFile(output));
        VT_LOG << "Converting size :" << size;
        emit sizeChanged(size);
    }
    const int progress = ConvertParser::conversionProgress(m_convertedTime, m_duration);
    if (progress >= 0)
        emit progressChanged(progress);
}

void DownloadJob::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    VT_SCOPE("DownloadJob::onProcessFinished");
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
    emit sizeChanged(Utils::formatSize(output.size()));
    VT_LOG << " finish converting task and show tooltip";
    emit progressChanged(100);
    complete();
}

void DownloadJob::onProcessError(QProcess::ProcessError error)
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

void DownloadJob::failConversion(const QString &strReason)
{
    VT_LOG << "Conversion failed: " << strReason;
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
    fail(tr("Conversion failed: %1").arg(strReason));
}

void DownloadJob::complete()
{
    removeTempFile();
    emit ended(Completed, QString());
}

void DownloadJob::fail(const QString &reason)
{
    m_reason = reason;
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (m_pFile)
        dropFile(true);
    removeTempFile();
    emit ended(Failed, reason);
}

void DownloadJob::stop()
{
    VT_SCOPE("DownloadJob::stop");
    if (m_pFile)
        dropFile(true);
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (m_pProcess)
        stopProcess();
    removeTempFile();
    m_reason.clear();
}

void DownloadJob::removeTempFile()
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

void DownloadJob::dropFile(bool bRemoveFromDisk)
{
    m_pFile->close();
    if (bRemoveFromDisk)
        m_pFile->remove();
    delete m_pFile;
    m_pFile = nullptr;
}

void DownloadJob::dropReply(QNetworkReply *&pReply)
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

void DownloadJob::stopProcess()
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
