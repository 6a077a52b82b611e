// What play costs the renderer. Spheres that come and go (bullets, remote players) must leave
// resident memory and the GL's texture count flat, and the room's list costs one call a frame.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "gl_textures.h"
#include "scene/room.h"
#include "render/texture.h"
#include "report.h"
#include "scene/sphere.h"
#include "shell/main_window.h"
#include "win32/sdl/install.h"

namespace {

// Plays out what received messages do: every bullet is made and copied into one of 100 slots,
// every tenth message a remote player into one of 20. The counters compare the process after
// the first 100 bullets with the process after all of them.
template <typename MakeSphere>
void Churn(benchmark::State& state, MakeSphere make) {
    const int bullets = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<Sphere> bulletSlots(100, Sphere(0, 0, 0, 1, "particle1.tga"));
        std::vector<Sphere> playerSlots(20, Sphere(0, 0, 0, 1, "player.tga"));
        double residentAt100 = 0, texturesAt100 = 0;
        for (int i = 0; i < bullets; ++i) {
            bulletSlots[static_cast<std::size_t>(i % 100)] =
                make(Point3(0, 0, 0), 1.0f, "crate1.tga");
            if (i % 10 == 0) {
                playerSlots[static_cast<std::size_t>(i / 10 % 20)] =
                    make(Point3(static_cast<float>(i % 50), 1, 0), 2.0f, "otherplayer.tga");
            }
            if (i + 1 == 100) {
                residentAt100 = bench::ResidentKiB();
                texturesAt100 = bench::GlTexturesInUse();
            }
        }
        state.counters["resident_growth_KiB"] = bench::ResidentKiB() - residentAt100;
        state.counters["texture_growth"] = bench::GlTexturesInUse() - texturesAt100;
        state.counters["textures"] = bench::GlTexturesInUse();
    }
    state.SetItemsProcessed(state.iterations() * (bullets + bullets / 10));
}

void BM_SpheresSharingTextures(benchmark::State& state) {
    Churn(state,
          [](Point3 at, float radius, const char* file) { return Sphere(at, radius, file); });
}

// The same churn with every object loading its own copy of its file, for comparison: what a
// long game would cost if nothing were shared.
void BM_SpheresWithOwnTextures(benchmark::State& state) {
    static std::vector<std::unique_ptr<Texture>> kept;  // never released, like the GL names
    Churn(state, [](Point3 at, float radius, const char* file) {
        kept.push_back(std::make_unique<Texture>());
        kept.back()->Load(file);
        return Sphere(at, radius, file);
    });
}

// One frame of the room: the list with the textures it re-uploads on every call, against the
// same list built where no texture loads (geometry and binds only).
void BM_RoomFrame(benchmark::State& state) {
    const bool textured = state.range(0) != 0;
    const std::filesystem::path assets = std::filesystem::current_path();
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / "pelter-no-textures";
    std::filesystem::create_directories(empty);
    if (!textured)
        std::filesystem::current_path(empty);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    Room().Build();
    glEndList();
    std::filesystem::current_path(assets);
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(5, 10, -6.31, 5, 1, 5, 0, 1, 0);
        glColor3f(1, 1, 1);
        glCallList(list);
        glFinish();
    }
    glDeleteLists(list, 1);
}

BENCHMARK(BM_SpheresSharingTextures)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpheresWithOwnTextures)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomFrame)->ArgName("textured")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(PELTER_TEXTURE_DIR);
    win32::sdl::InstallPresenter();
    if (!CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyMainWindow();
    return 0;
}
