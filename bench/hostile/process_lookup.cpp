/*
 * Answers two questions about a process from the text Linux keeps under /proc: is it still
 * running, and which UDP port does it hold. A process whose entries cannot be opened counts as not
 * running and has port 0. The port comes from matching the socket inodes behind the process's
 * descriptors with the inode column of its UDP table.
 */
#include "process_lookup.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ProcPath(pid_t pid, const std::string& entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// The fields of /proc/<pid>/stat after the name, which may hold spaces and ends at the last ')'.
std::vector<std::string> StatAfterName(pid_t pid) {
    std::ifstream in(ProcPath(pid, "stat"));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> fields;
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(nameEnd + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

}  // namespace

bool Alive(pid_t pid) {
    std::vector<std::string> stat = StatAfterName(pid);
    // A zombie keeps its /proc entry until it is reaped, so the state letter decides, not the
    // entry's existence.
    return !stat.empty() && stat[0] != "Z" && stat[0] != "X";
}

int UdpPortOf(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(ProcPath(pid, "fd"), error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        // "socket:[12345]" has 8 characters before the inode and one after it, so size - 9 leaves
        // "12345".
        if (target.starts_with("socket:["))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...", the
    // address as hex "0100007F:1770".
    std::ifstream table(ProcPath(pid, "net/udp"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;)
            fields.push_back(field);
        // The table covers the whole network namespace, hence the inode match; "0100007F:1770"
        // gives 0x1770, port 6000.
        if (fields.size() > 9 && sockets.count(fields[9]) != 0)
            return std::stoi(fields[1].substr(fields[1].find(':') + 1), nullptr, 16);
    }
    return 0;
}
