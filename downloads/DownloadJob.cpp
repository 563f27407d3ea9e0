#include "downloads/DownloadJob.h"

#include "downloads/RangeAnswer.h"
#include "log/Log.h"
#include "net/IdentityEncoding.h"
#include "net/ReplyTimeLimit.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDateTime>
#include <QStorageInfo>
#include <QTime>
#include <QTimer>
#include <QUrlQuery>

#include <unistd.h>

namespace {
int s_runningCount = 0;
qint64 s_defaultPieceSize = 10 * 1024 * 1024;
qint64 s_freeSpaceReserve = 256 * 1024 * 1024;
// How often the free space is looked at while writing.
const qint64 spaceCheckBytes = 4 * 1024 * 1024;

// A stalled server must not hold a download place for ever.
const int probeTimeoutMs = 30000;
const int transferTimeoutMs = 60000;
// The transfer timeouts count idle time only; a server that keeps sending
// header lines is never idle, and Qt keeps every line.
const int headersLimitMs = 20000;
const qint64 readBufferBytes = 256 * 1024;
// How often a running transfer records how far it got. Each record first
// syncs the file, so the count it gives is on disk even after a crash.
const qint64 checkpointMs = 2000;

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

// Answers worth asking again: the server is busy or broken for a moment.
bool isPassingStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// Answers of a server that no longer serves this address, though a fresh one
// of the same page may be.
bool isGoneStatus(int status)
{
    return status == 403 || status == 404 || status == 410;
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What a failed request tells the user: the server's answer when there was
// one, else the network library's error.
QString answerReason(const QNetworkReply *reply)
{
    if (replyTimeExceeded(reply))
        return DownloadJob::tr("The server sent no complete answer within %1 s").arg(headersLimitMs / 1000);
    const int status = statusOf(reply);
    if (status != 0) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return DownloadJob::tr("The server answered %1 %2").arg(status).arg(phrase).trimmed();
    }
    return DownloadJob::tr("No answer from the server: %1").arg(reply->errorString());
}

// "<destination>__ss_zzz.tmp", the name a converting job gives its download.
bool isTempName(const QString &name, const QString &destinationName)
{
    const QString prefix = destinationName + QStringLiteral("__");
    if (!name.startsWith(prefix) || name.length() != prefix.length() + 10 || !name.endsWith(QLatin1String(".tmp")))
        return false;
    const QString stamp = name.mid(prefix.length(), 6); // "ss_zzz"
    bool secondsOk = false;
    bool msecOk = false;
    stamp.leftRef(2).toInt(&secondsOk);
    stamp.midRef(3, 3).toInt(&msecOk);
    return secondsOk && msecOk && stamp.at(2) == QLatin1Char('_');
}

// Temporary files of this destination that a killed run left behind, but
// the one a resumed run continues.
void removeStaleTempFiles(const QString &strDestination, const QString &keep)
{
    const QFileInfo destination(strDestination);
    const QDir folder = destination.absoluteDir();
    const QStringList names = folder.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (!isTempName(name, destination.fileName()) || folder.filePath(name) == keep)
            continue;
        VT_LOG << "Remove stale temp file: " << name;
        QFile::remove(folder.filePath(name));
    }
}
} // namespace

DownloadJob::DownloadJob(const QUrl &url, const QString &destination, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_destination(destination)
    , m_pieceSize(s_defaultPieceSize)
    , m_pRetryTimer(new QTimer(this))
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setInterval(1000);
    m_pTimer->setSingleShot(false);
    connect(m_pTimer, &QTimer::timeout, this, &DownloadJob::readOutputProcess);
    m_pRetryTimer->setSingleShot(true);
    connect(m_pRetryTimer, &QTimer::timeout, this, &DownloadJob::sendRetry);
}

DownloadJob::~DownloadJob()
{
    VT_SCOPE("DownloadJob::~DownloadJob");
    m_pTimer->stop();
    halt();
    keepOrRemovePartial();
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

void DownloadJob::setDefaultPieceSize(qint64 bytes)
{
    s_defaultPieceSize = bytes;
}

void DownloadJob::setFreeSpaceReserve(qint64 bytes)
{
    s_freeSpaceReserve = bytes;
}

qint64 DownloadJob::freeSpaceReserve()
{
    return s_freeSpaceReserve;
}

qint64 DownloadJob::defaultPieceSize()
{
    return s_defaultPieceSize;
}

int DownloadJob::retryPauseMs(int attempt)
{
    return attempt < 2 ? 0 : 1000 << qMin(attempt - 2, 10);
}

void DownloadJob::takeSlot()
{
    if (m_holdsSlot)
        return;
    m_holdsSlot = true;
    ++s_runningCount;
}

QNetworkAccessManager *DownloadJob::network()
{
    if (!m_pNetworkManager)
        m_pNetworkManager = new QNetworkAccessManager(this);
    return m_pNetworkManager;
}

void DownloadJob::releaseSlot()
{
    // The manager (with its network thread and connections) lives only while
    // the job transfers: a long list of rows holds none.
    if (m_pNetworkManager) {
        m_pNetworkManager->deleteLater();
        m_pNetworkManager = nullptr;
    }
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    if (s_runningCount > 0)
        --s_runningCount;
}

bool DownloadJob::isPartialFileOf(const QString &path, const QString &destination, bool converting)
{
    if (path.isEmpty() || destination.isEmpty())
        return false;
    const QFileInfo file(path);
    const QFileInfo target(destination);
    if (!converting)
        return QDir::cleanPath(file.absoluteFilePath()) == QDir::cleanPath(target.absoluteFilePath());
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(target.absolutePath())
           && isTempName(file.fileName(), target.fileName());
}

void DownloadJob::setResumePoint(const ResumePoint &point)
{
    m_resume = point;
}

ResumePoint DownloadJob::resumePoint() const
{
    if (m_partialPath.isEmpty())
        return isActive() ? ResumePoint() : m_resume;
    if (!resumable())
        return ResumePoint();
    return ResumePoint{m_partialPath, m_bytesWritten, m_totalSize, m_etag, m_lastModified};
}

bool DownloadJob::resumable() const
{
    return m_rangesOk && !m_wholeOnly && m_totalSize > 0 && m_bytesWritten > 0 && m_bytesWritten <= m_totalSize;
}

void DownloadJob::setUrl(const QUrl &url)
{
    if (!isActive())
        m_url = url;
}

bool DownloadJob::isExpiredLink(const QUrl &url, qint64 nowSecs)
{
    bool ok = false;
    const qint64 expire = QUrlQuery(url).queryItemValue(QStringLiteral("expire")).toLongLong(&ok);
    return ok && expire > 0 && expire <= nowSecs;
}

void DownloadJob::start()
{
    VT_SCOPE("DownloadJob::start");
    if (isActive()) {
        VT_LOG << "Task is already transferring";
        return;
    }
    m_emptyRestarts = 0;
    m_failedTries = 0;
    m_reason.clear();
    m_linkExpired = false;
    // Asking would only bring a refusal.
    if (isExpiredLink(m_url, QDateTime::currentSecsSinceEpoch())) {
        VT_LOG << "The address has expired: " << m_url.toString();
        m_linkExpired = true;
        fail(tr("The stream address has expired"));
        return;
    }
    begin();
}

// One attempt: the file (fresh, or the partial one to continue), a download
// place, the probe.
void DownloadJob::begin()
{
    ResumePoint point = m_resume;
    m_resume = ResumePoint();
    if (!m_partialPath.isEmpty() && !point.isValid())
        point = resumePoint(); // what the last run of this job kept
    const bool resume = point.isValid() && isPartialFileOf(point.file, m_destination, m_convert)
                        && QFileInfo(point.file).isFile() && QFileInfo(point.file).size() >= point.bytes;
    if (point.isValid() && !resume) {
        VT_LOG << "Can not resume from: " << point.file;
    }
    QString path = m_destination;
    if (m_convert) {
        removeStaleTempFiles(m_destination, resume ? point.file : QString());
        m_tempPath = resume ? point.file
                            : m_destination + QLatin1Char('_')
                                  + QTime::currentTime().toString(QStringLiteral("_ss_zzz")) + QStringLiteral(".tmp");
        path = m_tempPath;
    }
    if (!openFile(path, resume ? point.bytes : 0))
        return;
    m_partialPath = path;
    m_bytesWritten = resume ? point.bytes : 0;
    m_totalSize = resume ? point.length : -1;
    m_etag = resume ? point.etag : QByteArray();
    m_lastModified = resume ? point.lastModified : QByteArray();
    m_rangesOk = resume;
    m_wholeOnly = false;
    m_probeTotal = -1;
    m_firstGet = true;
    m_checkpointClock.start();
    takeSlot();
    emit started();
    if (resume) {
        VT_LOG << "Resume at " << m_bytesWritten << " of " << m_totalSize << " bytes";
        emit sizeChanged(Utils::formatSize(m_totalSize));
        emitProgress();
    }

    VT_LOG << "url  :" << m_url.toString();
    m_pProbe = network()->head(request(m_url, probeTimeoutMs));
    limitReplyTime(m_pProbe, headersLimitMs, probeTimeoutMs);
    connect(m_pProbe, &QNetworkReply::finished, this, &DownloadJob::onProbeFinished);
}

bool DownloadJob::openFile(const QString &path, qint64 keepBytes)
{
    VT_LOG << "Create file : " << path;
    if (m_pFile)
        dropFile(false);
    m_pFile = new QFile(path);
    VT_LOG << "creating ok ";
    // Unbuffered: what arrived is on disk at once, nothing piles up in memory.
    const QIODevice::OpenMode mode = keepBytes > 0 ? QIODevice::ReadWrite | QIODevice::Unbuffered
                                                   : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (m_pFile->open(mode)) {
        // A killed run may have written past what it recorded: those bytes
        // were never counted, so they go.
        if (keepBytes <= 0 || (m_pFile->resize(keepBytes) && m_pFile->seek(keepBytes)))
            return true;
    }
    const QString error = m_pFile->errorString();
    VT_LOG << "Can not open file: " << error;
    // Whatever is at that path is not ours: leave it.
    dropFile(false);
    // Named by the file the user asked for, in the folder that refused it,
    // whatever temporary name the run used.
    const QFileInfo destination(m_destination);
    fail(tr("Can not create %1 in %2: %3")
             .arg(destination.fileName(), QDir::toNativeSeparators(destination.absolutePath()), error));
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
        failAnswer(probe);
        return;
    } else {
        const RangeAnswer answer = RangeAnswer::read(probe);
        m_rangesOk = m_rangesOk || answer.acceptsRanges;
        m_probeTotal = answer.total;
        // The length is checked on the answer to the range itself.
        if (m_bytesWritten > 0 && !answer.sameVersion(m_etag, m_lastModified)) {
            VT_LOG << "The stream changed since the partial file was written";
            startOver();
        }
        if (m_bytesWritten > 0 && m_bytesWritten == m_totalSize) {
            // Downloaded whole before: only its conversion is left.
            if (answer.total == m_totalSize) {
                VT_LOG << "The partial file is complete";
                releaseSlot();
                finishDownload();
                return;
            }
            startOver();
        }
    }
    sendGet();
}

void DownloadJob::sendGet()
{
    QNetworkRequest get = request(m_url, transferTimeoutMs);
    m_requestStart = m_bytesWritten;
    m_requestEnd = -1;
    const qint64 total = m_totalSize > 0 ? m_totalSize : m_probeTotal;
    // Pieces keep every request short: some servers slow down a long one.
    const bool pieces =
        m_rangesOk && !m_wholeOnly && m_pieceSize > 0 && total > 0 && (m_requestStart > 0 || total > m_pieceSize);
    if (pieces)
        m_requestEnd = qMin(total, m_requestStart + m_pieceSize);
    m_resumedRequest = m_firstGet && m_requestStart > 0;
    m_firstGet = false;
    if (pieces || m_requestStart > 0) {
        get.setRawHeader("Range", RangeAnswer::rangeHeader(m_requestStart, m_requestEnd));
        // A server that knows it sends the whole new version instead of a
        // piece of it.
        if (m_requestStart > 0 && !m_etag.isEmpty() && !m_etag.startsWith("W/"))
            get.setRawHeader("If-Range", m_etag);
        else if (m_requestStart > 0 && !m_lastModified.isEmpty())
            get.setRawHeader("If-Range", m_lastModified);
    }
    m_answerChecked = false;
    m_tryStart = m_bytesWritten;
    m_pReply = network()->get(get);
    limitReplyTime(m_pReply, headersLimitMs, 0);
    // Bounded: when the disk falls behind, the network thread waits instead
    // of holding the rest of the stream in memory.
    m_pReply->setReadBufferSize(readBufferBytes);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &DownloadJob::onNetworkReplyDownloadProgress);
    connect(m_pReply, &QNetworkReply::readyRead, this, &DownloadJob::onNetworkReplyReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &DownloadJob::onNetworkReplyFinished);
}

// Before the first byte of an answer is written: does it continue the file?
// False when it did not and a new request has replaced it.
bool DownloadJob::checkAnswer()
{
    if (m_answerChecked)
        return true;
    m_answerChecked = true;
    const RangeAnswer answer = RangeAnswer::read(m_pReply);
    const qint64 knownTotal = m_totalSize;
    // A partial answer to a request for the whole is taken as the whole.
    const bool askedRange = m_requestStart > 0 || m_requestEnd > 0;
    if (answer.status == 206 && askedRange) {
        // A piece of a stream whose length is not said can not be told
        // complete: it counts as not fitting, and the whole is asked for.
        const bool fits = answer.first == m_requestStart && answer.total > 0
                          && (m_totalSize <= 0 || answer.total == m_totalSize)
                          && (m_requestStart == 0 || answer.sameVersion(m_etag, m_lastModified));
        if (!fits) {
            VT_LOG << "The answer does not continue the file (" << m_pReply->rawHeader("Content-Range")
                   << "): starting again";
            // Moved during this run: one request for the whole stream, since
            // pieces of it might never agree.
            if (!m_resumedRequest || answer.total <= 0)
                m_wholeOnly = true;
            dropReply(m_pReply);
            startOver();
            sendGet();
            return false;
        }
        m_rangesOk = true;
        if (m_totalSize <= 0)
            m_totalSize = answer.total;
        // What the server promised, which may end before what was asked.
        m_requestEnd = answer.last + 1;
    } else {
        // The whole stream from its first byte, whatever was asked for.
        if (m_requestStart > 0) {
            VT_LOG << "The server sent the whole stream: starting again";
            startOver();
        }
        if (m_requestEnd > 0 || m_requestStart > 0)
            m_rangesOk = false;
        else
            m_rangesOk = m_rangesOk || answer.acceptsRanges;
        m_requestStart = 0;
        m_requestEnd = -1;
        m_totalSize = answer.total;
    }
    if (m_bytesWritten == 0) {
        m_etag = answer.etag;
        m_lastModified = answer.lastModified;
    }
    if (m_totalSize > 0 && m_totalSize != knownTotal) {
        const QString size = Utils::formatSize(m_totalSize);
        VT_LOG << "Size readed from onNetworkReplyDownloadProgress : " << size << " -  " << m_totalSize;
        emit sizeChanged(size);
    }
    return true;
}

bool DownloadJob::writeAvailable()
{
    const QByteArray data = m_pReply->readAll();
    if (data.isEmpty())
        return true;
    // A stream without a length would otherwise fill the disk to the last
    // byte, and everything else on it with the download.
    if (m_bytesWritten >= m_spaceCheckedAt + spaceCheckBytes || m_spaceCheckedAt < 0) {
        m_spaceCheckedAt = m_bytesWritten;
        QStorageInfo storage(QFileInfo(m_pFile->fileName()).absolutePath());
        if (storage.isValid() && storage.bytesAvailable() - data.size() < s_freeSpaceReserve) {
            m_writeFailure = tr("Disk almost full: the download stops with %1 MB left")
                                 .arg(storage.bytesAvailable() / (1024 * 1024));
            VT_LOG << m_writeFailure;
            return false;
        }
    }
    // A short write (a disk that fills up) sets no error; writing the rest
    // again fails with the one that tells the user why. Only whole pieces
    // count as written.
    for (qint64 done = 0; done < data.size();) {
        const qint64 written = m_pFile->write(data.constData() + done, data.size() - done);
        if (written <= 0) {
            m_writeFailure = tr("Can not write file: %1").arg(m_pFile->errorString());
            VT_LOG << m_writeFailure;
            return false;
        }
        done += written;
    }
    m_bytesWritten += data.size();
    if (m_checkpointClock.hasExpired(checkpointMs) && resumable())
        checkpoint();
    return true;
}

void DownloadJob::checkpoint()
{
    m_checkpointClock.restart();
    // Synced first: the count recorded never runs ahead of the disk.
    if (::fdatasync(m_pFile->handle()) != 0) {
        VT_LOG << "Can not sync file: " << m_pFile->fileName();
        return;
    }
    emit resumePointChanged();
}

void DownloadJob::emitProgress()
{
    if (m_totalSize <= 0)
        return;
    int progress = int(m_bytesWritten * 100 / m_totalSize);
    if (m_convert)
        progress /= 2;
    emit progressChanged(progress);
}

void DownloadJob::onNetworkReplyDownloadProgress(qint64 nBytesReceived, qint64 nBytesTotal)
{
    if (!m_pReply || sender() != m_pReply || !m_pFile)
        return;
    // The body of an error or redirect answer is not the stream; the end of
    // the reply fails the job.
    if (!isSuccessStatus(statusOf(m_pReply)) || !checkAnswer())
        return;
    if (!writeAvailable()) {
        fail(m_writeFailure);
        return;
    }
    if (nBytesTotal == 0) {
        VT_LOG << "Total bytes : 0 and Received" << nBytesReceived;
        restartAfterEmptyAnswer();
        return;
    }
    if (m_totalSize <= 0) {
        // No length announced: show what has arrived; the bar moves at the end.
        emit sizeChanged(Utils::formatSize(m_bytesWritten));
        return;
    }
    emitProgress();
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
    if (!checkAnswer())
        return;
    if (!writeAvailable())
        fail(m_writeFailure);
}

void DownloadJob::restartAfterEmptyAnswer()
{
    dropReply(m_pReply);
    dropFile(true);
    releaseSlot();
    removeTempFile();
    m_partialPath.clear();
    if (++m_emptyRestarts > maxEmptyRestarts) {
        VT_LOG << "Empty answer " << m_emptyRestarts << " times, giving up";
        fail(tr("The server sent an empty answer %1 times").arg(m_emptyRestarts));
        return;
    }
    VT_LOG << "Restart task!";
    begin();
}

// The bytes on disk are not of the stream the server sends now.
void DownloadJob::startOver()
{
    m_pFile->resize(0);
    m_pFile->seek(0);
    m_bytesWritten = 0;
    m_totalSize = -1;
    m_etag.clear();
    m_lastModified.clear();
    emit progressChanged(0);
}

void DownloadJob::onNetworkReplyFinished()
{
    VT_SCOPE("DownloadJob::onNetworkReplyFinished");
    QNetworkReply *reply = m_pReply;
    if (!reply || sender() != reply)
        return;
    const int status = statusOf(reply);
    if (status == 416 && m_requestStart > 0) {
        // The file holds more than the stream has now.
        VT_LOG << "Range not satisfiable at " << m_requestStart << ": starting again";
        dropReply(m_pReply);
        startOver();
        sendGet();
        return;
    }
    if (reply->error() != QNetworkReply::NoError || !isSuccessStatus(status)) {
        VT_LOG << "Task error:" << reply->errorString() << " status " << status;
        if (isSuccessStatus(status)) {
            // What came before the break is kept for the next try.
            if (!checkAnswer())
                return;
            if (!writeAvailable()) {
                fail(m_writeFailure);
                return;
            }
        }
        const QString reason =
            isSuccessStatus(status) ? tr("The download broke off: %1").arg(reply->errorString()) : answerReason(reply);
        if (status == 0 || isSuccessStatus(status) || isPassingStatus(status))
            retryOrFail(reason);
        else
            failAnswer(reply);
        return;
    }
    if (!checkAnswer())
        return;
    const bool written = writeAvailable();
    if (written && m_bytesWritten == 0) {
        VT_LOG << "Total bytes : 0 and Received" << m_bytesWritten;
        restartAfterEmptyAnswer();
        return;
    }
    if (!written) {
        VT_LOG << "Task error: received " << m_bytesWritten << " of " << m_totalSize << " bytes";
        fail(m_writeFailure);
        return;
    }
    const qint64 expectedEnd = m_requestEnd > 0 ? m_requestEnd : m_totalSize;
    if (expectedEnd > 0 && m_bytesWritten != expectedEnd) {
        VT_LOG << "Task error: received " << m_bytesWritten << " of " << expectedEnd << " bytes";
        retryOrFail(tr("Received %1 of %2 bytes").arg(m_bytesWritten).arg(qMax(expectedEnd, m_totalSize)));
        return;
    }
    dropReply(m_pReply);
    m_failedTries = 0;
    if (m_totalSize > 0 && m_bytesWritten < m_totalSize) {
        sendGet(); // the next piece
        return;
    }
    releaseSlot();
    finishDownload();
}

void DownloadJob::retryOrFail(const QString &reason)
{
    dropReply(m_pReply);
    if (!resumable()) {
        // Nothing to continue from: the next try starts at the first byte.
        if (m_bytesWritten > 0)
            startOver();
        ++m_failedTries;
    } else if (m_bytesWritten > m_tryStart) {
        m_failedTries = 0;
    } else {
        ++m_failedTries;
    }
    if (m_failedTries >= maxTries) {
        VT_LOG << "Giving up after " << m_failedTries << " tries: " << reason;
        fail(reason);
        return;
    }
    if (m_failedTries == 0) {
        VT_LOG << "Transfer broke off at " << m_bytesWritten << ", continuing: " << reason;
        sendGet();
        return;
    }
    const int attempt = m_failedTries + 1;
    const int pauseMs = retryPauseMs(attempt);
    VT_LOG << "Try " << attempt << " of " << maxTries << " in " << pauseMs << " ms: " << reason;
    emit retrying(attempt, pauseMs / 1000, reason);
    m_pRetryTimer->start(pauseMs);
}

void DownloadJob::sendRetry()
{
    if (m_pFile && !m_pReply)
        sendGet();
}

// The whole stream is on disk: checked against its announced length before
// the user or the converter gets it.
void DownloadJob::finishDownload()
{
    VT_LOG << "FILE downloaded OK";
    if (m_totalSize <= 0)
        emit sizeChanged(Utils::formatSize(m_bytesWritten));
    const bool flushed = m_pFile->flush();
    const qint64 onDisk = m_pFile->size();
    if (!flushed) {
        VT_LOG << "Can not write file: " << m_pFile->errorString();
        if (m_convert)
            failConversion(tr("can not write the temporary file"));
        else
            fail(tr("Can not write file: %1").arg(m_pFile->errorString()));
        return;
    }
    if (m_totalSize > 0 && onDisk != m_totalSize) {
        VT_LOG << "Task error: the file holds " << onDisk << " of " << m_totalSize << " bytes";
        m_bytesWritten = qMin(onDisk, m_totalSize);
        fail(tr("Received %1 of %2 bytes").arg(onDisk).arg(m_totalSize));
        return;
    }
    m_pFile->close();
    delete m_pFile;
    m_pFile = nullptr;
    if (!m_convert) {
        VT_LOG << " finish task and show tooltip";
        m_partialPath.clear();
        emit progressChanged(100);
        complete();
        return;
    }
    startConversion();
}

void DownloadJob::complete()
{
    removeTempFile();
    m_partialPath.clear();
    emit ended(Completed, QString());
}

void DownloadJob::fail(const QString &reason)
{
    m_reason = reason;
    m_pRetryTimer->stop();
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (keepOrRemovePartial())
        emit resumePointChanged();
    emit ended(Failed, reason);
}

void DownloadJob::failAnswer(const QNetworkReply *reply)
{
    m_linkExpired = isGoneStatus(statusOf(reply));
    fail(answerReason(reply));
}

// Ends whatever runs: a retry waiting, the requests, the converter.
void DownloadJob::halt()
{
    m_pRetryTimer->stop();
    dropReply(m_pProbe);
    dropReply(m_pReply);
    releaseSlot();
    if (m_pProcess)
        stopProcess();
}

void DownloadJob::stop()
{
    VT_SCOPE("DownloadJob::stop");
    halt();
    const bool kept = keepOrRemovePartial();
    m_reason.clear();
    if (kept)
        emit resumePointChanged();
}

void DownloadJob::discard()
{
    VT_SCOPE("DownloadJob::discard");
    halt();
    if (m_pFile)
        dropFile(true);
    else if (!m_partialPath.isEmpty())
        QFile::remove(m_partialPath);
    removeTempFile();
    if (m_resume.isValid() && isPartialFileOf(m_resume.file, m_destination, m_convert))
        QFile::remove(m_resume.file);
    m_resume = ResumePoint();
    m_partialPath.clear();
    m_bytesWritten = 0;
    m_reason.clear();
}

// At a stop, failure or the end of the job: the partial file stays when the
// next run can continue it, and goes otherwise. True when it stays.
bool DownloadJob::keepOrRemovePartial()
{
    if (m_partialPath.isEmpty())
        return false;
    if (resumable()) {
        VT_LOG << "Keep partial file: " << m_partialPath << " with " << m_bytesWritten << " of " << m_totalSize
               << " bytes";
        if (m_pFile)
            dropFile(false);
        return true;
    }
    if (m_pFile)
        dropFile(true);
    removeTempFile();
    m_partialPath.clear();
    return false;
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
