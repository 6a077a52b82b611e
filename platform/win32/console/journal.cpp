/*
 * Compares the device and inode named in the environment with those fstat reports.
 */
#include "win32/console/journal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace win32::console {

bool IsJournalStream(int fd) {
    const char* named = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char rest = 0;
    // Trailing text fills a third item: "8:12x" gives 3, not 2, and is refused.
    if (named == nullptr || std::sscanf(named, "%llu:%llu%c", &device, &inode, &rest) != 2)
        return false;
    struct stat file {};
    return fstat(fd, &file) == 0 && file.st_dev == device && file.st_ino == inode;
}

}  // namespace win32::console
