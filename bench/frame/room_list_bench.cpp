// The room's display list as the game records it, which gives every texture its image again on
// each call, against its twin whose images were uploaded once (room_lists.h). Both lists are
// called in turns and must draw the same pixels.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "frame_pixels.h"
#include "report.h"
#include "room_lists.h"
#include "shell/main_window.h"
#include "wgl/wgl.h"
#include "win32/sdl/install.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 20;
constexpr int kFramesPerBlock = 30;

// The list's own cost: the clear before and the swap after are not counted.
double DrawRoom(GLuint list, bool swap = true) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(5, 10, -6.31, 5, 1, 5, 0, 1, 0);
    glColor3f(1, 1, 1);
    glFinish();
    Clock::time_point start = Clock::now();
    glCallList(list);
    glFinish();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (swap)
        SwapBuffers(mainDC);
    return ms;
}

}  // namespace

int main() {
    win32::sdl::InstallPresenter();
    if (chdir(PELTER_ASSETS_DIR) != 0 || !CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;
    wglSwapIntervalEXT(0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    const GLuint specified = RecordRoom(false);
    const GLuint twin = RecordRoom(true);

    std::vector<double> specifiedMs, twinMs;
    for (int block = 0; block < kBlocks; ++block) {
        for (auto [list, times] : {std::pair{specified, &specifiedMs}, {twin, &twinMs}}) {
            for (int i = 0; i < kFramesPerBlock; ++i)
                times->push_back(DrawRoom(list));
        }
    }
    DrawRoom(specified, false);
    const std::vector<unsigned char> replayed = ReadFrame();
    DrawRoom(twin, false);
    const int differing = DifferingPixels(replayed, ReadFrame());
    bench::Print({"room list, replaying its texture images", bench::Median(specifiedMs),
                  bench::Median(twinMs), "ms", "textures uploaded once", bench::Goal::kAtMost,
                  1.5});
    std::printf("NOTE|room list and its twin: %d of 480000 pixels differ\n", differing);
    DestroyMainWindow();
    return 0;
}
