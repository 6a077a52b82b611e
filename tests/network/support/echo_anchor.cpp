/*
 * A thread in the relay's namespace sends eight-byte datagrams back where they came from, while
 * Send numbers them and launches them from the client's namespace on the caller's thread.
 */
#include "echo_anchor.h"

#include <sys/socket.h>
#include <unistd.h>

#include "udp_socket.h"

namespace netbed {

namespace {

// Run looks at the stop flag between waits, so the destructor's join takes about this long at
// most.
constexpr int kPollMilliseconds = 50;

}  // namespace

EchoAnchor::EchoAnchor(const std::string& relayNamespace, const std::string& clientNamespace)
    : echo_(UdpSocketIn(relayNamespace, true, kEchoPort)), sender_(UdpSocketIn(clientNamespace)) {
    if (echo_ >= 0)
        thread_ = std::thread([this] { Run(); });
}

EchoAnchor::~EchoAnchor() {
    // Flag, join, close, in this order: were the sockets closed first, Run could still poll a
    // closed descriptor or one whose number was given out again.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int fd : {echo_, sender_})
        if (fd >= 0)
            close(fd);
}

void EchoAnchor::Send() {
    sockaddr_in to = RelayEndpoint(kEchoPort);
    std::uint64_t number = next_++;
    if (sender_ >= 0)
        sendto(sender_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The answers are only looked at on the wire; reading them keeps the queue empty.
    while (sender_ >= 0 && recv(sender_, &number, sizeof number, MSG_DONTWAIT) > 0) {
    }
}

void EchoAnchor::Run() {
    while (!stopping_) {
        if (!Readable(echo_, kPollMilliseconds))
            continue;
        std::uint64_t number = 0;
        sockaddr_in from{};
        socklen_t fromBytes = sizeof from;
        // A datagram shorter than eight bytes gets no answer.
        if (recvfrom(echo_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from),
                     &fromBytes) == sizeof number)
            sendto(echo_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from), fromBytes);
    }
}

}  // namespace netbed
