#pragma once

#include <sys/resource.h>

// Peak resident memory of the test process so far, in MiB. A check takes
// it before and after a step and bounds the difference.
inline long peakRssMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
