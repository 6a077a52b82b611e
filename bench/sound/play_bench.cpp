// What one Play costs the thread that calls it, next to what an empty frame of the game loop
// (clear, flush, swap) costs. Play must only hand the voice to the mixer thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "shell/main_window.h"
#include "sound/sound_clip.h"
#include "sound/sound_result.h"
#include "win32/sdl/install.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times `step` once per iteration and reports the median and 99th percentile in nanoseconds.
// `between` runs untimed after each step.
void TimeEachStep(
    benchmark::State& state, const std::function<void()>& step,
    const std::function<void()>& between = [] {}) {
    std::vector<double> nanoseconds;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        step();
        double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        state.SetIterationTime(elapsed * 1e-9);
        nanoseconds.push_back(elapsed);
        between();
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    state.counters["median_ns"] = nanoseconds[nanoseconds.size() / 2];
    state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
}

// The gunshot as the game loads it, on OpenAL Soft's silent device.
struct Gunshot {
    Gunshot() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (chdir(PELTER_SOUND_DIR) != 0)
            return;
        clip.EnsureSoundManager();
        loaded = clip.Load("luger.wav", true) == SOUND_OK;
    }
    SoundClip clip;
    bool loaded = false;
};

Gunshot& TheGunshot() {
    static Gunshot gunshot;
    return gunshot;
}

void BM_PlayOncePerFrame(benchmark::State& state) {
    Gunshot& shot = TheGunshot();
    if (!shot.loaded) {
        state.SkipWithError("no sound device");
        return;
    }
    TimeEachStep(
        state, [&] { benchmark::DoNotOptimize(shot.clip.Play()); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
}
BENCHMARK(BM_PlayOncePerFrame)->UseManualTime()->Iterations(2000);

void BM_PlayBackToBack(benchmark::State& state) {
    Gunshot& shot = TheGunshot();
    if (!shot.loaded) {
        state.SkipWithError("no sound device");
        return;
    }
    TimeEachStep(state, [&] { benchmark::DoNotOptimize(shot.clip.Play()); });
}
BENCHMARK(BM_PlayBackToBack)->UseManualTime()->Iterations(20000);

void BM_EmptyFrame(benchmark::State& state) {
    static bool windowOpen = CreateMainWindow("OpenGL", 800, 600, 32, false);
    if (!windowOpen) {
        state.SkipWithError("no display");
        return;
    }
    wglSwapIntervalEXT(0);  // frames as fast as they come, as the frame benchmarks take them
    TimeEachStep(state, [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        SwapBuffers(mainDC);
    });
}
BENCHMARK(BM_EmptyFrame)->UseManualTime()->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
    win32::sdl::InstallPresenter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
