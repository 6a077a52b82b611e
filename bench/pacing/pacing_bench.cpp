// The real game on the virtual display, where the driver refuses a swap interval of 1: its
// frames a second and its CPU (all threads) a second, in turns with the stand-in's own pacing
// and with a driver that seems to honour the interval but never waits, as the game ran before
// it paced itself. The anchor of the frame rate is the display's refresh.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_counter.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasured = std::chrono::seconds(3);

int DisplayRefreshHz() {
    int hz = 0;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0)
            hz = mode.refresh_rate;
        SDL_Quit();
    }
    return hz > 0 ? hz : 60;  // what the stand-in takes where the display does not say
}

// CPU seconds the process has used, user and system, all threads.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Rates {
    double framesPerSecond = 0;
    double cores = 0;
};

Rates RunGame(const std::string& counterPath, FrameCounter& frames, bool unpaced) {
    frames.store(0);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LD_PRELOAD", SWAP_COUNTER, 1);
        setenv(kFrameCounterVariable, counterPath.c_str(), 1);
        if (unpaced)
            setenv(kUnpacedVariable, "1", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (chdir(PELTER_ASSETS_DIR) == 0)
            execl(PELTER_BINARY, "Pelter", static_cast<char*>(nullptr));
        _exit(127);
    }
    Rates rates;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (frames.load() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (frames.load() != 0) {
        std::this_thread::sleep_for(kWarmUp);
        const unsigned long long firstFrames = frames.load();
        const double firstCpu = CpuSeconds(pid);
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(kMeasured);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rates.framesPerSecond = static_cast<double>(frames.load() - firstFrames) / seconds;
        rates.cores = (CpuSeconds(pid) - firstCpu) / seconds;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return rates;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    const double refreshHz = DisplayRefreshHz();
    char counterPath[] = "/tmp/pelter-frames-XXXXXX";
    const int fd = mkstemp(counterPath);
    if (fd < 0 || ftruncate(fd, sizeof(FrameCounter)) != 0)
        return 1;
    void* page = mmap(nullptr, sizeof(FrameCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (page == MAP_FAILED)
        return 1;
    FrameCounter& frames = *new (page) FrameCounter(0);

    std::vector<double> pacedFps, pacedCores, unpacedFps, unpacedCores;
    for (int round = 0; round < kRounds; ++round) {
        const Rates paced = RunGame(counterPath, frames, false);
        const Rates unpaced = RunGame(counterPath, frames, true);
        pacedFps.push_back(paced.framesPerSecond);
        pacedCores.push_back(paced.cores);
        unpacedFps.push_back(unpaced.framesPerSecond);
        unpacedCores.push_back(unpaced.cores);
    }
    unlink(counterPath);
    bench::Print({"game frame rate on Xvfb, paced by the stand-in", bench::Median(pacedFps),
                  refreshHz, "fps", "display refresh", bench::Goal::kAtMost, 1.02});
    bench::Print({"game frame rate on Xvfb, unpaced (as before)", bench::Median(unpacedFps),
                  refreshHz, "fps", "display refresh", bench::Goal::kNone, 0});
    bench::Print({"game CPU on Xvfb, paced vs unpaced", bench::Median(pacedCores),
                  bench::Median(unpacedCores), "cores", "unpaced", bench::Goal::kAtMost, 0.5});
    return 0;
}
