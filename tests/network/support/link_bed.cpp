/*
 * The constructor builds the network step by step: the relay's switch and host, then for each
 * client a switch, a wire and a host, then a probe of every path, and the loss rules last. Each
 * step waits until what it started is there, because the next one connects to it. The first
 * failure is kept in error_ and stops the building, and the destructor takes down whatever was
 * made by then. Cut later adds and removes a rule table of its own on the standing bed.
 */
#include "link_bed.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "helper_process.h"
#include "udp_socket.h"

namespace netbed {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamePrefix = "pnb";
constexpr const char* kDirectoryPrefix = "pelter-netbed-";
// With 20 ms of sleep per turn this is 2 s, plus the time the checks themselves take.
constexpr int kWaitTurns = 100;

// The relay has host number 1, the monitor 2, and client i has 10 + i.
std::string Address(int host) {
    return "10.88.0." + std::to_string(host);
}

// Signal 0 delivers nothing and only tests for the process. Only ESRCH means gone; EPERM means it
// lives under another user. Text that is no number throws and counts as not gone, so such names
// are left alone.
bool ProcessGone(const std::string& pid) {
    try {
        return kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
    } catch (const std::exception&) {
        return false;
    }
}

// Names are PREFIX + pid + "-" + rest.
std::string PidIn(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix))
        return "";
    // For "pnb4711-x-c0" and "pnb" the dash is found at 7, and 7 - 3 = 4 characters from 3 on give
    // "4711". The search starts behind the prefix because the directory prefix has dashes itself.
    return name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
}

void RemoveLeftovers() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/run/netns", ignored)) {
        std::string name = entry.path().filename();
        std::string pid = PidIn(name, kNamePrefix);
        // Beds of a process that still runs, this one included, are kept.
        if (!pid.empty() && ProcessGone(pid))
            RunCommand({"ip", "netns", "del", name});
    }
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
        std::string pid = PidIn(entry.path().filename(), kDirectoryPrefix);
        if (!pid.empty() && ProcessGone(pid))
            fs::remove_all(entry.path(), ignored);
    }
}

bool WaitUntil(const std::function<bool()>& done) {
    for (int turn = 0; turn < kWaitTurns; ++turn) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Loss of `percent` of what arrives on the tap, from `source` only when given.
std::string LossRule(int percent, const std::string& source) {
    // numgen gives 0 to 99, so with 2 percent the values 0 and 1 drop the datagram, and with 0
    // percent no value does.
    std::string from = source.empty() ? "" : "ip saddr " + source + " ";
    return "iifname \"tap0\" " + from + "numgen random mod 100 < " + std::to_string(percent) +
           " drop\n";
}

// The chain has no policy of its own, so what no rule drops is accepted. Each purpose has its own
// table and can be removed without touching another.
std::string InputChain(const std::string& table, const std::string& rules) {
    return "table inet " + table + " {\n chain input {\n  type filter hook input priority 0;\n" +
           rules + " }\n}\n";
}

// Whether a datagram from `client` reaches the relay and the answer comes back within a few
// seconds, a probe every 100 ms. A wire that is not yet joined to both switches loses the
// first datagrams, and with them the address resolution the session's connect would wait on.
bool Reaches(const std::string& relay, const std::string& client) {
    constexpr int kProbePort = 6999;
    constexpr int kProbes = 50;
    int there = UdpSocketIn(relay, true, kProbePort);
    int here = UdpSocketIn(client);
    sockaddr_in to = RelayEndpoint(kProbePort);
    bool answered = false;
    char byte = 'p';
    // Fifty probes with two waits of up to 50 ms each make 5 s at most. An answer need not belong
    // to the current probe: at 150 ms each way it takes some 300 ms and is picked up in a later
    // probe's wait. If a socket could not be opened the loop is skipped and the result is false.
    for (int probe = 0; probe < kProbes && there >= 0 && here >= 0 && !answered; ++probe) {
        sendto(here, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockaddr_in from{};
        socklen_t fromBytes = sizeof from;
        if (Readable(there, 50) &&
            recvfrom(there, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromBytes) == 1)
            sendto(there, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), fromBytes);
        answered = Readable(here, 50) && recv(here, &byte, 1, 0) == 1;
    }
    for (int fd : {there, here})
        if (fd >= 0)
            close(fd);
    return answered;
}

}  // namespace

std::string LinkBed::Unavailable() {
    if (geteuid() != 0)
        return "the bed's namespaces, taps and rules need root";
    // "command -v" is built into the shell, hence the sh.
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter", "vde_plug2tap"})
        if (RunCommand({"sh", "-c", std::string("command -v ") + tool}) != 0)
            return std::string(tool) + " is not installed (scripts/setup --dev installs it)";
    if (!fs::exists("/dev/net/tun"))
        return "there is no /dev/net/tun for the bed's taps";
    return "";
}

LinkBed::LinkBed(const std::string& tag, int clients, LinkShape link, bool monitor) : link_(link) {
    RemoveLeftovers();
    prefix_ = kNamePrefix + std::to_string(getpid()) + "-" + tag;
    directory_ =
        fs::temp_directory_path() / (kDirectoryPrefix + std::to_string(getpid()) + "-" + tag);
    std::error_code failed;
    fs::create_directories(directory_, failed);
    if (failed) {
        Fail("cannot make " + directory_);
        return;
    }

    const std::string hub = directory_ + "/hub";
    StartSwitch(hub, monitor);
    relay_ = prefix_ + "-r";
    AddHost(relay_, hub, kRelayAddress);
    if (monitor) {
        monitor_ = prefix_ + "-m";
        AddHost(monitor_, hub, Address(2));
    }
    std::string relayRules;  // each client's datagrams lost on their way in
    for (int i = 0; i < clients && error_.empty(); ++i) {
        const std::string own = directory_ + "/c" + std::to_string(i);
        StartSwitch(own);
        std::vector<std::string> wire{"wirefilter", "-v", own + ":" + hub};
        // With a delay of 0 the wire gets no -d, and the jitter is ignored too.
        if (link.delayMs > 0) {
            wire.push_back("-d");
            wire.push_back(std::to_string(link.delayMs) + "+" + std::to_string(link.jitterMs) +
                           "U");
        }
        helpers_.push_back(std::make_unique<HelperProcess>(wire));
        clients_.push_back(prefix_ + "-c" + std::to_string(i));
        const std::string address = Address(10 + i);
        AddHost(clients_.back(), own, address);
        // The relay gets one rule per client, matched by source address, since all clients arrive
        // on its single tap.
        relayRules += LossRule(link.lossPercent, address);
    }
    // Probed before the loss rules are loaded, so that a missing answer points to the path and not
    // to dropped probes.
    for (const std::string& client : clients_)
        if (error_.empty() && !Reaches(relay_, client))
            Fail("no datagram from " + client + " reaches the relay");
    if (link.lossPercent > 0 && error_.empty()) {
        // Loss is applied once at each receiver: with 10 percent, 0.9 * 0.9 = 81 percent of the
        // round trips survive.
        for (const std::string& client : clients_)
            Rules(client, InputChain("loss", LossRule(link.lossPercent, "")));
        Rules(relay_, InputChain("loss", relayRules));
    }
}

void LinkBed::AddHost(const std::string& netns, const std::string& switchPath,
                      const std::string& address) {
    if (!error_.empty())
        return;
    if (RunCommand({"ip", "netns", "add", netns}) != 0)
        return Fail("ip netns add " + netns);
    // Noted only after it was made, so the destructor deletes no namespace that this bed failed to
    // add.
    made_.push_back(netns);
    helpers_.push_back(std::make_unique<HelperProcess>(
        std::vector<std::string>{"vde_plug2tap", "-s", switchPath, "tap0"}, netns));
    // The plug creates the tap some time after its start, and the address can only be given once
    // the tap exists.
    if (!WaitUntil([&] { return RunCommand({"ip", "-n", netns, "link", "show", "tap0"}) == 0; }))
        return Fail("no tap in " + netns);
    if (RunCommand({"ip", "-n", netns, "link", "set", "lo", "up"}) != 0 ||
        RunCommand({"ip", "-n", netns, "addr", "add", address + "/24", "dev", "tap0"}) != 0 ||
        RunCommand({"ip", "-n", netns, "link", "set", "tap0", "up"}) != 0)
        Fail("cannot give " + netns + " the address " + address);
}

// A wire started before both its switches take connections gives up at once.
void LinkBed::StartSwitch(const std::string& path, bool hub) {
    std::vector<std::string> command{"vde_switch", "-s", path};
    if (hub)
        command.push_back("-x");
    helpers_.push_back(std::make_unique<HelperProcess>(command));
    if (!WaitUntil([&] { return fs::exists(path + "/ctl"); }))
        Fail("no switch at " + path);
}

void LinkBed::Rules(const std::string& netns, const std::string& script) {
    const std::string path = directory_ + "/" + netns + ".nft";
    // The temporary stream is closed at the end of this statement, so nft reads a complete file. A
    // later script for the same namespace overwrites it, which does no harm to rules already
    // loaded.
    std::ofstream(path) << script;
    if (RunCommand({"nft", "-f", path}, netns) != 0)
        Fail("nft -f " + path + " in " + netns);
}

// Dropping at the clients and at the relay stops both directions. Mending deletes only the "cut"
// table, so the loss rules stay in force. The monitor is left out and still hears what reaches the
// hub.
void LinkBed::Cut(bool cut) {
    std::vector<std::string> all = clients_;
    all.push_back(relay_);
    for (const std::string& netns : all)
        if (cut)
            Rules(netns, InputChain("cut", "iifname \"tap0\" drop\n"));
        else
            RunCommand({"nft", "delete", "table", "inet", "cut"}, netns);
}

void LinkBed::Fail(const std::string& what) {
    // Later failures often follow from the first, so only that one is kept.
    if (error_.empty())
        error_ = what;
}

LinkBed::~LinkBed() {
    // The helpers go first, and each is waited for: a plug still running would keep its namespace
    // alive after the name is deleted, and the switches have their sockets in the directory
    // removed last.
    helpers_.clear();
    for (const std::string& netns : made_)
        RunCommand({"ip", "netns", "del", netns});
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

}  // namespace netbed
