// The console's list box and edit control: window procedures of the predefined "LISTBOX" and
// "EDIT" classes, and the state the presenter reads to draw them.
#pragma once

#include <deque>
#include <string>

#include "win32/console/line_history.h"
#include "win32/window.h"

namespace win32::console {

// The arrow keys that walk the input line's history.
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_DOWN = 0x28;

struct ListBoxState : PresentedState {
    // The oldest lines go once this many are held, as a terminal's scrollback does.
    static constexpr size_t kMaxLines = 10000;

    std::deque<std::string> lines;
    int selected = -1;
    int top = 0;
    int visibleRows = 1;

    void ShowRow(int row);
    void ScrollBy(int rows);
    void SetVisibleRows(int rows);
};

// The console's input line holds one line of at most kMaxBytes, the CR LF of Enter included:
// typing stops two bytes short, so Enter always fits and a reader with room for 255 characters
// always sees it. It keeps the lines ended by Enter for Up and Down to recall.
struct EditState : PresentedState {
    static constexpr size_t kMaxBytes = 255;

    size_t caret = 0;  // byte offset into the window text, on a character boundary
    LineHistory history;
};

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CHAR carries a Unicode code point; '\r' is Enter and 8 is Backspace, and the control
// characters of Ctrl+A, Ctrl+E, Ctrl+U, Ctrl+W and Ctrl+K edit as in readline. WM_KEYDOWN takes
// VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, and VK_UP and VK_DOWN for the history.
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

ListBoxState* ListBoxOf(Window& window);
EditState* EditOf(Window& window);

// What the controls tell the presenter; it decides what to draw or print.
void ControlChanged(Window& control);
void LineAdded(Window& listBox, const std::string& line);

}  // namespace win32::console
