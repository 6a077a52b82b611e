/*
 * Reads memory and UDP figures from text files under /proc, opened afresh on each call. Memory is
 * looked up by field name in the process's status file, datagram counts by counter name. A missing
 * file or field gives 0, the same as a true zero.
 */
#include "process_figures.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

long StatusKiB(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // From "VmRSS:    5120 kB" the part after the colon is parsed: stol skips the blanks and stops
    // at the unit, giving 5120.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// One of the calling process's namespace's UDP counters. /proc/net/snmp has two "Udp:" lines:
// the names of the counters, then their values.
long UdpCounter(const std::string& name) {
    std::ifstream snmp("/proc/net/snmp");
    std::vector<std::string> names;
    for (std::string line; std::getline(snmp, line);) {
        if (!line.starts_with("Udp:"))
            continue;
        if (names.empty()) {
            names = Fields(line);
            continue;
        }
        std::vector<std::string> values = Fields(line);
        // "Udp:" is entry 0 of both lists, so a name and its value share an index.
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
            if (names[i] == name)
                return std::stol(values[i]);
    }
    return 0;
}

}  // namespace

long ResidentKiB(int pid) {
    return StatusKiB(pid, "VmRSS");
}

long PeakResidentKiB(int pid) {
    return StatusKiB(pid, "VmHWM");
}

void ResetPeakResident(int pid) {
    // Writing 5 sets the peak (VmHWM) back to the current resident size.
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

long ReceiveBufferDrops() {
    return UdpCounter("RcvbufErrors");
}

long DatagramsReceived() {
    return UdpCounter("InDatagrams");
}
