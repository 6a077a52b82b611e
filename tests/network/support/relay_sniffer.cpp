/*
 * A thread reads every IPv4 packet the monitor hears and passes it with its kernel time stamp to
 * Take. Take remembers when a numbered datagram or move went towards the relay's host and, when
 * the same one comes out again, stores the difference in microseconds. The results and the
 * remembered arrivals are shared under mutex_, so the getters may be called while the thread runs.
 */
#include "relay_sniffer.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "common/game_message.h"
#include "echo_anchor.h"
#include "namespace_scope.h"
#include "scripted_player.h"

namespace netbed {

namespace {

constexpr int kPollMilliseconds = 50;
// Bounds each of the two arrival maps to 1048576 entries; beyond that, new arrivals are not
// remembered and give no sample.
constexpr size_t kMostRemembered = 1 << 20;

}  // namespace

RelaySniffer::RelaySniffer(const std::string& monitorNamespace) {
    // A socket stays in the namespace it was opened in, so the scope may end with the constructor.
    NamespaceScope inside(monitorNamespace);
    if (!inside.Entered())
        return;
    // Unbound: the monitor's loopback carries nothing (and this kernel's packet sockets bound
    // to one interface hear nothing).
    socket_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (socket_ < 0)
        return;
    int on = 1;
    // The kernel stamps a packet as it receives it, so a late wake-up of this thread does not
    // distort the times.
    if (setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        close(socket_);
        socket_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

RelaySniffer::~RelaySniffer() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        close(socket_);
}

std::vector<double> RelaySniffer::AddedMicroseconds() {
    std::lock_guard lock(mutex_);
    return added_;
}

std::vector<double> RelaySniffer::EchoMicroseconds() {
    std::lock_guard lock(mutex_);
    return echoes_;
}

void RelaySniffer::Run() {
    unsigned char frame[ETH_FRAME_LEN + 64];
    char control[CMSG_SPACE(sizeof(timespec))];
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) != 1)
            continue;
        iovec buffer{frame, sizeof frame};
        msghdr message{};
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(socket_, &message, 0);
        cmsghdr* stamp = CMSG_FIRSTHDR(&message);
        if (n <= 0 || stamp == nullptr || stamp->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec at{};
        std::memcpy(&at, CMSG_DATA(stamp), sizeof at);
        // For present-day clock values a double resolves about 0.24 microseconds, which bounds the
        // precision of the differences.
        Take(frame, static_cast<size_t>(n), static_cast<double>(at.tv_sec) + at.tv_nsec * 1e-9);
    }
}

// An IPv4 datagram (a datagram packet socket gives it without the Ethernet header), UDP to or from
// the game's port; the moves in it are found by their header wherever ENet put them.
void RelaySniffer::Take(const unsigned char* datagram, size_t bytes, double seconds) {
    if (bytes < sizeof(iphdr))
        return;
    iphdr ip{};
    std::memcpy(&ip, datagram, sizeof ip);
    // ihl counts words of four bytes: 5 gives the plain header's 20 bytes, and options make it
    // longer.
    size_t ipBytes = ip.ihl * 4u;
    if (ip.protocol != IPPROTO_UDP || bytes < ipBytes + sizeof(udphdr))
        return;
    udphdr udp{};
    std::memcpy(&udp, datagram + ipBytes, sizeof udp);
    const unsigned char* payload = datagram + ipBytes + sizeof udp;
    const size_t payloadBytes = bytes - ipBytes - sizeof udp;
    std::lock_guard lock(mutex_);
    if ((ntohs(udp.dest) == kEchoPort || ntohs(udp.source) == kEchoPort) &&
        payloadBytes == sizeof(std::uint64_t)) {
        std::uint64_t number = 0;
        std::memcpy(&number, payload, sizeof number);
        // Towards the echo port the clock starts, and away from it the clock stops.
        if (ntohs(udp.dest) == kEchoPort && echoArrived_.size() < kMostRemembered)
            echoArrived_.emplace(number, seconds);
        else if (auto found = echoArrived_.find(number); found != echoArrived_.end())
            echoes_.push_back((seconds - found->second) * 1e6);
        return;
    }
    bool toRelay = ntohs(udp.dest) == GAME_PORT;
    if (!toRelay && ntohs(udp.source) != GAME_PORT)
        return;
    // Only the header of this empty move is used, as the byte pattern to search for.
    const MoveMessage header = MakeMoveMessage({});
    // Every byte offset is tried, since a payload can hold several moves at unaligned places. The
    // bound is written as a sum because subtracting from a short payload's unsigned size would
    // wrap around.
    for (size_t at = 0; at + sizeof(MoveMessage) <= payloadBytes; ++at) {
        if (std::memcmp(payload + at, &header.header, sizeof header.header) != 0)
            continue;
        MoveMessage move;
        std::memcpy(&move, payload + at, sizeof move);
        // Moves without the mark in z are passed over, so only marked ones are timed.
        if (move.position.z != kMoveMark)
            continue;
        std::pair key{move.position.x, move.position.y};
        // emplace keeps the first arrival if a move is sent again. Entries are not erased, so a
        // move relayed to three players gives three samples: in at 10.000100 s and out at
        // 10.000350 s adds 250. The !toRelay test keeps an arrival beyond the limit from counting
        // as a departure.
        if (toRelay && arrived_.size() < kMostRemembered)
            arrived_.emplace(key, seconds);
        else if (auto found = arrived_.find(key); !toRelay && found != arrived_.end())
            added_.push_back((seconds - found->second) * 1e6);
    }
}

}  // namespace netbed
