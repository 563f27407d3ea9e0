// Watch pages of pasted addresses: title, stream address, and the address
// checks on the same text.
#include "tabs/WatchPageParser.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    WatchPageParser::title(page);
    WatchPageParser::streamAddress(page);
    WatchPageParser::unescapeUnicode(page);
    WatchPageParser::replaceEntities(page);
    const QString address = page.left(256);
    WatchPageParser::isWatchPageAddress(address);
    WatchPageParser::videoId(address);
    return 0;
}
