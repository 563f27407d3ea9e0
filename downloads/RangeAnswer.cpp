/*
 * Turns one HTTP reply's status and headers into a RangeAnswer. It also parses and builds
 * byte-range header values and compares validators; read relies on parseContentRange for partial
 * answers.
 */
#include "downloads/RangeAnswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>

RangeAnswer RangeAnswer::read(const QNetworkReply *reply)
{
    RangeAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.etag = reply->rawHeader("ETag");
    answer.lastModified = reply->rawHeader("Last-Modified");
    answer.acceptsRanges = reply->rawHeader("Accept-Ranges").trimmed().toLower() == "bytes";
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A 206 answer is one part of the stream, so its place comes only from Content-Range. Its
    // Content-Length would be the part's length, not the stream's.
    if (answer.status == 206) {
        answer.acceptsRanges = true;
        if (!parseContentRange(reply->rawHeader("Content-Range"), &answer.first, &answer.last, &answer.total))
            answer.first = -1; // a partial answer that does not say what part: unusable
    } else if (length.isValid()) {
        // A full answer starts at byte 0: a Content-Length of 1000 gives total 1000 and last 999.
        answer.total = length.toLongLong();
        answer.last = answer.total - 1;
    }
    return answer;
}

bool RangeAnswer::parseContentRange(const QByteArray &value, qint64 *first, qint64 *last, qint64 *total)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const int dash = text.indexOf('-');
    const int slash = text.indexOf('/');
    if (dash < 0 || slash < dash)
        return false;
    bool okFirst = false;
    bool okLast = false;
    const qint64 a = text.mid(6, dash - 6).trimmed().toLongLong(&okFirst);
    const qint64 b = text.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&okLast);
    const QByteArray whole = text.mid(slash + 1).trimmed();
    qint64 t = -1;
    if (whole != "*") {
        bool okTotal = false;
        t = whole.toLongLong(&okTotal);
        // A total no larger than the last byte cannot hold the range, so "bytes 0-99/99" is
        // refused.
        if (!okTotal || t <= b)
            return false;
    }
    if (!okFirst || !okLast || a < 0 || b < a)
        return false;
    *first = a;
    *last = b;
    *total = t;
    return true;
}

QByteArray RangeAnswer::rangeHeader(qint64 first, qint64 end)
{
    QByteArray value = "bytes=" + QByteArray::number(first) + '-';
    // [100, 200) gives "bytes=100-199"; an end of -1, or any end not past first, gives the open
    // "bytes=100-".
    if (end > first)
        value += QByteArray::number(end - 1);
    return value;
}

bool RangeAnswer::sameVersion(const QByteArray &otherEtag, const QByteArray &otherLastModified) const
{
    if (!etag.isEmpty() && !otherEtag.isEmpty())
        return etag == otherEtag;
    if (!lastModified.isEmpty() && !otherLastModified.isEmpty())
        return lastModified == otherLastModified;
    // When no validator is known on both sides there is nothing to contradict, so the two count as
    // the same version.
    return true;
}
