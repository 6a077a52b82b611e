#include "pelter8/enet_runtime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
    [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof(one));
}

void Waker::Wait(ENetSocket socket, int milliseconds) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, milliseconds) > 0 && (fds[1].revents & POLLIN) != 0) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t got = read(fd_, &count, sizeof(count));
    }
}

}  // namespace pelter8
