#include "render/unreadable_asset.h"

#include <errno.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void ReportUnreadableAsset(const char* fileName, const char* why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (!reported.insert(fileName).second)
        return;
    const std::string line = std::string(program_invocation_short_name) + ": cannot read \"" +
                             fileName + "\": " + why + "\n";
    // One write, so that the line is never torn by another thread's output.
    std::fwrite(line.data(), 1, line.size(), stderr);
}
