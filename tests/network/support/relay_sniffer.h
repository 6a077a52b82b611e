// What the relay adds to a move's way: every datagram to and from the relay is read on the
// bed's monitor host with the kernel's time stamp, and each of the bed's numbered moves is
// timed from the datagram that brought it to each datagram that passed it on; so are the echo
// anchor's datagrams. (This kernel's
// packet sockets do not hear what a tap sends, so the relay's own host cannot be used.)
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace netbed {

class RelaySniffer {
  public:
    explicit RelaySniffer(const std::string& monitorNamespace);
    ~RelaySniffer();
    RelaySniffer(const RelaySniffer&) = delete;
    RelaySniffer& operator=(const RelaySniffer&) = delete;

    bool Listening() const { return socket_ >= 0; }
    // Microseconds from arrival to departure, one per move passed on to one player.
    std::vector<double> AddedMicroseconds();
    // The same for each datagram the echo anchor turned around.
    std::vector<double> EchoMicroseconds();

  private:
    void Run();
    void Take(const unsigned char* frame, size_t bytes, double seconds);

    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::pair<float, float>, double> arrived_;
    std::vector<double> added_;
    std::map<std::uint64_t, double> echoArrived_;
    std::vector<double> echoes_;
    std::thread thread_;
};

}  // namespace netbed
