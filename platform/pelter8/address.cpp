/*
 * Implements the DirectPlay address object, a service provider GUID plus named, typed components,
 * and converts between it and the endpoint used for ENet. AddComponent validates and normalises
 * values before storing them, and GetComponentByName copies them out with a size query first.
 * ReadEndpoint goes through the public interface and rechecks what it gets, while MakeAddress
 * builds a new address from an ENet one. A mutex in each address guards its provider and
 * components.
 */
#include "pelter8/address.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "win32/kernel.h"
#include "win32/test_hooks.h"

// A namespace-scope const has internal linkage by default; extern makes this one visible to other
// source files.
extern const CLSID CLSID_DirectPlay8Address = {
    0x8E09BC8D, 0x91C4, 0x4467, {0x9C, 0x35, 0x18, 0xCA, 0x38, 0xFA, 0xEA, 0x3D}};

namespace pelter8 {

namespace {

// Counts the characters without the terminator.
constexpr std::size_t kMaxHostnameUnits = 255;
constexpr std::size_t kMaxComponentBytes = 4096;

// The data of a string component is UTF-16 with its terminator, whichever string type the caller
// supplied.
struct Component {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

// The view borrows the caller's string, so it must not outlive it; AddComponent copies it into a
// u16string.
std::u16string_view KeyOf(const WCHAR* name) {
    return std::u16string_view(name, std::char_traits<char16_t>::length(name));
}

// A UTF-16 string value: whole code units, terminated by its last unit and by no other.
bool IsWideString(const void* data, DWORD bytes, std::size_t maxUnits) {
    // The terminator is not counted against maxUnits: "ab" takes 6 bytes, or 3 units, and counts
    // as 2.
    if (bytes < 2 || bytes % 2 != 0 || bytes / 2 - 1 > maxUnits)
        return false;
    // Copied because the caller's bytes need not be aligned for char16_t.
    std::vector<char16_t> units(bytes / 2);
    std::memcpy(units.data(), data, bytes);
    // The first zero must be the last unit. This refuses both an embedded zero and a missing
    // terminator, where find returns end().
    return std::find(units.begin(), units.end(), u'\0') == units.end() - 1;
}

bool IsAnsiString(const void* data, DWORD bytes, std::size_t maxChars) {
    if (bytes < 1 || bytes - 1 > maxChars)
        return false;
    const char* text = static_cast<const char*>(data);
    return std::memchr(text, '\0', bytes) == text + bytes - 1;
}

std::u16string WidenAnsi(const char* text) {
    // A length of -1 makes the count include the terminator, so the returned string's size() is
    // one more than its text length. If measuring fails, a single unit is allocated.
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string wide(units > 0 ? units : 1, u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

class Address final : public IDirectPlay8Address, com::RefCounted {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectPlay8Address>(this, iid, IID_IDirectPlay8Address, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT SetSP(const GUID* serviceProvider) override {
        if (serviceProvider == nullptr)
            return DPNERR_INVALIDPOINTER;
        if (platform::ShouldFail("IDirectPlay8Address::SetSP"))
            return DPNERR_GENERIC;
        std::lock_guard lock(mutex_);
        serviceProvider_ = *serviceProvider;
        return DPN_OK;
    }

    HRESULT GetSP(GUID* serviceProvider) override {
        if (serviceProvider == nullptr)
            return DPNERR_INVALIDPOINTER;
        std::lock_guard lock(mutex_);
        // Stays empty until SetSP succeeds, so an address without a provider is told apart from
        // one holding an all-zero GUID.
        if (!serviceProvider_)
            return DPNERR_DOESNOTEXIST;
        *serviceProvider = *serviceProvider_;
        return DPN_OK;
    }

    HRESULT AddComponent(const WCHAR* name, const void* data, DWORD dataSize,
                         DWORD dataType) override {
        if (name == nullptr || (data == nullptr && dataSize > 0))
            return DPNERR_INVALIDPOINTER;
        if (platform::ShouldFail("IDirectPlay8Address::AddComponent"))
            return DPNERR_GENERIC;
        // The data starts empty on purpose. The ANSI case fills it with converted text; for other
        // types it is copied from the caller further down.
        Component component{std::u16string(KeyOf(name)), dataType, {}};
        if (component.name.empty() || dataSize > kMaxComponentBytes)
            return DPNERR_INVALIDPARAM;
        bool isHostname = component.name == DPNA_KEY_HOSTNAME;
        std::size_t maxChars = isHostname ? kMaxHostnameUnits : kMaxComponentBytes;
        switch (dataType) {
            case DPNA_DATATYPE_STRING:
                if (!IsWideString(data, dataSize, maxChars))
                    return DPNERR_INVALIDPARAM;
                break;
            case DPNA_DATATYPE_STRING_ANSI: {
                if (!IsAnsiString(data, dataSize, maxChars))
                    return DPNERR_INVALIDPARAM;
                std::u16string wide = WidenAnsi(static_cast<const char*>(data));
                // The length is checked again after conversion, less the terminator that WidenAnsi
                // counts.
                if (wide.size() - 1 > maxChars)
                    return DPNERR_INVALIDPARAM;
                // Stored as a wide string, so readers have one string type to handle and
                // GetComponentByName never reports the ANSI type.
                component.type = DPNA_DATATYPE_STRING;
                component.data.resize(wide.size() * sizeof(char16_t));
                std::memcpy(component.data.data(), wide.data(), component.data.size());
                break;
            }
            case DPNA_DATATYPE_DWORD:
                if (dataSize != sizeof(DWORD))
                    return DPNERR_INVALIDPARAM;
                break;
            case DPNA_DATATYPE_GUID:
                if (dataSize != sizeof(GUID))
                    return DPNERR_INVALIDPARAM;
                break;
            case DPNA_DATATYPE_BINARY:
                break;
            default:
                return DPNERR_INVALIDPARAM;
        }
        // Tests the stored type, not dataType, so an ANSI hostname passes after its conversion.
        if (isHostname && component.type != DPNA_DATATYPE_STRING)
            return DPNERR_INVALIDPARAM;
        if (component.name == DPNA_KEY_PORT) {
            DWORD port = 0;
            if (dataType != DPNA_DATATYPE_DWORD)
                return DPNERR_INVALIDPARAM;
            // The DWORD case above has already fixed the size at 4 bytes. Copying avoids reading
            // the caller's data through a possibly misaligned pointer.
            std::memcpy(&port, data, sizeof(port));
            if (port > 0xFFFF)
                return DPNERR_INVALIDPARAM;
        }
        // Converted ANSI text holds at least its terminator, so empty data means nothing has been
        // copied yet.
        if (component.data.empty() && dataSize > 0) {
            const BYTE* bytes = static_cast<const BYTE*>(data);
            component.data.assign(bytes, bytes + dataSize);
        }
        // All checks and conversions work on a local component, so the lock covers just the
        // replacement.
        std::lock_guard lock(mutex_);
        // Removing an earlier component of the same name keeps names unique; the new value goes to
        // the end of the list.
        std::erase_if(components_, [&](const Component& c) { return c.name == component.name; });
        components_.push_back(std::move(component));
        return DPN_OK;
    }

    HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* bufferSize,
                               DWORD* dataType) override {
        if (name == nullptr || bufferSize == nullptr || dataType == nullptr)
            return DPNERR_INVALIDPOINTER;
        std::lock_guard lock(mutex_);
        auto found = std::find_if(components_.begin(), components_.end(),
                                  [&](const Component& c) { return c.name == KeyOf(name); });
        if (found == components_.end())
            return DPNERR_DOESNOTEXIST;
        DWORD needed = static_cast<DWORD>(found->data.size());
        // A null buffer is the size query: a port reports 4 here. It returns DPNERR_BUFFERTOOSMALL
        // even for an empty component, and the data type is written only when the copy succeeds.
        if (buffer == nullptr || *bufferSize < needed) {
            *bufferSize = needed;
            return DPNERR_BUFFERTOOSMALL;
        }
        if (needed > 0)
            std::memcpy(buffer, found->data.data(), needed);
        *bufferSize = needed;
        *dataType = found->type;
        return DPN_OK;
    }

  private:
    std::mutex mutex_;
    std::optional<GUID> serviceProvider_;
    std::vector<Component> components_;
};

HRESULT CreateAddress(REFIID iid, void** object) {
    auto* address = new (std::nothrow) Address;
    if (address == nullptr)
        return E_OUTOFMEMORY;
    HRESULT result = address->QueryInterface(iid, object);
    address->Release();
    return result;
}

const com::ComClassRegistration registration(CLSID_DirectPlay8Address, CreateAddress);

// The component's bytes, or nothing when it is absent; `ok` turns false when it is unreadable.
std::optional<std::vector<BYTE>> ComponentOf(IDirectPlay8Address* address, const WCHAR* name,
                                             DWORD wantedType, bool* ok) {
    DWORD size = 0;
    DWORD type = 0;
    // The first call asks for the size alone, and the second fetches the bytes and type.
    HRESULT result = address->GetComponentByName(name, nullptr, &size, &type);
    if (result == DPNERR_DOESNOTEXIST)
        return std::nullopt;
    std::vector<BYTE> bytes(size);
    // The lock is not held between the two calls, so the component may change. Growth makes the
    // second call fail, and shrinkage shows as a size that differs from the allocated one.
    if ((result != DPNERR_BUFFERTOOSMALL && result != DPN_OK) ||
        address->GetComponentByName(name, bytes.data(), &size, &type) != DPN_OK ||
        type != wantedType || size != bytes.size()) {
        *ok = false;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

HRESULT ReadEndpoint(IDirectPlay8Address* address, HRESULT invalid, Endpoint* endpoint) {
    GUID serviceProvider;
    if (address == nullptr || address->GetSP(&serviceProvider) != DPN_OK ||
        !(serviceProvider == CLSID_DP8SP_TCPIP))
        return invalid;
    // Shared by both lookups, which can only turn it false, so one test covers them. An absent
    // component leaves it true.
    bool ok = true;
    auto host = ComponentOf(address, DPNA_KEY_HOSTNAME, DPNA_DATATYPE_STRING, &ok);
    auto port = ComponentOf(address, DPNA_KEY_PORT, DPNA_DATATYPE_DWORD, &ok);
    if (!ok ||
        (host &&
         !IsWideString(host->data(), static_cast<DWORD>(host->size()), kMaxHostnameUnits)) ||
        (port && port->size() != sizeof(DWORD)))
        return invalid;
    *endpoint = {};
    if (host) {
        const auto* wide = reinterpret_cast<const WCHAR*>(host->data());
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return invalid;
        std::string narrow(bytes, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow.data(), bytes, nullptr, nullptr);
        // The converted length includes the terminator, which std::string doesn't need as a
        // character.
        narrow.pop_back();
        endpoint->hostname = std::move(narrow);
    }
    if (port) {
        DWORD value;
        std::memcpy(&value, port->data(), sizeof(value));
        if (value > 0xFFFF)
            return invalid;
        endpoint->port = static_cast<WORD>(value);
    }
    return DPN_OK;
}

// The caller receives the one remaining reference and must release it.
IDirectPlay8Address* MakeAddress(const ENetAddress& where) {
    IDirectPlay8Address* address = nullptr;
    if (CreateAddress(IID_IDirectPlay8Address, reinterpret_cast<void**>(&address)) != S_OK)
        return nullptr;
    char dotted[64] = {};
    enet_address_get_host_ip(&where, dotted, sizeof(dotted));
    std::u16string host = WidenAnsi(dotted);
    // Widened from ENet's 16-bit port because a port component must be exactly a DWORD.
    DWORD port = where.port;
    address->SetSP(&CLSID_DP8SP_TCPIP);
    address->AddComponent(DPNA_KEY_HOSTNAME, host.data(),
                          static_cast<DWORD>(host.size() * sizeof(char16_t)), DPNA_DATATYPE_STRING);
    address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    return address;
}

}  // namespace pelter8
