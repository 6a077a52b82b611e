// The terminal under ncurses: the console window's log and input line drawn on it, keys read
// from it, and message boxes shown on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "win32/window.h"

namespace win32::console {

// A key as the console window understands it.
struct TerminalKey {
    enum Kind {
        kNone,
        kCharacter,
        kEnter,
        kBackspace,
        kEndOfInput,
        kInterrupt,
        kControl,
        kResize,
        kHangUp  // the terminal is gone: nothing more will be read from it or shown on it
    };
    Kind kind = kNone;
    char32_t character = 0;  // for kCharacter
    WPARAM virtualKey = 0;   // for kControl: VK_PRIOR, VK_LEFT, ...
};

class TerminalScreen {
  public:
    // Null when standard input and output are not both a usable terminal.
    static std::unique_ptr<TerminalScreen> Open();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // The next key waiting, kNone, or kHangUp from then on once the terminal has gone.
    TerminalKey ReadKey();
    // How many rows the log gets on the screen as it is now.
    int LogRows() const;
    void Draw(const Window& main, const Window* log, const Window* input);
    void SetTitle(const std::string& title);
    // Shows a box until a button is chosen or `cancelled` says to stop; returns the button.
    int ShowBox(const std::string& text, const std::string& caption, UINT type,
                const std::function<bool()>& cancelled);

  private:
    struct Term;
    explicit TerminalScreen(Term* term);
    Term* term_;
};

}  // namespace win32::console
