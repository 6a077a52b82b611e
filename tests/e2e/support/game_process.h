// The real game binary, started as a player starts it, seen and driven through the X display:
// its window found by process id, keys typed with xdotool, pixels read from the screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct Pixel {
    unsigned char red, green, blue;
};

// The X display the test runs on (DISPLAY); empty when it has none.
std::string TestDisplay();
// A display name that gives the game no X display at all.
inline const std::string kNoDisplay;

class GameProcess {
  public:
    // Starts the game in a fresh directory holding the game's assets and, when `config` is not
    // empty, a config.txt with that text, shown on the X display named `display`. The display
    // may go away while the game runs: the harness then finds no window and reads no pixels.
    // `binary` is the game built beside the tests when empty, another build's otherwise.
    explicit GameProcess(const std::string& config = "", const std::string& display = TestDisplay(),
                         const std::string& binary = "");
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Waits for the game's window and gives it the keyboard; false when none appeared.
    bool WaitForWindow(int seconds = 10);
    unsigned long Window() const { return window_; }
    // xdotool key names, for example "w", "Alt_L", "F4".
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    // What the screen shows of the window's client area, row by row from the top.
    std::vector<Pixel> Screenshot(int& width, int& height) const;
    void SaveScreenshot(const std::string& pngPath) const;
    // What a window manager sends when the close box is clicked.
    void AskToClose() const;
    // The exit code, or -1 when it died of a signal, -2 when it did not end in time (then killed).
    int WaitForExit(int seconds = 10);
    std::string ErrorOutput();
    pid_t Pid() const { return pid_; }

  private:
    void Xdotool(const std::vector<std::string>& arguments) const;

    pid_t pid_ = -1;
    int errorPipe_ = -1;
    std::string directory_;
    std::string displayName_;
    unsigned long window_ = 0;
    void* display_ = nullptr;
    int exitCode_ = -3;
};

}  // namespace e2e
