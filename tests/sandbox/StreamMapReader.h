#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Reads video information and watch pages the way the search plug-in and
// the start page do, so the tests can hold the sandbox's replies to what
// that reading needs.
namespace StreamMapReader {

// Decodes the body twice and splits it at ",url=", or at "&url=" when that
// gives fewer than 3 pieces; the last piece is cut at "&type=". Empty when
// neither separator gives 3 pieces.
QStringList pieces(const QByteArray& body, QString* separator = nullptr);

// Format number -> piece, for the pieces that begin with "http" and carry
// an "itag" item.
QMap<int, QString> piecesByFormat(const QStringList& pieces);

// Rebuilds a piece's address from its signed items; empty on failure
// (no signature, no sparams).
QString rebuild(const QString& piece);

struct WatchPage {
    QString title;
    QString address;
};
WatchPage readWatchPage(const QByteArray& page);

} // namespace StreamMapReader
