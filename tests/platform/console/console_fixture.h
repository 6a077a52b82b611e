// A top-level window holding the console's list box and edit control, and a record of what
// reached the window: the input line's notifications and close requests.
#pragma once

#include <string>
#include <vector>

#include "win32/windows.h"

class ConsoleWindowTest {
  public:
    ConsoleWindowTest();
    ~ConsoleWindowTest();

    // Runs the message loop's idle work once: the presenter reads its input.
    void Pump();
    std::string InputText() const;

    HWND main = nullptr;
    HWND list = nullptr;
    HWND edit = nullptr;
    static inline std::vector<std::string> updates;  // the input line's text at each EN_UPDATE
    // Texts ended by Enter, which the window then clears from the input line as the relay does.
    static inline std::vector<std::string> entered;
    static inline bool clearOnEnter = false;
    static inline int closes = 0;
};
