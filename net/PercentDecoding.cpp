#include "net/PercentDecoding.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray percentDecodedBytes(const QByteArray &encoded)
{
    // The general decoder of the toolkit reads the two characters after every
    // '%' as an escape, whatever they are, and eats text that only contains
    // a percent sign.
    QByteArray decoded;
    decoded.reserve(encoded.size());
    const int size = encoded.size();
    for (int i = 0; i < size; ++i) {
        const char c = encoded.at(i);
        if (c == '%' && i + 2 < size) {
            const int high = hexValue(encoded.at(i + 1));
            const int low = hexValue(encoded.at(i + 2));
            if (high >= 0 && low >= 0) {
                decoded.append(char((high << 4) | low));
                i += 2;
                continue;
            }
        }
        decoded.append(c);
    }
    return decoded;
}

QString percentDecoded(const QByteArray &encoded)
{
    return QString::fromUtf8(percentDecodedBytes(encoded));
}

QString percentDecoded(const QString &encoded)
{
    return percentDecoded(encoded.toUtf8());
}
