/*
 * Downloads a signed updater in two requests on one manager. start fetches "<address>.sig";
 * onSignatureFinished keeps its 64 bytes and calls fetchFile, whose chunks onReadyRead writes to a
 * new file; onFileFinished then checks the size and signature and makes the file executable. Every
 * outcome goes through end, which clears m_bRunning and queues finished. Errors and cancel first
 * pass through discard, which deletes the file. m_pReply is the one request in flight, and
 * dropReply detaches it before another takes its place.
 */
#include "app/UpdaterDownload.h"

#include "app/UpdateCheck.h"
#include "app/UpdateSignature.h"
#include "log/Log.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {
// A signature is 64 bytes; room for a short error page to be recognised as
// one, no more.
constexpr qint64 SignatureMaxBytes = 4096;
} // namespace

UpdaterDownload::Limits UpdaterDownload::Limits::forSize(qint64 nSize)
{
    // The total time is the size at MinBytesPerSecond, raised to at least MinTotalMs and capped at
    // the time MaxBytes would take; a negative size counts as 0.
    const qint64 atMinRate = std::max<qint64>(0, nSize) * 1000 / MinBytesPerSecond;
    return {HeadersMs, int(std::clamp<qint64>(atMinRate, MinTotalMs, MaxBytes * 1000 / MinBytesPerSecond))};
}

UpdaterDownload::UpdaterDownload(QObject *parent)
    : QObject(parent)
    , m_pManager(new QNetworkAccessManager(this))
{
}

UpdaterDownload::~UpdaterDownload()
{
    // A download still running when its owner goes leaves nothing behind.
    if (m_bRunning) {
        dropReply();
        m_file.close();
        m_file.remove();
    }
}

QUrl UpdaterDownload::signatureUrl(const QString &strUrl)
{
    QUrl url(strUrl);
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url;
}

void UpdaterDownload::start(const QString &strUrl, qint64 nExpectedSize, const QString &strFileName,
                            const Limits &limits, const QList<QByteArray> &keys)
{
    VT_SCOPE("UpdaterDownload::start");
    // A previous run's reply is detached first, so it can no longer call into the state reset
    // below.
    dropReply();
    m_file.close();
    m_strUrl = strUrl;
    m_nExpected = nExpectedSize;
    m_nReceived = 0;
    m_limits = limits;
    m_keys = keys;
    m_signature.clear();
    m_bRunning = true;
    m_bFailed = false;
    m_bCancelled = false;
    m_strReason.clear();
    m_file.setFileName(strFileName);
    // A leftover file, or one that someone else placed in the shared
    // temporary folder, is never appended to or run.
    QFile::remove(strFileName);

    // Without a size nothing bounds the file or the wait; the vendor's server
    // always announces one.
    if (m_nExpected <= 0) {
        fail(QStringLiteral("the size query announced no size"));
        return;
    }
    if (m_nExpected > MaxBytes) {
        fail(QStringLiteral("announced size %1 is over the limit of %2 bytes").arg(m_nExpected).arg(MaxBytes));
        return;
    }
    QNetworkRequest request = UpdateCheck::updaterRequest(strUrl);
    // Same headers as the file request; only the address changes. The headers limit covers the
    // whole signature answer.
    request.setUrl(signatureUrl(strUrl));
    request.setTransferTimeout(StallMs);
    m_pReply = m_pManager->get(request);
    limitReplySize(m_pReply, SignatureMaxBytes);
    limitReplyTime(m_pReply, m_limits.headersMs, m_limits.headersMs);
    connect(m_pReply, &QNetworkReply::finished, this, &UpdaterDownload::onSignatureFinished);
}

void UpdaterDownload::onSignatureFinished()
{
    VT_SCOPE("UpdaterDownload::onSignatureFinished");
    QNetworkReply *reply = m_pReply;
    QString strError = UpdateCheck::replyError(reply);
    // A time or size limit, when it struck, names the cause instead of the reply's own error text.
    if (replyTimeExceeded(reply))
        strError = QStringLiteral("no signature within %1 ms").arg(m_limits.headersMs);
    else if (replySizeExceeded(reply))
        strError = QStringLiteral("the signature answer is over %1 bytes").arg(SignatureMaxBytes);
    // Read before dropReply, which schedules the reply for deletion.
    const QByteArray signature = strError.isEmpty() ? reply->readAll() : QByteArray();
    dropReply();
    if (!strError.isEmpty()) {
        fail(QStringLiteral("unsigned updater, no signature: ") + strError);
        return;
    }
    if (signature.size() != UpdateSignature::SignatureBytes) {
        fail(QStringLiteral("unsigned updater: ") + UpdateSignature::describe(UpdateSignature::Malformed));
        return;
    }
    m_signature = signature;
    fetchFile();
}

void UpdaterDownload::fetchFile()
{
    // NewOnly fails if a file has appeared again at the name that start removed, instead of
    // writing into it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("cannot create %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    QNetworkRequest request = UpdateCheck::updaterRequest(m_strUrl);
    request.setTransferTimeout(StallMs);
    m_pReply = m_pManager->get(request);
    // Stops at the announced size: a longer answer, announced or not, is
    // cut off there rather than written until the disk is full.
    limitReplySize(m_pReply, m_nExpected);
    limitReplyTime(m_pReply, m_limits.headersMs, m_limits.totalMs);
    connect(m_pReply, &QNetworkReply::readyRead, this, &UpdaterDownload::onReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &UpdaterDownload::onFileFinished);
}

void UpdaterDownload::onReadyRead()
{
    if (!m_pReply || !m_file.isOpen() || replySizeExceeded(m_pReply))
        return;
    // Asks for one byte more than still fits. With 1000 expected and 990 received, up to 11 bytes
    // are read, and an 11th byte exceeds the announced size and fails.
    const QByteArray chunk = m_pReply->read(m_nExpected - m_nReceived + 1);
    if (m_nReceived + chunk.size() > m_nExpected) {
        fail(QStringLiteral("more than the announced %1 bytes").arg(m_nExpected));
        return;
    }
    if (m_file.write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    m_nReceived += chunk.size();
    emit progressChanged(m_nReceived, m_nExpected);
}

void UpdaterDownload::onFileFinished()
{
    VT_SCOPE("UpdaterDownload::onFileFinished");
    // Drains bytes left in the reply. If that failed, m_bRunning is already false and there is
    // nothing more to do.
    onReadyRead();
    if (!m_bRunning)
        return;
    QNetworkReply *reply = m_pReply;
    QString strError = UpdateCheck::replyError(reply);
    if (replyTimeExceeded(reply))
        strError = QStringLiteral("not complete within %1 ms").arg(m_limits.totalMs);
    else if (replySizeExceeded(reply))
        strError = QStringLiteral("more than the announced %1 bytes").arg(m_nExpected);
    dropReply();
    // Flushed before closing, so a failed write of buffered data is seen here.
    const bool bWritten = m_file.flush();
    m_file.close();
    if (!strError.isEmpty()) {
        fail(strError);
        return;
    }
    if (!bWritten) {
        fail(QStringLiteral("cannot write %1").arg(m_file.fileName()));
        return;
    }
    if (m_nReceived != m_nExpected) {
        fail(QStringLiteral("received %1 bytes, announced %2").arg(m_nReceived).arg(m_nExpected));
        return;
    }
    // Only a complete file of the announced size reaches the signature check.
    const UpdateSignature::Result result = UpdateSignature::verifyFile(m_file.fileName(), m_signature, m_keys);
    if (result != UpdateSignature::Valid) {
        fail(QStringLiteral("updater refused: ") + UpdateSignature::describe(result));
        return;
    }
    // Owner-only permissions with execute, set only after the signature is valid.
    if (!m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(QStringLiteral("cannot make %1 executable").arg(m_file.fileName()));
        return;
    }
    VT_LOG << "Updater downloaded, signature valid: " << m_file.fileName();
    end();
}

void UpdaterDownload::cancel()
{
    VT_SCOPE("UpdaterDownload::cancel");
    if (!m_bRunning)
        return;
    // Set before discard so the owner can tell a cancel from a failure; both set m_bFailed.
    m_bCancelled = true;
    // Not an error: the user's choice.
    VT_LOG << "Updater download cancelled by the user";
    discard(QStringLiteral("cancelled by the user"));
}

// Logged as an update error, unlike a cancel, then handled the same way.
void UpdaterDownload::fail(const QString &strReason)
{
    VT_LOG << "Check update error: " << strReason;
    discard(strReason);
}

void UpdaterDownload::discard(const QString &strReason)
{
    dropReply();
    m_file.close();
    // Half a program, or one nobody signed, is of no use to anyone; the next
    // start downloads anew.
    m_file.remove();
    m_bFailed = true;
    m_strReason = strReason;
    end();
}

void UpdaterDownload::end()
{
    m_bRunning = false;
    // Queued: the caller may start waiting for finished() only after start()
    // or cancel() returns.
    QMetaObject::invokeMethod(this, &UpdaterDownload::finished, Qt::QueuedConnection);
}

void UpdaterDownload::dropReply()
{
    if (!m_pReply)
        return;
    QNetworkReply *reply = m_pReply;
    m_pReply = nullptr;
    // Disconnected before abort, since abort emits finished at once and would re-enter the
    // finished handlers.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
