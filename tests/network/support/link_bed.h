// A network of hosts made and torn down by the test: a relay namespace and client namespaces,
// each with its own address on a switch of the bed's own. Every client's link passes a wire
// that delays both directions, and loses a share of the datagrams each way; the clients can be
// cut off from the relay altogether for a while.
//
// The recipe, in plain commands (DIR the bed's directory, NS a namespace):
//   vde_switch -s DIR/hub                          the relay's switch
//   vde_switch -s DIR/cN                           one per client
//   wirefilter -v DIR/cN:DIR/hub -d 50+10U         the client's wire, 40 to 60 ms each way
//   ip netns add NS; ip netns exec NS vde_plug2tap -s DIR/SWITCH tap0
//   ip -n NS addr add 10.88.0.X/24 dev tap0; ip -n NS link set tap0 up
// The kernel has no netem, and the wire keeps the datagrams' order (no -N). Loss and cuts are
// nftables rules on the receiving end only: a datagram dropped on output fails the sender's
// sendto with EPERM, which no real network does.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace netbed {

class HelperProcess;

struct LinkShape {
    int delayMs = 0;
    int jitterMs = 0;
    int lossPercent = 0;
};

inline constexpr const char* kRelayAddress = "10.88.0.1";

class LinkBed {
  public:
    // Why no bed can be made on this machine; empty when one can.
    static std::string Unavailable();

    // `tag` tells apart beds of one process; names carry the process id, so leftovers of a run
    // that crashed are known by a process that is gone, and are removed first.
    // With `monitor`, the relay's switch is a hub and one more host on it, which sends nothing,
    // hears every datagram to and from the relay.
    LinkBed(const std::string& tag, int clients, LinkShape link, bool monitor = false);
    ~LinkBed();
    LinkBed(const LinkBed&) = delete;
    LinkBed& operator=(const LinkBed&) = delete;

    // Empty when the bed stands, else what failed.
    const std::string& Error() const { return error_; }
    const std::string& RelayNamespace() const { return relay_; }
    const std::string& ClientNamespace(int client) const { return clients_[client]; }
    const std::string& MonitorNamespace() const { return monitor_; }
    LinkShape Link() const { return link_; }

    // Cuts every client off from the relay, both ways, or mends the cut.
    void Cut(bool cut);

  private:
    void AddHost(const std::string& netns, const std::string& switchPath,
                 const std::string& address);
    void StartSwitch(const std::string& path, bool hub = false);
    void Fail(const std::string& what);
    void Rules(const std::string& netns, const std::string& script);

    LinkShape link_;
    std::string prefix_;
    std::string directory_;
    std::string relay_;
    std::vector<std::string> clients_;
    std::string monitor_;
    std::vector<std::string> made_;
    std::vector<std::unique_ptr<HelperProcess>> helpers_;
    std::string error_;
};

}  // namespace netbed
