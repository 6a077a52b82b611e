// What /proc tells of the processes this benchmark started.
#pragma once

#include <sys/types.h>

#include <string>

// True while `pid` runs (not gone, not a zombie).
bool Alive(pid_t pid);
// The local UDP port of a socket that `pid` holds, 0 when it holds none.
int UdpPortOf(pid_t pid);
