/*
 * Opens IPv4 datagram sockets inside a given network namespace, builds the relay's address and
 * waits for input. A socket belongs to the namespace it was created in, so the descriptor stays
 * usable there after the scope has ended.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link_bed.h"
#include "namespace_scope.h"

namespace netbed {

int UdpSocketIn(const std::string& netns, bool atRelay, int port) {
    NamespaceScope inside(netns);
    int fd = inside.Entered() ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
    sockaddr_in at = RelayEndpoint(port);
    if (fd >= 0 && atRelay && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

sockaddr_in RelayEndpoint(int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = inet_addr(kRelayAddress);
    return at;
}

bool Readable(int fd, int milliseconds) {
    pollfd ready{fd, POLLIN, 0};
    // A timeout (0) and a failed poll (-1) both come out as false.
    return poll(&ready, 1, milliseconds) == 1;
}

}  // namespace netbed
