// The anchor of the relay's added latency: a plain UDP echo on the relay's host, beside the
// relay, and a sender on a player's host. A datagram that turns around at the echo costs what
// the host's own way (switch, tap, kernel) costs the relay's datagrams, without the relay.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace netbed {

inline constexpr int kEchoPort = 6001;

class EchoAnchor {
  public:
    EchoAnchor(const std::string& relayNamespace, const std::string& clientNamespace);
    ~EchoAnchor();
    EchoAnchor(const EchoAnchor&) = delete;
    EchoAnchor& operator=(const EchoAnchor&) = delete;

    // One numbered datagram to the echo.
    void Send();

  private:
    void Run();

    int echo_ = -1;
    int sender_ = -1;
    std::uint64_t next_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace netbed
