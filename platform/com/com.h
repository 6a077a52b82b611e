// COM as the programs use it: per-thread initialisation, IUnknown reference counting and
// CoCreateInstance over a registry that the stand-ins fill when the program starts.
#pragma once

#include <atomic>

#include "win32/types.h"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// S_OK the first time on a thread, S_FALSE when the thread is already initialised. Each
// successful call is matched by one CoUninitialize on the same thread; an unmatched one is
// misuse (win32/misuse.h).
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

namespace com {

// Creates a new object of a registered class and queries it for `iid`.
using ClassFactory = HRESULT (*)(REFIID iid, void** object);

// Registers a class. Stand-ins do this from a static ComClassRegistration object placed in the
// same file that defines the class's CLSID, so any program naming the CLSID links it in.
void RegisterClass(REFCLSID clsid, ClassFactory factory);

struct ComClassRegistration {
    ComClassRegistration(REFCLSID clsid, ClassFactory factory) { RegisterClass(clsid, factory); }
};

// True while the calling thread holds at least one CoInitialize.
bool IsInitializedOnThisThread();

// Thread-safe reference count for stand-in objects: derive, implement QueryInterface with
// Answer(), and the object deletes itself when the last reference goes.
class RefCounted {
  public:
    ULONG AddRefCount() { return ++references_; }
    ULONG ReleaseCount() {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

  private:
    std::atomic<ULONG> references_{1};
};

// Implements the usual QueryInterface answer: AddRef and hand out `self` when the id matches.
template <typename Interface>
HRESULT Answer(Interface* self, REFIID iid, REFIID wanted, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (!(iid == wanted || iid == IID_IUnknown)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

}  // namespace com
