// Waiting for an effect of what a test did, instead of sleeping for a time it hopes is enough.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace e2e {

// Asks `done` every few milliseconds until it holds or `seconds` have passed; its last answer.
inline bool Eventually(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace e2e
