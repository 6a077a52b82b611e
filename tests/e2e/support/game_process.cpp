#include "game_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/x11_window.h"

namespace e2e {

namespace {

Display* X(void* display) {
    return static_cast<Display*>(display);
}

// Xlib's own handler ends the process on any error, which would leave the game running without
// its test; a window that is gone or not fully on the screen makes a request fail instead, and
// the caller sees the empty answer.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Xlib's own handlers also end the process when the connection breaks, which a test does on
// purpose by stopping its own X server. These return instead, and the connection stays broken:
// every later request fails at once, and closing it is safe.
int IgnoreXConnectionLoss(Display*) {
    return 0;
}
void StayAfterXConnectionLoss(Display*, void*) {}

}  // namespace

std::string TestDisplay() {
    const char* display = getenv("DISPLAY");
    return display != nullptr ? display : "";
}

GameProcess::GameProcess(const std::string& config, const std::string& display,
                         const std::string& binary)
    : displayName_(display) {
    const std::string program = binary.empty() ? PELTER_BINARY : binary;
    directory_ = std::filesystem::temp_directory_path() /
                 ("pelter-e2e-" + std::to_string(getpid()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(directory_);
    for (const auto& asset : std::filesystem::directory_iterator(PELTER_ASSETS_DIR))
        std::filesystem::copy_file(asset.path(),
                                   directory_ + "/" + asset.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    if (!config.empty())
        std::ofstream(directory_ + "/config.txt") << config;
    if (!displayName_.empty()) {
        XSetErrorHandler(IgnoreXError);
        XSetIOErrorHandler(IgnoreXConnectionLoss);
        display_ = XOpenDisplay(displayName_.c_str());
        if (display_ != nullptr)
            XSetIOErrorExitHandler(X(display_), StayAfterXConnectionLoss, nullptr);
    }

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies takes its game along instead of leaving it on a display that is gone.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        // The harness sees the game through X alone.
        unsetenv("WAYLAND_DISPLAY");
        if (displayName_.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", displayName_.c_str(), 1);
        // No sound card here: OpenAL's complaints would only hide the game's output. A test
        // that records the mix has configured OpenAL itself.
        if (getenv("ALSOFT_CONF") == nullptr)
            setenv("ALSOFT_DRIVERS", "null", 0);
        if (chdir(directory_.c_str()) == 0)
            execl(program.c_str(), "Pelter", nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    errorPipe_ = pipeEnds[0];
}

GameProcess::~GameProcess() {
    if (pid_ > 0 && exitCode_ == -3)
        WaitForExit(0);
    if (errorPipe_ >= 0)
        close(errorPipe_);
    if (display_ != nullptr)
        XCloseDisplay(X(display_));
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

bool GameProcess::WaitForWindow(int seconds) {
    if (display_ == nullptr)
        return false;
    for (int i = 0; i < seconds * 20 && window_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window_ = platform::testing::ViewableWindowOf(X(display_), pid_);
    }
    if (window_ == 0)
        return false;
    Xdotool({"windowfocus", "--sync", std::to_string(window_)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames in focus
    return true;
}

void GameProcess::KeyDown(const std::string& key) {
    Xdotool({"keydown", key});
}
void GameProcess::KeyUp(const std::string& key) {
    Xdotool({"keyup", key});
}

void GameProcess::Xdotool(const std::vector<std::string>& arguments) const {
    pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", displayName_.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("xdotool")};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    waitpid(child, nullptr, 0);
}

std::vector<Pixel> GameProcess::Screenshot(int& width, int& height) const {
    std::vector<Pixel> pixels;
    XWindowAttributes attributes;
    if (display_ == nullptr || window_ == 0 ||
        !XGetWindowAttributes(X(display_), window_, &attributes))
        return pixels;
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(X(display_), window_, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            pixels.push_back({static_cast<unsigned char>(p >> 16),
                              static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
        }
    XDestroyImage(image);
    return pixels;
}

void GameProcess::SaveScreenshot(const std::string& pngPath) const {
    int width = 0, height = 0;
    std::vector<Pixel> pixels = Screenshot(width, height);
    std::string ppm = pngPath + ".ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()),
                  static_cast<std::streamsize>(pixels.size() * 3));
    }
    std::string command = "convert '" + ppm + "' '" + pngPath + "'";
    if (std::system(command.c_str()) != 0)
        return;
    std::filesystem::remove(ppm);
}

void GameProcess::AskToClose() const {
    if (display_ == nullptr || window_ == 0)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(X(display_), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(X(display_), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(X(display_), window_, False, NoEventMask, &event);
    XFlush(X(display_));
}

int GameProcess::WaitForExit(int seconds) {
    for (int i = 0; i <= seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitCode_;
        }
        if (i < seconds * 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exitCode_ = -2;
    return exitCode_;
}

std::string GameProcess::ErrorOutput() {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(errorPipe_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace e2e
