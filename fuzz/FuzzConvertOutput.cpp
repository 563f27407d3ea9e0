// The converter's console output, one chunk as read (8-bit, one character
// per byte), through every reader the task applies to it.
#include "downloads/ConvertParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString chunk = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int duration = ConvertParser::getDurationFromOutput(chunk);
    const int position = ConvertParser::getTimeConvertProgressFormOutput(chunk);
    if (duration < 0 || position < 0)
        __builtin_trap();
    ConvertParser::conversionProgress(position, duration);
    if (ConvertParser::hasFinalSize(chunk))
        ConvertParser::getSizeConvertingFile(chunk);
    ConvertParser::getSizeConvertingFile(chunk);
    // Arbitrary markers and formats, split from the input itself.
    const int third = chunk.size() / 3;
    ConvertParser::getSubstr(chunk.mid(2 * third), chunk.left(third), chunk.mid(third, third));
    ConvertParser::stringTimeToSeconds(chunk.left(third), chunk.mid(third, 16));
    return 0;
}
