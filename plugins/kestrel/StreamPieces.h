#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text rules of the video-information reply: the list of stream pieces, the
// choice of candidates and the rebuilding of a piece into a media address.
// No signature is ever computed or rearranged, only copied.
class StreamPieces
{
public:
    static constexpr int MaxCandidates = 2;

    // The information request for a video id (inserted unchanged).
    static QString infoAddress(const QString &videoId);

    // The reply body percent-decoded twice, as UTF-8.
    static QString decodeInfo(const QByteArray &body);

    // Splits at ",url=", or at "&url=" when that gives fewer than 3 pieces;
    // the last piece is cut at its first "&type=". Empty when neither
    // separator gives 3 pieces.
    static QStringList split(const QString &info);

    // The pieces to try, highest format number ("itag") first, at most
    // MaxCandidates of them. Pieces not beginning with "http" or without an
    // "itag" are ignored; a later piece with the same itag replaces an
    // earlier one.
    static QStringList candidates(const QStringList &pieces);

    // Cuts the segment opening with the marker up to the next "&" (or to the
    // end). False when the marker is absent (text unchanged); otherwise
    // whether anything is left.
    static bool removeSegment(QString *text, const QString &marker);

    // Rebuilds a piece into the address the service signed: scheme, host,
    // port and path, then the signed parameters in their order, with the
    // signature copied from the piece. False without a signature or without
    // "sparams".
    static bool rebuild(const QString &piece, QString *link);
};
