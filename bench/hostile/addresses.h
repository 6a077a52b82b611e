// Who is where in the benchmark's network of its own.
#pragma once

#include <string>

// The relay, or the hostile server, on port 6000; the players and the newcomers send from here.
inline const std::string kRelayHost = "127.0.0.1";
// An attacker's address, which no player uses; attackers that need many use 127.0.1.x.
inline const std::string kAttackerAddress = "127.0.0.200";
