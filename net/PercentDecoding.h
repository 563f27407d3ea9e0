#pragma once

#include <QByteArray>
#include <QString>

// Percent-decoding for the texts the program and the search plug-in receive
// (feed titles, video-information bodies, stream maps, watch pages).
//
// Only a '%' followed by two hexadecimal digits is an escape; any other '%'
// is kept as it stands, so "100% Pure" or "50%off" survive. '+' is left
// alone. The decoded bytes are read as UTF-8.
QByteArray percentDecodedBytes(const QByteArray &encoded);
QString percentDecoded(const QByteArray &encoded);
// The text's UTF-8 bytes, decoded.
QString percentDecoded(const QString &encoded);
