/*
 * Keeps a list box's lines, selection and scroll position in a ListBoxState that the window owns
 * through `presented`. ListBoxProc creates that state at WM_CREATE and answers the later messages
 * from it. ShowRow and SetVisibleRows set `top` roughly and leave it to ScrollBy to bring it into
 * range.
 */
#include <algorithm>
#include <cstring>

#include "win32/console/controls.h"
#include "win32/controls.h"

namespace win32::console {

namespace {

// A list box shows rows of one text line; off a terminal its pixel height decides how many.
constexpr int kPixelsPerRow = 16;

LRESULT AddString(Window& w, ListBoxState& s, const char* text) {
    if (text == nullptr)
        return LB_ERR;
    s.lines.emplace_back(text);
    if (s.lines.size() > ListBoxState::kMaxLines) {
        s.lines.pop_front();
        // Dropping the oldest line lowers every index by one, so the selection follows its text: 5
        // becomes 4, while a selected 0 was the dropped line and becomes -1.
        s.selected = s.selected > 0 ? s.selected - 1 : -1;
        s.top = std::max(s.top - 1, 0);
    }
    LineAdded(w, s.lines.back());
    ControlChanged(w);
    // Taken after the trim, so once the box is full each add returns the same index.
    return static_cast<LRESULT>(s.lines.size() - 1);
}

bool Valid(const ListBoxState& s, WPARAM index) {
    return index < s.lines.size();
}

}  // namespace

void ListBoxState::ShowRow(int row) {
    if (row < top)
        top = row;
    // With 10 visible rows, row 25 gives a top of 16, which shows rows 16 to 25.
    if (row >= top + visibleRows)
        top = row - visibleRows + 1;
    ScrollBy(0);
}

void ListBoxState::ScrollBy(int rows) {
    int lastTop = std::max(static_cast<int>(lines.size()) - visibleRows, 0);
    top = std::clamp(top + rows, 0, lastTop);
}

// A view that reached the last line still does after the resize.
void ListBoxState::SetVisibleRows(int rows) {
    int count = static_cast<int>(lines.size());
    // Must be asked before visibleRows changes. With 30 lines, 10 rows and top 20, shrinking to 5
    // rows moves top to 25; growing to 40 gives -10, which ScrollBy raises to 0.
    bool atEnd = top + visibleRows >= count;
    visibleRows = std::max(rows, 1);
    if (atEnd)
        top = count - visibleRows;
    ScrollBy(0);
}

ListBoxState* ListBoxOf(Window& window) {
    return dynamic_cast<ListBoxState*>(window.presented.get());
}

LRESULT CALLBACK ListBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(handle);
    if (w == nullptr)
        return 0;
    if (message == WM_CREATE) {
        auto state = std::make_unique<ListBoxState>();
        state->SetVisibleRows(w->height / kPixelsPerRow);
        w->presented = std::move(state);
        return 0;
    }
    ListBoxState* s = ListBoxOf(*w);
    if (s == nullptr)
        return DefWindowProcA(handle, message, wParam, lParam);
    switch (message) {
        case LB_ADDSTRING:
            return AddString(*w, *s, reinterpret_cast<const char*>(lParam));
        case LB_GETCOUNT:
            return static_cast<LRESULT>(s->lines.size());
        case LB_SETCURSEL:
            ControlChanged(*w);
            // An index out of range clears the selection and still answers LB_ERR, so that result
            // does not mean nothing changed.
            if (!Valid(*s, wParam)) {
                s->selected = -1;
                return LB_ERR;
            }
            s->selected = static_cast<int>(wParam);
            s->ShowRow(s->selected);
            return s->selected;
        case LB_GETCURSEL:
            return s->selected;
        case LB_GETTOPINDEX:
            return s->top;
        case LB_GETTEXTLEN:
            return Valid(*s, wParam) ? static_cast<LRESULT>(s->lines[wParam].size()) : LB_ERR;
        case LB_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (!Valid(*s, wParam) || out == nullptr)
                return LB_ERR;
            const std::string& line = s->lines[wParam];
            // The terminating zero is copied too, so the caller's buffer needs one byte more than
            // LB_GETTEXTLEN returns.
            std::memcpy(out, line.c_str(), line.size() + 1);
            return static_cast<LRESULT>(line.size());
        }
        case WM_KEYDOWN:
            if (wParam == VK_PRIOR || wParam == VK_NEXT) {
                s->ScrollBy(wParam == VK_PRIOR ? -s->visibleRows : s->visibleRows);
                ControlChanged(*w);
            }
            return 0;
        default:
            return DefWindowProcA(handle, message, wParam, lParam);
    }
}

}  // namespace win32::console
