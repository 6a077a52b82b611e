// Reading the parts of an address that the TCP/IP service provider uses, and building the
// addresses the server hands to its handler.
#pragma once

#include <enet/enet.h>

#include <optional>
#include <string>

#include "pelter8/dplay8.h"

namespace pelter8 {

struct Endpoint {
    std::optional<std::string> hostname;  // UTF-8
    std::optional<WORD> port;
};

// The "hostname" and "port" of a TCP/IP address. `invalid` is the result for an address that
// is missing, of another service provider or holds unusable components.
HRESULT ReadEndpoint(IDirectPlay8Address* address, HRESULT invalid, Endpoint* endpoint);

// A new TCP/IP address naming `where` (dotted IPv4 "hostname" and "port"), or null.
IDirectPlay8Address* MakeAddress(const ENetAddress& where);

}  // namespace pelter8
