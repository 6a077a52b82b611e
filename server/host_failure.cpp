/*
 * Words the cause of a failed hosting: a nonzero errno takes precedence and is put as a UDP port
 * problem, and only without one is the HRESULT shown.
 */
#include "host_failure.h"

#include <cstdio>
#include <system_error>

#include "common/game_message.h"

std::string DescribeHostFailure(HRESULT result, int error) {
    std::string port = "UDP port " + std::to_string(GAME_PORT);
    if (error == static_cast<int>(std::errc::address_in_use))
        return port + " is in use";
    if (error != 0)
        return port + " cannot be bound: " + std::generic_category().message(error);
    char text[64];
    std::snprintf(text, sizeof text, "the session layer could not host (error 0x%08X)",
                  static_cast<unsigned>(result));
    return text;
}
