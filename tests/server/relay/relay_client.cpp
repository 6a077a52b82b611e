#include "relay_join.h"

#include "common/game_message.h"
#include "win32/windows.h"

namespace {

IDirectPlay8Address* Address(const std::string& host, bool withHost) {
    IDirectPlay8Address* address = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (withHost) {
        std::u16string wide(host.begin(), host.end());
        address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                              static_cast<DWORD>((wide.size() + 1) * 2), DPNA_DATATYPE_STRING);
        DWORD port = GAME_PORT;
        address->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    }
    return address;
}

std::u16string Utf16(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.pop_back();
    return wide;
}

}  // namespace

HRESULT StartJoiningRelay(IDirectPlay8Client* client, const std::string& host,
                          const std::string& name) {
    std::u16string wideName = Utf16(name);
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = wideName.data();
    client->SetClientInfo(&info, nullptr, nullptr, DPNOP_SYNC);
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof description;
    description.guidApplication = GAME_APP_GUID;
    IDirectPlay8Address* hostAddress = Address(host, true);
    IDirectPlay8Address* device = Address(host, false);
    DPNHANDLE handle = 0;
    HRESULT hr = client->Connect(&description, hostAddress, device, nullptr, nullptr, nullptr, 0,
                                 nullptr, &handle, 0);
    hostAddress->Release();
    device->Release();
    return hr;
}
