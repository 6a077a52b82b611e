/*
 * Draws every handle value from one process-wide atomic counter, so concurrent callers get
 * different numbers.
 */
#include "win32/handles.h"

#include <atomic>

namespace win32 {

static_assert(sizeof(std::uintptr_t) == 8, "handle values must never wrap");

std::uintptr_t NewHandleValue() {
    static std::atomic<std::uintptr_t> next{0x10000};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace win32
