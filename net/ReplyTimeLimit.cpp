/*
 * Arms up to two timers as children of the reply, so they go when it does. Either one aborts the
 * reply and tags it with a property that replyTimeExceeded reads back.
 */
#include "net/ReplyTimeLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

namespace {
const char exceededProperty[] = "replyTimeExceeded";

void cutOff(QNetworkReply *reply)
{
    // A finished reply is left alone, and the tag turns a second timer's cut-off into a no-op.
    if (reply->isFinished() || reply->property(exceededProperty).toBool())
        return;
    reply->setProperty(exceededProperty, true);
    reply->abort();
}
} // namespace

void limitReplyTime(QNetworkReply *reply, int headersMs, int totalMs)
{
    if (headersMs > 0) {
        auto *headers = new QTimer(reply);
        headers->setSingleShot(true);
        QObject::connect(headers, &QTimer::timeout, reply, [reply] {
            // No status code yet means the status line is still unparsed, so the headers are
            // incomplete.
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                cutOff(reply);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, headers, &QTimer::stop);
        headers->start(headersMs);
    }
    if (totalMs > 0)
        QTimer::singleShot(totalMs, reply, [reply] { cutOff(reply); });
}

bool replyTimeExceeded(const QNetworkReply *reply)
{
    return reply->property(exceededProperty).toBool();
}
