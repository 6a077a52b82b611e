/*
 * Lets a service thread sleep exactly as long as ENet allows. MillisecondsToNextTimer scans the
 * peers for the earliest due time, and Waker::Wait polls the socket and an eventfd for that long,
 * so traffic, a timer or another thread's Wake ends the sleep.
 */
#include "pelter8/enet_runtime.h"

#include <enet/time.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace pelter8 {

bool EnsureEnet() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = enet_initialize() == 0; });
    return ready;
}

Waker::Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (fd_ >= 0)
        close(fd_);
}

void Waker::Wake() {
    std::uint64_t one = 1;
    // The result can be ignored: a write fails on a full counter, but then the eventfd is readable
    // already.
    [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof(one));
}

bool Waker::Wait(ENetSocket socket, int milliseconds) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, milliseconds) <= 0)
        return false;
    if ((fds[1].revents & POLLIN) != 0) {
        // One read resets the counter, so three Wake calls before it end only one wait.
        std::uint64_t count;
        [[maybe_unused]] ssize_t got = read(fd_, &count, sizeof(count));
    }
    return fds[0].revents != 0;
}

int MillisecondsToNextTimer(const ENetHost& host) {
    const enet_uint32 now = enet_time_get();
    int soonest = -1;
    for (std::size_t i = 0; i < host.peerCount; ++i) {
        const ENetPeer& peer = host.peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE)
            continue;
        // As enet_protocol_send_outgoing_commands decides: a reliable command on its way is
        // resent at nextTimeout; a connected peer with none is pinged once it was silent for
        // the ping interval. Anything else waits for traffic.
        enet_uint32 due;
        if (!enet_list_empty(&peer.acknowledgements)) {
            due = now;
        } else if (!enet_list_empty(&peer.sentReliableCommands)) {
            due = peer.nextTimeout;
        } else if (peer.state == ENET_PEER_STATE_CONNECTED) {
            due = peer.lastReceiveTime + peer.pingInterval;
        } else {
            continue;
        }
        soonest = SoonerWait(soonest, MillisecondsUntil(due, now));
    }
    return soonest;
}

// Holds across the wrap of ENet's 32-bit clock: due 5 and now 0xFFFFFFFB give 10.
int MillisecondsUntil(enet_uint32 due, enet_uint32 now) {
    return ENET_TIME_LESS(due, now) ? 0 : static_cast<int>(ENET_TIME_DIFFERENCE(due, now));
}

int SoonerWait(int a, int b) {
    // -1 and 40 give 40; two negatives stay negative, an endless wait.
    if (a < 0)
        return b;
    return b < 0 ? a : std::min(a, b);
}

}  // namespace pelter8
