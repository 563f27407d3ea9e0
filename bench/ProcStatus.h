#pragma once

#include <QtGlobal>

// Memory figures of the running process, from /proc/self.
namespace ProcStatus {

// A "Vm..." field of /proc/self/status in kB, or -1 when it can't be read.
qint64 kilobytes(const char *field);
inline qint64 residentKb() { return kilobytes("VmRSS"); }
inline qint64 peakResidentKb() { return kilobytes("VmHWM"); }

// Restarts the peak (VmHWM) from the current resident size, so a later peak
// covers only what ran since. False when the kernel refuses.
bool resetPeak();

} // namespace ProcStatus
