#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a download that did not finish leaves for its next run: the partial
// file, how many of its leading bytes hold the stream, and what the server
// called the stream when they came. The next run asks only for the rest,
// and only while the server still gives the same length and validator.
struct ResumePoint {
    QString file;            // the destination, or the temporary file of a converting download
    qint64 bytes = 0;        // leading bytes of the file that hold the stream
    qint64 length = -1;      // the whole stream, as the server announced it
    QByteArray etag;         // empty when the server sent none
    QByteArray lastModified; // likewise

    bool isValid() const { return !file.isEmpty() && bytes > 0 && length > 0 && bytes <= length; }
    bool operator==(const ResumePoint &other) const
    {
        return file == other.file && bytes == other.bytes && length == other.length && etag == other.etag
               && lastModified == other.lastModified;
    }
    bool operator!=(const ResumePoint &other) const { return !(*this == other); }
};
