// The local time as a log line's stamp.
#pragma once

#include <chrono>
#include <string>

namespace win32::console {

// ISO 8601 local time with milliseconds: "2026-12-21T03:40:12.345".
std::string LocalTimestamp(std::chrono::system_clock::time_point at);

}  // namespace win32::console
