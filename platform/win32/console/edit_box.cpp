/*
 * Edits one line of UTF-8 text, held in the window's title, with the caret and the history in the
 * EditState that WM_CREATE attaches. EditProc passes WM_CHAR to Type and WM_KEYDOWN to Key, and
 * both report whether the text changed. Only then does Notify tell the parent, while caret moves
 * reach just the presenter. The caret is a byte offset, so movement and deletion go through the
 * boundary helpers to keep characters whole.
 */
#include <algorithm>
#include <string>

#include "win32/console/controls.h"
#include "win32/console/text.h"
#include "win32/controls.h"

namespace win32::console {

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The decrement sits in the condition, so the body is empty: in "aé", three bytes long, 3 steps
// over the continuation byte at 2 and stops at 1. At 0 it stays.
size_t PreviousBoundary(const std::string& text, size_t at) {
    while (at > 0 && IsContinuation(text[--at])) {
    }
    return at;
}

size_t NextBoundary(const std::string& text, size_t at) {
    if (at >= text.size())
        return text.size();
    while (++at < text.size() && IsContinuation(text[at])) {
    }
    return at;
}

// The control characters that Ctrl with a letter types.
constexpr WPARAM kControlA = 1;
constexpr WPARAM kControlE = 5;
constexpr WPARAM kControlK = 11;
constexpr WPARAM kControlU = 21;
constexpr WPARAM kControlW = 23;

// Surrogates are refused because they are not characters and have no valid UTF-8 form.
bool Typeable(WPARAM cp) {
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return cp <= 0x10FFFF && !IsControl(static_cast<char32_t>(cp)) && !surrogate;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Where a word that ends at `at` starts, the blanks before `at` included, as readline's
// Ctrl+W counts words.
size_t WordStart(const std::string& text, size_t at) {
    // Blanks first, then the word: from the end of "ab cd  " this goes 7 to 5 to 3, so Ctrl+W
    // leaves "ab ".
    while (at > 0 && IsSpace(text[at - 1]))
        --at;
    while (at > 0 && !IsSpace(text[at - 1]))
        --at;
    return at;
}

// SendMessageA runs the parent's handler before it returns, and that may change the text again, so
// callers return at once without using the window's state further.
void Notify(Window& w, HWND handle) {
    ControlChanged(w);
    if (w.parent != nullptr)
        SendMessageA(w.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w.id), EN_UPDATE),
                     reinterpret_cast<LPARAM>(handle));
}

// Removes the bytes from `from` to `to` and leaves the caret there; false when none.
bool Erase(std::string& text, EditState& s, size_t from, size_t to) {
    if (from >= to)
        return false;
    text.erase(from, to - from);
    s.caret = from;
    return true;
}

// Moves the caret, deletes after it or walks the history; true when the text changed.
bool Key(Window& w, EditState& s, WPARAM key) {
    std::string& text = w.title;
    // The title can be changed apart from the caret; an offset past its end would make erase or
    // insert throw.
    s.caret = std::min(s.caret, text.size());
    bool changed = false;
    switch (key) {
        case VK_LEFT:
            s.caret = PreviousBoundary(text, s.caret);
            break;
        case VK_RIGHT:
            s.caret = NextBoundary(text, s.caret);
            break;
        case VK_HOME:
            s.caret = 0;
            break;
        case VK_END:
            s.caret = text.size();
            break;
        case VK_DELETE:
            changed = Erase(text, s, s.caret, NextBoundary(text, s.caret));
            break;
        case VK_UP:
        case VK_DOWN:
            changed = key == VK_UP ? s.history.Older(text) : s.history.Newer(text);
            if (changed)
                s.caret = text.size();
            break;
        default:
            break;
    }
    // Told even when only the caret moved, as it has to be drawn in its new place.
    ControlChanged(w);
    return changed;
}

// Changes the text at the caret, or edits as a readline command; true when the text changed.
bool Type(Window& w, EditState& s, WPARAM key) {
    std::string& text = w.title;
    s.caret = std::min(s.caret, text.size());
    switch (key) {
        case '\r':
            // 253 bytes still take Enter, making exactly 255; with 254 the key is ignored.
            if (text.size() + 2 > EditState::kMaxBytes)
                return false;
            // Before the CR LF is added, so that a recalled line comes back without it.
            s.history.Enter(text);
            text += "\r\n";
            s.caret = text.size();
            return true;
        case '\b':
            return Erase(text, s, PreviousBoundary(text, s.caret), s.caret);
        case kControlA:
            // Gives false, as only the caret moves; Key has already told the presenter.
            return Key(w, s, VK_HOME);
        case kControlE:
            return Key(w, s, VK_END);
        case kControlU:
            return Erase(text, s, 0, s.caret);
        case kControlW:
            return Erase(text, s, WordStart(text, s.caret), s.caret);
        case kControlK:
            return Erase(text, s, s.caret, text.size());
        default:
            break;
    }
    if (!Typeable(key))
        return false;
    std::string typed = Utf8(std::u32string(1, static_cast<char32_t>(key)));
    // Counts encoded bytes and keeps two for Enter: after 251 bytes a two-byte character fits and
    // a three-byte one is dropped whole.
    if (text.size() + typed.size() + 2 > EditState::kMaxBytes)
        return false;
    text.insert(s.caret, typed);
    s.caret += typed.size();
    return true;
}

}  // namespace

EditState* EditOf(Window& window) {
    // Null when the window holds no state or another control's.
    return dynamic_cast<EditState*>(window.presented.get());
}

LRESULT CALLBACK EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(handle);
    if (w == nullptr)
        return 0;
    if (message == WM_CREATE) {
        auto state = std::make_unique<EditState>();
        state->caret = w->title.size();
        w->presented = std::move(state);
        return 0;
    }
    EditState* s = EditOf(*w);
    if (s == nullptr)
        return DefWindowProcA(handle, message, wParam, lParam);
    switch (message) {
        case WM_SETTEXT: {
            // The default handling comes first, as the caret is then placed at the end of the
            // title it leaves.
            LRESULT result = DefWindowProcA(handle, message, wParam, lParam);
            s->caret = w->title.size();
            // The new text is not the line the walk had reached, so the next Up starts afresh from
            // it.
            s->history.EndWalk();
            Notify(*w, handle);
            return result;
        }
        case WM_CHAR:
            if (Type(*w, *s, wParam))
                Notify(*w, handle);
            return 0;
        case WM_KEYDOWN:
            if (Key(*w, *s, wParam))
                Notify(*w, handle);
            return 0;
        default:
            return DefWindowProcA(handle, message, wParam, lParam);
    }
}

}  // namespace win32::console
