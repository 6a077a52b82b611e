/*
 * Implements critical sections and events on the standard library's mutexes and condition
 * variables. Event calls turn a handle into a shared event through one process-wide table, then
 * work under that event's own mutex. The table's mutex covers only the lookup, so a long wait on
 * one event does not hold up calls on others. A critical section has no handle: its calls act
 * directly on the caller's structure.
 */
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win32/handles.h"
#include "win32/kernel.h"
#include "win32/misuse.h"

namespace {

// Only events are kernel objects here. A wait holds its event, so CloseHandle on another
// thread never frees what the wait is using.
struct Event {
    std::mutex mutex;
    std::condition_variable signalled;
    bool manualReset = false;
    bool state = false;
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<Event>> live;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

// The returned reference keeps the event alive after the table lock is released. Misuse is
// reported outside that lock; where the report returns, the caller sees null and
// ERROR_INVALID_HANDLE.
std::shared_ptr<Event> Lookup(HANDLE handle, const char* call) {
    {
        HandleTable& table = Handles();
        std::lock_guard lock(table.mutex);
        auto it = table.live.find(handle);
        if (it != table.live.end())
            return it->second;
    }
    win32::ReportMisuse(call, "the handle is not open");
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->initialized = true;
}
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section->initialized)
        win32::ReportMisuse("DeleteCriticalSection", "the section was never initialised");
    section->initialized = false;
}
void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.unlock();
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto event = std::make_shared<Event>();
    // Set before the handle is published and not changed later, which is why SetEvent may read it
    // without the event's mutex.
    event->manualReset = manualReset != FALSE;
    event->state = initialState != FALSE;
    auto handle = reinterpret_cast<HANDLE>(win32::NewHandleValue());
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.live.emplace(handle, std::move(event));
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    auto event = Lookup(handle, "SetEvent");
    if (!event)
        return FALSE;
    {
        std::lock_guard lock(event->mutex);
        event->state = true;
    }
    // A manual-reset event stays set and frees every waiter; an auto-reset one frees a single
    // waiter, so waking more would be pointless.
    if (event->manualReset)
        event->signalled.notify_all();
    else
        event->signalled.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = Lookup(handle, "ResetEvent");
    if (!event)
        return FALSE;
    std::lock_guard lock(event->mutex);
    event->state = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto event = Lookup(handle, "WaitForSingleObject");
    if (!event)
        return WAIT_FAILED;
    std::unique_lock lock(event->mutex);
    // Tested before sleeping and after each wake-up, so an event that is already set returns at
    // once, even with a timeout of 0, and a spurious wake-up goes back to waiting.
    auto isSet = [&] { return event->state; };
    if (milliseconds == INFINITE)
        event->signalled.wait(lock, isSet);
    else if (!event->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return WAIT_TIMEOUT;
    // Done under the same lock as the test, so two waiters cannot both consume one SetEvent.
    if (!event->manualReset)
        event->state = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
    // Takes over the table's reference, so an event nobody waits on is destroyed when this
    // function returns, after the table lock is released.
    std::shared_ptr<Event> closing;
    {
        HandleTable& table = Handles();
        std::lock_guard lock(table.mutex);
        auto it = table.live.find(handle);
        if (it != table.live.end()) {
            closing = std::move(it->second);
            table.live.erase(it);
        }
    }
    if (!closing) {
        win32::ReportMisuse("CloseHandle", "the handle is not open (closed twice?)");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
