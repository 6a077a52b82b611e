// What both session objects need around ENet: one-time library set-up and the wait of a
// service thread on its socket and on a wake-up from other threads, for as long as ENet's own
// timers allow.
#pragma once

#include <enet/enet.h>

namespace pelter8 {

// Initialises ENet once per process; false when it cannot be.
bool EnsureEnet();

// Milliseconds until ENet next has something to do for a peer of `host` without traffic: a
// resend (and with it the time-out check) or a ping; -1 when no peer has anything pending.
int MillisecondsToNextTimer(const ENetHost& host);
// Milliseconds from `now` to `due`, both in ENet's time; 0 once `due` has passed.
int MillisecondsUntil(enet_uint32 due, enet_uint32 now);
// The sooner of two waits in milliseconds, where a negative one is no wait at all.
int SoonerWait(int a, int b);

// An eventfd the service thread also waits on, so another thread can end its wait at once.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool Valid() const { return fd_ >= 0; }
    void Wake();
    // Blocks until `socket` is readable, Wake is called or `milliseconds` pass (for ever when
    // negative); clears a wake. True when the socket is readable.
    bool Wait(ENetSocket socket, int milliseconds);

  private:
    int fd_;
};

}  // namespace pelter8
