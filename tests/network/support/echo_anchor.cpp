#include "echo_anchor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link_bed.h"
#include "namespace_scope.h"

namespace netbed {

namespace {

constexpr int kPollMilliseconds = 50;

int UdpSocketIn(const std::string& netns) {
    NamespaceScope inside(netns);
    return inside.Entered() ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
}

sockaddr_in EchoAddress() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kEchoPort);
    at.sin_addr.s_addr = inet_addr(kRelayAddress);
    return at;
}

}  // namespace

EchoAnchor::EchoAnchor(const std::string& relayNamespace, const std::string& clientNamespace)
    : echo_(UdpSocketIn(relayNamespace)), sender_(UdpSocketIn(clientNamespace)) {
    sockaddr_in at = EchoAddress();
    if (echo_ >= 0 && bind(echo_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
        thread_ = std::thread([this] { Run(); });
}

EchoAnchor::~EchoAnchor() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int fd : {echo_, sender_})
        if (fd >= 0)
            close(fd);
}

void EchoAnchor::Send() {
    sockaddr_in to = EchoAddress();
    std::uint64_t number = next_++;
    if (sender_ >= 0)
        sendto(sender_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The answers are only looked at on the wire; reading them keeps the queue empty.
    while (sender_ >= 0 && recv(sender_, &number, sizeof number, MSG_DONTWAIT) > 0) {
    }
}

void EchoAnchor::Run() {
    while (!stopping_) {
        pollfd ready{echo_, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) != 1)
            continue;
        std::uint64_t number = 0;
        sockaddr_in from{};
        socklen_t fromBytes = sizeof from;
        if (recvfrom(echo_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from),
                     &fromBytes) == sizeof number)
            sendto(echo_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from), fromBytes);
    }
}

}  // namespace netbed
