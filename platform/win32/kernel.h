// Win32 kernel services: clock, locks, events, text conversion, process facts.
#pragma once

#include <mutex>

#include "win32/types.h"

// The performance counter runs at 10 MHz on the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Recursive, like its namesake: the owning thread may enter again. Deleting one that is not
// initialised is misuse (win32/misuse.h).
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
    bool initialized = false;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

struct SECURITY_ATTRIBUTES;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// A handle that is not open (closed, or never made) is misuse; otherwise these fail with
// ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

// The ANSI code page is UTF-8. Invalid input becomes U+FFFD, as without MB_ERR_INVALID_CHARS.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, LPWSTR wide,
                        int wideChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideChars, LPSTR text,
                        int textBytes, LPCSTR defaultChar, BOOL* usedDefaultChar);

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
DWORD GetLastError();
void SetLastError(DWORD error);

HMODULE GetModuleHandleA(LPCSTR moduleName);
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
