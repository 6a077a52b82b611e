// Misuse that the real platform does not forgive: a lock deleted without being initialised,
// an unmatched uninitialise, a reference or handle released twice, a closed handle used.
#pragma once

#include <string_view>

namespace win32 {

// Strict builds (tests and debug) abort with "call: what" on standard error, so the fault
// surfaces where it happens; otherwise the caller goes on to return its documented error.
void ReportMisuse(std::string_view call, std::string_view what);
// Whether ReportMisuse aborts in this build.
bool MisuseIsFatal();

}  // namespace win32
