#include "render/driver_memory.h"

#include <malloc.h>

namespace {

constexpr int kLargestHeapBlock = 32 << 20;  // glibc's own upper bound for mapped blocks
constexpr int kKeptHeapTop = 256 << 20;

}  // namespace

void KeepDriverMemory() {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
}
