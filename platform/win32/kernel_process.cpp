#include <unistd.h>

#include <cstring>

#include "win32/kernel.h"

namespace win32 {
struct Module {};
}  // namespace win32

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
win32::Module thisProgram;
}  // namespace

DWORD GetLastError() {
    return lastError;
}
void SetLastError(DWORD error) {
    lastError = error;
}

// The whole program is one module; named modules are not loaded.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return moduleName == nullptr ? &thisProgram : nullptr;
}

// Like its namesake: the length without terminator on success, or the size needed, terminator
// included, when the buffer is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    DWORD length = static_cast<DWORD>(std::strlen(path));
    if (buffer == nullptr || bufferLength <= length)
        return length + 1;
    std::memcpy(buffer, path, length + 1);
    return length;
}
