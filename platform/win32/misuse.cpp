/*
 * Writes the misuse to standard error and aborts in strict builds, and does nothing in others; the
 * choice is made at compile time.
 */
#include "win32/misuse.h"

#include <cstdio>
#include <cstdlib>

namespace win32 {

void ReportMisuse(std::string_view call, std::string_view what) {
    if (!MisuseIsFatal())
        return;
    // Explicit lengths, because a string_view need not end with a zero byte.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(call.size()), call.data(),
                 static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

bool MisuseIsFatal() {
#ifdef PELTER_STRICT_STANDINS
    return true;
#else
    return false;
#endif
}

}  // namespace win32
