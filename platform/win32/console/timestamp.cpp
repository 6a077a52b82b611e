/*
 * Formats a point in time as local time, splitting off the milliseconds because std::tm holds
 * whole seconds only.
 */
#include "win32/console/timestamp.h"

#include <cstdio>
#include <ctime>

namespace win32::console {

std::string LocalTimestamp(std::chrono::system_clock::time_point at) {
    auto sinceEpoch = at.time_since_epoch();
    // Rounding down keeps the remainder between 0 and 999 ms before 1970 too: -0.25 s becomes -1 s
    // and 750 ms.
    auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - whole);
    std::time_t time = static_cast<std::time_t>(whole.count());
    std::tm local{};
    localtime_r(&time, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis.count()));
    return text;
}

}  // namespace win32::console
