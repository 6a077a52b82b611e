// What both session objects need around ENet: one-time library set-up and the wait of a
// service thread on its socket and on a wake-up from other threads.
#pragma once

#include <enet/enet.h>

namespace pelter8 {

// Initialises ENet once per process; false when it cannot be.
bool EnsureEnet();

// An eventfd the service thread also waits on, so another thread can end its wait at once.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool Valid() const { return fd_ >= 0; }
    void Wake();
    // Blocks until `socket` is readable, Wake is called or `milliseconds` pass; clears a wake.
    void Wait(ENetSocket socket, int milliseconds);

  private:
    int fd_;
};

}  // namespace pelter8
