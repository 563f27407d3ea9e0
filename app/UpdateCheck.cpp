/*
 * Asks the update service whether an updater is offered and how large it is. Each call has its own
 * QNetworkAccessManager and waits in waitForReply. Requests ask for unencoded bodies.
 * isVendorAddress decides whether an offered address may be used at all, and replyError turns a
 * finished reply into one error text that the download code shares.
 */
#include "app/UpdateCheck.h"

#include "log/Log.h"
#include "net/IdentityEncoding.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyWait.h"
#include "velotune_config.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QUrl>

QUrl UpdateCheck::endpoint()
{
    return QUrl(QStringLiteral("http://") + QStringLiteral(VELOTUNE_VENDOR_HOST)
                + QStringLiteral("/update/update.php?product=3&version=3.0"));
}

bool UpdateCheck::isVendorAddress(const QString &strUrl)
{
    // Parsed the same way as the requests that use it, so the check and the
    // download agree on the host.
    const QUrl url(strUrl);
    const QUrl vendor = endpoint();
    return url.isValid() && url.scheme() == vendor.scheme() && url.host() == vendor.host()
           && url.port(80) == vendor.port(80) && url.userInfo().isEmpty();
}

QNetworkRequest UpdateCheck::updaterRequest(const QString &strUrl)
{
    QNetworkRequest request{QUrl(strUrl)};
    // Unpacked bytes would not match a packed length: ask for the file as is.
    requestIdentityEncoding(request);
    return request;
}

QString UpdateCheck::replyError(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status gives 0 here and is refused as "unexpected HTTP status 0".
    if (status < 200 || status > 299)
        return QStringLiteral("unexpected HTTP status %1").arg(status);
    return QString();
}

QString UpdateCheck::waitForReply(QNetworkReply *reply)
{
    ReplyWait wait;
    if (wait.wait(reply, ReplyTimeoutMsec) != ReplyWait::Finished)
        return QStringLiteral("no answer within %1 ms").arg(ReplyTimeoutMsec);
    return replyError(reply);
}

bool UpdateCheck::isUpdateAvailable(QString &strUpdaterUrl)
{
    VT_SCOPE("UpdateCheck::isUpdateAvailable");
    QNetworkAccessManager manager;
    QNetworkRequest request(endpoint());
    requestIdentityEncoding(request);
    // Declared after the manager, so the reply is deleted before the manager that is its parent.
    QScopedPointer<QNetworkReply> reply(manager.get(request));
    limitReplySize(reply.data(), MaxAnswerBytes);
    const QString strError = waitForReply(reply.data());
    if (!strError.isEmpty()) {
        VT_LOG << "Check update error: " << strError;
        return false;
    }
    const QString strBody = QString::fromUtf8(reply->readAll());
    // "noupdate" anywhere in the body means no update; any other text is taken whole as the
    // address.
    if (strBody.isEmpty() || strBody.contains(QLatin1String("noupdate")))
        return false;
    if (!isVendorAddress(strBody)) {
        VT_LOG << "Updater address is not on the vendor's host, ignored: " << strBody;
        return false;
    }
    strUpdaterUrl = strBody;
    return true;
}

bool UpdateCheck::contentSize(const QString &strUrl, qint64 &nSize)
{
    VT_SCOPE("UpdateCheck::contentSize");
    QNetworkAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.head(updaterRequest(strUrl)));
    const QString strError = waitForReply(reply.data());
    if (!strError.isEmpty()) {
        VT_LOG << "contentSize error: " << strError;
        return false;
    }
    // A missing Content-Length header converts to 0 and still counts as success.
    nSize = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    return true;
}
