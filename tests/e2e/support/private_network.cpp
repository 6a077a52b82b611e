/*
 * Moves the calling process into a new network namespace, directly or, when that is refused,
 * through a user namespace. Loopback is raised last, because the request acts on whichever
 * namespace the process is in by then.
 */
#include "private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace e2e {

namespace {

bool WriteFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Without root, a user namespace that maps only the caller's own ids gives the right to make
// the network namespace.
bool UnshareAsUser() {
    // Read before unshare: inside the new user namespace the ids read as the overflow ids until
    // the maps are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    // Without privilege, the kernel refuses the gid_map write until setgroups is denied.
    WriteFile("/proc/self/setgroups", "deny");
    return WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool BringUpLoopback() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    // This call replaces the whole flag set, hence the read before it.
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

}  // namespace

bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0 && !UnshareAsUser())
        return false;
    return BringUpLoopback();
}

}  // namespace e2e
