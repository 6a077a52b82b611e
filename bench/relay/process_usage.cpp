/*
 * Reads a process's figures from Linux's /proc at the moment of the call. Both functions give
 * totals since the start, so a caller measures a span by subtracting two readings.
 */
#include "process_usage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    std::size_t end = text.rfind(')');
    // A file that did not open leaves the text empty, so it ends here too.
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    // Fields 3 to 13 (state .. cmajflt) come before utime and stime.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    double user = 0, system = 0;
    if (!(fields >> user >> system))
        return -1;
    // The kernel counts in clock ticks: 250 user and 50 system ticks at 100 a second give 3
    // seconds.
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ContextSwitches(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error)
        return -1;
    long total = 0;
    // A thread that ends after being listed has no status left to open and adds nothing.
    for (const auto& task : tasks) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

}  // namespace bench
