// A network of the test's own: the calling process, and every thread and child it starts
// afterwards, gets a network namespace with only a loopback interface, so a relay the test
// starts can bind UDP port 6000 whatever else runs on the machine.
#pragma once

namespace e2e {

// Call before any thread is started, for example from a static initialiser. True when the
// namespace was made (as root, or through a user namespace where the kernel allows one);
// false leaves the process on the machine's network.
bool EnterPrivateNetwork();

}  // namespace e2e
