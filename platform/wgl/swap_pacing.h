// How SwapBuffers keeps to the display's refresh: through the driver where it honours a swap
// interval of 1, by the stand-in's own sleep where it refuses, not at all for an interval of 0.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

namespace wgl {

enum class SwapPacing {
    kNone,      // interval 0: each frame is presented as soon as it is drawn
    kDriver,    // the driver waits for the refresh
    kOwnSleep,  // the driver refused to wait, so the stand-in sleeps until the refresh
};

// What is in force once the driver has answered (`driverHonoured`) the interval asked for.
SwapPacing PacingFor(int interval, bool driverHonoured);

// In force for the context current on the calling thread; kNone without one.
SwapPacing CurrentSwapPacing();

// The moments to present frames at, one refresh apart: each deadline follows the one before by a
// period, so the time the frames take does not add up. A frame later than a whole period starts
// afresh from now instead of catching up in a burst.
class RefreshDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    Clock::time_point Next(Clock::time_point now, Clock::duration period);

  private:
    std::optional<Clock::time_point> previous_;
};

// One refresh of the display that `window` is on; 60 Hz where the display does not say.
std::chrono::nanoseconds RefreshPeriod(SDL_Window* window);

// Sleeps until `deadline` on the monotonic clock, which the steady clock reads.
void SleepUntil(RefreshDeadline::Clock::time_point deadline);

}  // namespace wgl
