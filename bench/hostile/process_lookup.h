// What /proc tells of processes this benchmark started through harnesses that do not say.
#pragma once

#include <sys/types.h>

#include <string>

// A child of this process running the program at `binary`, or 0 when there is none.
pid_t ChildRunning(const std::string& binary);
// True while `pid` runs (not gone, not a zombie).
bool Alive(pid_t pid);
// The local UDP port of a socket that `pid` holds, 0 when it holds none.
int UdpPortOf(pid_t pid);
