// The suggestion service's JSON answer.
#include "tabs/SuggestionParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const QString &line : SuggestionParser::parse(body)) {
        // An empty suggestion line traps, so the fuzzer reports any empty entry that parse returns
        // as a crash.
        if (line.isEmpty())
            __builtin_trap();
    }
    return 0;
}
