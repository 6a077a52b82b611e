// Handle values for windows and kernel objects.
#pragma once

#include <cstdint>

namespace win32 {

// A value no earlier handle of any kind had: a 64-bit counter that never wraps, so a handle
// kept after its object is gone can never name a later one. Values below 0x10000 are never
// handed out; they stay free for resource identifiers and made-up handles in tests.
std::uintptr_t NewHandleValue();

}  // namespace win32
