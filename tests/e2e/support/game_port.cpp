/*
 * Binds an IPv4 datagram socket to the game's port for the object's lifetime; whether the bind
 * succeeded is the probe's answer.
 */
#include "game_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/game_message.h"

namespace e2e {

GamePortHeld::GamePortHeld(const std::string& host)
    : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(GAME_PORT));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!host.empty())
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // No address reuse is asked for, so a socket already on an overlapping address makes this
    // fail.
    held_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

GamePortHeld::~GamePortHeld() {
    if (fd_ >= 0)
        close(fd_);
}

}  // namespace e2e
