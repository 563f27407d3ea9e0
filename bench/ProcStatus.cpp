/*
 * Reads memory figures from the process's own /proc entries: kilobytes() scans the status lines,
 * and resetPeak() asks the kernel to restart the resident-size peak.
 */
#include "bench/ProcStatus.h"

#include <cstdio>
#include <cstring>

namespace ProcStatus {

qint64 kilobytes(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "re");
    if (!f)
        return -1;
    const size_t n = std::strlen(field);
    char line[256];
    qint64 value = -1;
    while (std::fgets(line, sizeof line, f)) {
        // The name must be followed directly by ':', so "VmRSS:  1234 kB" yields 1234 while a
        // longer name sharing the prefix does not match.
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            long long kb = 0;
            if (std::sscanf(line + n + 1, "%lld", &kb) == 1)
                value = kb;
            break;
        }
    }
    std::fclose(f);
    return value;
}

bool resetPeak()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "we");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace ProcStatus
