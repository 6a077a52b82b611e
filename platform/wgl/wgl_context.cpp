/*
 * Implements the WGL calls on SDL's OpenGL functions. A window must get its pixel format through
 * SetPixelFormat before wglCreateContext accepts it; wglMakeCurrent then binds the context to the
 * calling thread, and SwapBuffers presents the window. The format table is shared by the threads
 * under a mutex, while the current device context and rendering context are kept per thread. Each
 * rendering context carries its own swap pacing, set at creation and by wglSwapIntervalEXT, which
 * tells SwapBuffers whether it must sleep until the refresh itself.
 */
#include <SDL.h>

#include <mutex>
#include <unordered_map>

#include "wgl/swap_pacing.h"
#include "wgl/wgl.h"
#include "win32/sdl/sdl_presenter.h"
#include "win32/test_hooks.h"
#include "win32/user.h"

namespace win32 {
struct RenderContext {
    SDL_GLContext context;
    SDL_Window* native;
    wgl::SwapPacing pacing;
    wgl::RefreshDeadline deadline;
};
}  // namespace win32

namespace {

// Must not be 0, which ChoosePixelFormat returns for failure and FormatOf for a window without a
// format.
constexpr int kTheFormat = 1;

// OpenGL's current context belongs to a thread, so these are set only after SDL has accepted the
// same change on that thread or the context is being released.
thread_local HDC currentDC = nullptr;
thread_local HGLRC currentContext = nullptr;

struct FormatTable {
    std::mutex mutex;
    std::unordered_map<Uint32, int> formats;  // by SDL window id, which is never reused
};

FormatTable& Formats() {
    static FormatTable table;
    return table;
}

SDL_Window* NativeOf(HDC dc) {
    return win32::sdl::NativeWindow(WindowFromDC(dc));
}

// The driver's answer for the context current on this thread; tests fake a refusal.
bool DriverSetsSwapInterval(int interval) {
    // A faked refusal is tested first, so the driver's interval then stays as it was.
    return !platform::ShouldFail("SDL_GL_SetSwapInterval") && SDL_GL_SetSwapInterval(interval) == 0;
}

int FormatOf(SDL_Window* native) {
    FormatTable& t = Formats();
    std::lock_guard lock(t.mutex);
    auto it = t.formats.find(SDL_GetWindowID(native));
    return it == t.formats.end() ? 0 : it->second;
}

// Upper limits, not exact matches: 24 depth bits or 16 pass, 32 are refused, and so is any stencil
// or auxiliary buffer.
bool Satisfiable(const PIXELFORMATDESCRIPTOR& d) {
    constexpr DWORD required = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    return d.nSize == sizeof(PIXELFORMATDESCRIPTOR) && d.nVersion == 1 &&
           (d.dwFlags & required) == required && d.iPixelType == PFD_TYPE_RGBA &&
           d.cColorBits <= 32 && d.cDepthBits <= 24 && d.cStencilBits == 0 && d.cAuxBuffers == 0;
}

}  // namespace

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (platform::ShouldFail("ChoosePixelFormat"))
        return 0;
    if (WindowFromDC(dc) == nullptr || descriptor == nullptr || !Satisfiable(*descriptor))
        return 0;
    return kTheFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (platform::ShouldFail("SetPixelFormat"))
        return FALSE;
    SDL_Window* native = NativeOf(dc);
    if (native == nullptr || format != kTheFormat || descriptor == nullptr)
        return FALSE;
    FormatTable& t = Formats();
    std::lock_guard lock(t.mutex);
    // A window's pixel format is set once.
    auto [it, inserted] = t.formats.emplace(SDL_GetWindowID(native), format);
    // emplace keeps an existing entry, so repeating the same format succeeds and changes nothing.
    return inserted || it->second == format ? TRUE : FALSE;
}

HGLRC wglCreateContext(HDC dc) {
    if (platform::ShouldFail("wglCreateContext"))
        return nullptr;
    SDL_Window* native = NativeOf(dc);
    if (native == nullptr || FormatOf(native) == 0)
        return nullptr;
    // SDL_GL_CreateContext makes the new context current, which wglCreateContext must not do to
    // its caller. The swap interval applies to the current context, so it is set before the
    // previous one is put back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(native);
    if (context == nullptr)
        return nullptr;
    // Refused by some servers, such as Xvfb: the stand-in then waits for the refresh itself.
    const wgl::SwapPacing pacing = wgl::PacingFor(1, DriverSetsSwapInterval(1));
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    return new win32::RenderContext{context, native, pacing, {}};
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    if (platform::ShouldFail("wglMakeCurrent"))
        return FALSE;
    if (context == nullptr) {
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        currentDC = nullptr;
        currentContext = nullptr;
        return TRUE;
    }
    SDL_Window* native = NativeOf(dc);
    // A context is tied to the window it was created for, and SwapBuffers relies on that when it
    // compares windows.
    if (native == nullptr || native != context->native)
        return FALSE;
    if (SDL_GL_MakeCurrent(native, context->context) != 0)
        return FALSE;
    currentDC = dc;
    currentContext = context;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC context) {
    if (platform::ShouldFail("wglDeleteContext") || context == nullptr)
        return FALSE;
    // Released first, so that this thread's currentContext does not point at freed memory.
    if (context == currentContext) {
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        currentDC = nullptr;
        currentContext = nullptr;
    }
    SDL_GL_DeleteContext(context->context);
    delete context;
    return TRUE;
}

HDC wglGetCurrentDC() {
    return currentDC;
}
HGLRC wglGetCurrentContext() {
    return currentContext;
}

BOOL wglSwapIntervalEXT(int interval) {
    if (currentContext == nullptr)
        return FALSE;
    const bool honoured = DriverSetsSwapInterval(interval);
    // Recorded even when the driver refuses, as the pacing is then what makes up for it; the
    // caller still gets FALSE.
    currentContext->pacing = wgl::PacingFor(interval, honoured);
    return honoured ? TRUE : FALSE;
}

wgl::SwapPacing wgl::CurrentSwapPacing() {
    return currentContext != nullptr ? currentContext->pacing : SwapPacing::kNone;
}

BOOL SwapBuffers(HDC dc) {
    SDL_Window* native = NativeOf(dc);
    if (native == nullptr)
        return FALSE;
    win32::RenderContext* context = currentContext;
    // The pacing and the deadline belong to the context, so they count only if this thread's
    // current context draws to the window being swapped. The sleep comes before the swap, so the
    // frame appears at the deadline.
    if (context != nullptr && context->native == native &&
        context->pacing == wgl::SwapPacing::kOwnSleep) {
        wgl::SleepUntil(
            context->deadline.Next(wgl::RefreshDeadline::Clock::now(), wgl::RefreshPeriod(native)));
    }
    SDL_GL_SwapWindow(native);
    return TRUE;
}
