// Put in front of the game with LD_PRELOAD by the pacing benchmark: counts the frames the game
// presents into a page the benchmark shares, and where asked, answers the game's swap interval
// as a driver that honours it without waiting, so the game runs unpaced, as it did before it
// paced itself.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "frame_counter.h"

namespace {

FrameCounter* SharedCounter() {
    static FrameCounter* counter = []() -> FrameCounter* {
        const char* path = std::getenv(kFrameCounterVariable);
        const int fd = path != nullptr ? open(path, O_RDWR) : -1;
        if (fd < 0)
            return nullptr;
        void* page = mmap(nullptr, sizeof(FrameCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return page == MAP_FAILED ? nullptr : static_cast<FrameCounter*>(page);
    }();
    return counter;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto swap = Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    swap(window);
    if (FrameCounter* counter = SharedCounter())
        counter->fetch_add(1, std::memory_order_relaxed);
}

extern "C" int SDL_GL_SetSwapInterval(int interval) {
    if (std::getenv(kUnpacedVariable) != nullptr)
        return 0;
    static auto set = Next<int (*)(int)>("SDL_GL_SetSwapInterval");
    return set(interval);
}
