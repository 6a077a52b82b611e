/*
 * Keeps a count of initialisations for each thread and one class registry for the process.
 * RegisterClass adds factories to the registry; CoCreateInstance checks its arguments and the
 * calling thread's count, looks up the factory and lets it make the object. A mutex guards the
 * registry, while the count is thread-local and needs no lock.
 */
#include "com/com.h"

#include <mutex>
#include <vector>

#include "win32/misuse.h"
#include "win32/test_hooks.h"

namespace {

thread_local int initializeCount = 0;

struct Registration {
    CLSID clsid;
    com::ClassFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::vector<Registration> classes;
};

// Constructed on first use, so registrations from other static objects always find it.
Registry& Classes() {
    static Registry registry;
    return registry;
}

}  // namespace

HRESULT CoInitialize(void*) {
    if (platform::ShouldFail("CoInitialize"))
        return E_FAIL;
    // S_FALSE raises the count too, so it also needs its CoUninitialize. The failure above leaves
    // the count alone.
    return initializeCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initializeCount == 0) {
        win32::ReportMisuse("CoUninitialize", "no CoInitialize on this thread to match");
        return;
    }
    --initializeCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (initializeCount == 0)
        return CO_E_NOTINITIALIZED;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_ALL) == 0)
        return E_INVALIDARG;
    if (platform::ShouldFail("CoCreateInstance"))
        return E_FAIL;
    // The lock covers just the lookup, so a factory may itself create or register classes without
    // deadlock. The loop does not stop at a match: the latest registration of a CLSID wins.
    com::ClassFactory factory = nullptr;
    {
        Registry& registry = Classes();
        std::lock_guard lock(registry.mutex);
        for (const Registration& r : registry.classes)
            if (r.clsid == clsid)
                factory = r.factory;
    }
    if (factory == nullptr)
        return REGDB_E_CLASSNOTREG;
    return factory(iid, object);
}

namespace com {

void RegisterClass(REFCLSID clsid, ClassFactory factory) {
    Registry& registry = Classes();
    std::lock_guard lock(registry.mutex);
    registry.classes.push_back({clsid, factory});
}

bool IsInitializedOnThisThread() {
    return initializeCount > 0;
}

}  // namespace com
