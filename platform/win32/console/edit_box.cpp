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

bool Typeable(WPARAM cp) {
    bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return !control && !surrogate && cp <= 0x10FFFF;
}

void Notify(Window& w, HWND handle) {
    ControlChanged(w);
    if (w.parent != nullptr)
        SendMessageA(w.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w.id), EN_UPDATE),
                     reinterpret_cast<LPARAM>(handle));
}

// Changes the text at the caret; false when nothing changed.
bool Type(Window& w, EditState& s, WPARAM key) {
    std::string& text = w.title;
    s.caret = std::min(s.caret, text.size());
    if (key == '\r') {
        if (text.size() + 2 > EditState::kMaxBytes)
            return false;
        text += "\r\n";
        s.caret = text.size();
        return true;
    }
    if (key == '\b') {
        if (s.caret == 0)
            return false;
        size_t from = PreviousBoundary(text, s.caret);
        text.erase(from, s.caret - from);
        s.caret = from;
        return true;
    }
    if (!Typeable(key))
        return false;
    std::string typed = Utf8(std::u32string(1, static_cast<char32_t>(key)));
    if (text.size() + typed.size() + 2 > EditState::kMaxBytes)
        return false;
    text.insert(s.caret, typed);
    s.caret += typed.size();
    return true;
}

// Moves the caret or deletes after it; true when the text changed.
bool Key(Window& w, EditState& s, WPARAM key) {
    std::string& text = w.title;
    switch (key) {
        case VK_LEFT:
            s.caret = PreviousBoundary(text, std::min(s.caret, text.size()));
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
            if (s.caret < text.size()) {
                text.erase(s.caret, NextBoundary(text, s.caret) - s.caret);
                return true;
            }
            break;
        default:
            break;
    }
    ControlChanged(w);
    return false;
}

}  // namespace

EditState* EditOf(Window& window) {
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
            LRESULT result = DefWindowProcA(handle, message, wParam, lParam);
            s->caret = w->title.size();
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
