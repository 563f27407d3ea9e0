// The video-information reply: decoding, splitting into stream pieces,
// choosing candidates and rebuilding each piece into a media address.
#include "plugins/kestrel/StreamPieces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList pieces = StreamPieces::split(StreamPieces::decodeInfo(bytes));
    const QStringList candidates = StreamPieces::candidates(pieces);
    if (candidates.size() > StreamPieces::MaxCandidates)
        __builtin_trap();
    for (const QString &piece : candidates) {
        QString link;
        if (StreamPieces::rebuild(piece, &link) && link.isEmpty())
            __builtin_trap();
    }
    // Rebuilding is also tried on raw pieces, which need not begin with "http".
    for (const QString &piece : pieces.mid(0, 4)) {
        QString link;
        StreamPieces::rebuild(piece, &link);
        QString text = piece;
        StreamPieces::removeSegment(&text, QStringLiteral(",sig="));
    }
    return 0;
}
