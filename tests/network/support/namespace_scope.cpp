/*
 * Moves the calling thread into a namespace and back, so construction and destruction must happen
 * on the same thread.
 */
#include "namespace_scope.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace netbed {

NamespaceScope::NamespaceScope(const std::string& name) {
    // Namespaces belong to threads, so thread-self is opened, not the process's main thread.
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
}

NamespaceScope::~NamespaceScope() {
    if (entered_)
        setns(home_, CLONE_NEWNET);
    if (home_ >= 0)
        close(home_);
}

}  // namespace netbed
