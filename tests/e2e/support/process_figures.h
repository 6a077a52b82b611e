// What the kernel says about a process under test: its memory, and the datagrams its network
// namespace received or dropped for want of receive buffer.
#pragma once

// The process's resident memory in KiB, 0 when it cannot be read.
long ResidentKiB(int pid);
// The process's peak resident memory in KiB since the last ResetPeakResident.
long PeakResidentKiB(int pid);
void ResetPeakResident(int pid);
// UDP datagrams dropped by the kernel because a socket's receive buffer was full, in the
// calling process's network namespace, since it was made.
long ReceiveBufferDrops();
// UDP datagrams received in the calling process's network namespace since it was made.
long DatagramsReceived();
