// The bed's own plain UDP sockets: opened in a host's namespace, and the relay's address.
#pragma once

#include <netinet/in.h>

#include <string>

namespace netbed {

// A UDP socket of namespace `netns`, bound to the relay's address and `port` when `atRelay`;
// -1 when it cannot be had.
int UdpSocketIn(const std::string& netns, bool atRelay = false, int port = 0);
sockaddr_in RelayEndpoint(int port);
bool Readable(int fd, int milliseconds);

}  // namespace netbed
