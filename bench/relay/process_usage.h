// What the kernel counts for a process the benchmark watches: the CPU it has used and how often
// its threads were put to sleep or off their CPU.
#pragma once

#include <sys/types.h>

namespace bench {

// User and system CPU of every thread of the process so far, in seconds (/proc/<pid>/stat);
// -1 when it cannot be read.
double CpuSeconds(pid_t pid);
// Voluntary and involuntary context switches of all the process's threads so far, each one a
// wake-up (/proc/<pid>/task/*/status); -1 when they cannot be read.
long ContextSwitches(pid_t pid);

}  // namespace bench
