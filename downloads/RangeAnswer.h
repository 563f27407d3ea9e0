#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

// What one answer to a download request says about the bytes it carries:
// where they start, how long the whole stream is and what the server calls
// that version of it. Read from the status and headers alone.
struct RangeAnswer {
    int status = 0;
    qint64 first = 0;        // position in the stream of the body's first byte
    qint64 last = -1;        // of its last byte; -1 when not said
    qint64 total = -1;       // the whole stream; -1 when not said
    bool acceptsRanges = false; // "Accept-Ranges: bytes" or a partial answer
    QByteArray etag;
    QByteArray lastModified;

    static RangeAnswer read(const QNetworkReply *reply);
    // "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); false for anything else.
    static bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *last, qint64 *total);
    // A "Range" header value for [first, end); end -1 asks for the rest.
    static QByteArray rangeHeader(qint64 first, qint64 end);

    // False when a validator both sides know differs: the bytes the other
    // side describes are not from this version of the stream.
    bool sameVersion(const QByteArray &otherEtag, const QByteArray &otherLastModified) const;
};
