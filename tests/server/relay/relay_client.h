// What every scripted player of the relay tests does to join: name itself and start connecting
// to the relay at `host` on the game's port.
#pragma once

#include <string>

#include "pelter8/dplay8.h"

// The Connect result: E_PENDING while the connect goes on, a failure when it could not start.
HRESULT StartJoiningRelay(IDirectPlay8Client* client, const std::string& host,
                          const std::string& name);
