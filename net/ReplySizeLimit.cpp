#include "net/ReplySizeLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariant>

namespace {
const char exceededProperty[] = "replySizeExceeded";

// Qt holds a received piece back while it does not fit the free room of the
// read buffer; with no room beyond the limit, a chunked or close-delimited
// body could stop just below it and wait for an idle limit instead.
const qint64 pieceRoom = 1 << 20;

void cutOff(QNetworkReply *reply)
{
    if (reply->property(exceededProperty).toBool())
        return;
    reply->setProperty(exceededProperty, true);
    reply->abort();
}
} // namespace

void limitReplySize(QNetworkReply *reply, qint64 maxBytes)
{
    reply->setReadBufferSize(maxBytes + pieceRoom);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            cutOff(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            cutOff(reply);
    });
    // Counts what arrived whatever the transfer encoding, read or not.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            cutOff(reply);
    });
}

bool replySizeExceeded(const QNetworkReply *reply)
{
    return reply->property(exceededProperty).toBool();
}
