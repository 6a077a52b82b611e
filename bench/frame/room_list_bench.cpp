// The room's display list as the game builds it, which gives every texture its image again on
// each call, against a twin made by the same code whose images were uploaded once, outside the
// list. The twin is recorded with this program's own glTexImage2D, which keeps the images aside
// while a list is compiled and uploads them after it; the list keeps binds and filters. Both
// lists are called in turns and must draw the same pixels.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/room.h"
#include "report.h"
#include "shell/main_window.h"
#include "wgl/wgl.h"

namespace {

struct Image {
    GLuint texture;
    GLint level, internalFormat;
    GLsizei width, height;
    GLenum format, type;
    std::vector<unsigned char> pixels;
};

bool keepImagesAside = false;
GLuint boundTexture = 0;
std::vector<Image> keptImages;

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
using BindTexture = void (*)(GLenum, GLuint);
using TexImage2D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                            const void*);

}  // namespace

extern "C" void glBindTexture(GLenum target, GLuint texture) {
    static const auto real = Real<BindTexture>("glBindTexture");
    boundTexture = texture;
    real(target, texture);
}

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels) {
    static const auto real = Real<TexImage2D>("glTexImage2D");
    if (!keepImagesAside)
        return real(target, level, internalFormat, width, height, border, format, type, pixels);
    // The loader's images are byte-aligned rows of 3 or 4 bytes a pixel.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              (format == GL_RGBA ? 4 : 3);
    const auto* from = static_cast<const unsigned char*>(pixels);
    keptImages.push_back({boundTexture, level, internalFormat, width, height, format, type,
                          std::vector<unsigned char>(from, from + bytes)});
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 20;
constexpr int kFramesPerBlock = 30;

GLuint Record(bool uploadOnce) {
    const GLuint list = glGenLists(1);
    keepImagesAside = uploadOnce;
    glNewList(list, GL_COMPILE);
    Room().Build();
    glEndList();
    keepImagesAside = false;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Image& image : keptImages) {
        glBindTexture(GL_TEXTURE_2D, image.texture);
        glTexImage2D(GL_TEXTURE_2D, image.level, image.internalFormat, image.width, image.height, 0,
                     image.format, image.type, image.pixels.data());
    }
    glPopClientAttrib();
    keptImages.clear();
    return list;
}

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

std::vector<unsigned char> Pixels() {
    std::vector<unsigned char> pixels(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace

int main() {
    if (chdir(PELTER_ASSETS_DIR) != 0 || !CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;
    wglSwapIntervalEXT(0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    const GLuint specified = Record(false);
    const GLuint twin = Record(true);

    std::vector<double> specifiedMs, twinMs;
    for (int block = 0; block < kBlocks; ++block) {
        for (auto [list, times] : {std::pair{specified, &specifiedMs}, {twin, &twinMs}}) {
            for (int i = 0; i < kFramesPerBlock; ++i)
                times->push_back(DrawRoom(list));
        }
    }
    DrawRoom(specified, false);
    std::vector<unsigned char> a = Pixels();
    DrawRoom(twin, false);
    const bool samePixels = a == Pixels();
    bench::Print({"room list, replaying its texture images", bench::Median(specifiedMs),
                  bench::Median(twinMs), "ms", "textures uploaded once", bench::Goal::kAtMost,
                  1.5});
    std::printf("NOTE|room list and its twin draw %s pixels\n",
                samePixels ? "the same" : "DIFFERENT");
    DestroyMainWindow();
    return 0;
}
