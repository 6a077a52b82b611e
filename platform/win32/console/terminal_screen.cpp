/*
 * Draws a window's log, title and input line with curses and turns what curses reads into
 * TerminalKey values. Open prepares the terminal before the object exists, and the destructor
 * gives it back. Draw rebuilds the screen from the windows' state, while ShowBox runs its own loop
 * of drawing and ReadKey on top of it until there is an answer, a cancel or a hang-up. Widths are
 * counted in terminal columns, since a character can take none, one or two.
 */
#include "win32/console/terminal_screen.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <langinfo.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "win32/console/controls.h"
#include "win32/console/text.h"
#include "win32/controls.h"

namespace win32::console {

struct TerminalScreen::Term {
    SCREEN* screen = nullptr;
};

namespace {

constexpr int kControlD = 4;
constexpr int kControlC = 3;
constexpr int kEscape = 27;
constexpr int kBoxPollMilliseconds = 100;

// UTF-8 to the terminal's wide characters, control characters already replaced.
std::wstring Wide(const std::string& text) {
    std::u32string points = CodePoints(Printable(text));
    return std::wstring(points.begin(), points.end());
}

int Columns(wchar_t c) {
    // wcwidth gives -1 for a character it cannot print, which counts as no columns here.
    return std::max(wcwidth(c), 0);
}

// The longest start of `text` from `from` that fits `width` columns.
size_t FittingEnd(const std::wstring& text, size_t from, int width) {
    size_t end = from;
    // Two double-width characters in a width of 3: the first uses 2, the second would make 4, so
    // the end lies after the first. Zero-width characters that follow a full row still belong to
    // it.
    for (int used = 0; end < text.size() && used + Columns(text[end]) <= width; ++end)
        used += Columns(text[end]);
    return end;
}

void Put(int row, int column, const std::wstring& text, size_t from, int width) {
    size_t end = FittingEnd(text, from, width);
    // mvaddnwstr counts characters, not columns, hence the fitting first. A width of zero or less,
    // as on a very narrow terminal, draws nothing that takes a column.
    if (end > from)
        mvaddnwstr(row, column, text.c_str() + from, static_cast<int>(end - from));
}

// Breaks text into rows of at most `width` columns, at its own line breaks too.
std::vector<std::wstring> Wrap(const std::string& text, int width) {
    std::vector<std::wstring> rows;
    size_t start = 0;
    // The equality lets empty text, or text that ends in a line break, give a last empty row.
    while (start <= text.size()) {
        // Lines are cut before Wide sees them, because it would turn a line feed into U+FFFD.
        size_t stop = text.find('\n', start);
        std::wstring line =
            Wide(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        // `from == 0` lets an empty line in once, so a blank line keeps its row.
        for (size_t from = 0; from < line.size() || from == 0;) {
            // A row takes at least one character, or one wider than the row would keep `from` in
            // place for ever.
            size_t end = std::max(FittingEnd(line, from, width), from + 1);
            rows.push_back(line.substr(from, end - from));
            from = end;
            if (from >= line.size())
                break;
        }
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    return rows;
}

// Enter and Space choose the first button, Escape, Ctrl+C and Ctrl+D the last; Y and N answer
// a question. Other keys are not taken for an answer, so typing that meets a box loses little.
int ButtonFor(const TerminalKey& key, bool yesNo, int first, int last) {
    bool character = key.kind == TerminalKey::kCharacter;
    // For the other kinds c is 0, which matches none of the characters below.
    char32_t c = character ? key.character : 0;
    if (key.kind == TerminalKey::kEnter || c == U' ' || (yesNo && (c == U'y' || c == U'Y')))
        return first;
    if (c == kEscape || (yesNo && (c == U'n' || c == U'N')) ||
        key.kind == TerminalKey::kInterrupt || key.kind == TerminalKey::kEndOfInput)
        return last;
    // Zero means no answer, and ShowBox keeps asking.
    return 0;
}

// A terminal that hung up (its emulator closed, its pty master gone) reads as an end of input
// for ever, which ncurses reports like "no key yet"; only the descriptor tells them apart.
bool HungUp() {
    // A timeout of 0 only looks and does not wait. poll reports the three conditions tested here
    // without being asked for them.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// UTF-8 text needs a UTF-8 character type; keep the user's when it is one.
void UseUtf8Characters() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && std::string(nl_langinfo(CODESET)) == "UTF-8")
        return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale(LC_CTYPE, "C");
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::Open() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)
        return nullptr;
    // Comes before newterm because ncurses goes by the locale in force when it starts.
    UseUtf8Characters();
    // newterm reports failure with null, where initscr would end the program.
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr)
        return nullptr;
    set_term(screen);
    cbreak();
    noecho();
    // Leaves Enter as a carriage return; ReadKey takes a line feed as well.
    nonl();
    keypad(stdscr, TRUE);
    // Makes ReadKey return at once when no key waits. ShowBox replaces this with a timeout and
    // must set it again before it returns.
    nodelay(stdscr, TRUE);
    // Function keys arrive as sequences that begin with Escape, so ncurses waits this many
    // milliseconds before it reports a lone Escape.
    set_escdelay(25);
    auto* term = new Term{screen};
    return std::unique_ptr<TerminalScreen>(new TerminalScreen(term));
}

TerminalScreen::TerminalScreen(Term* term) : term_(term) {}

TerminalScreen::~TerminalScreen() {
    // Restores the terminal's modes, so it has to run while the screen still exists.
    endwin();
    delscreen(term_->screen);
    delete term_;
}

TerminalKey TerminalScreen::ReadKey() {
    wint_t key = 0;
    int kind = wget_wch(stdscr, &key);
    if (kind == ERR)
        return HungUp() ? TerminalKey{TerminalKey::kHangUp} : TerminalKey{};
    // Key codes and characters share one number range, and only the kind tells them apart:
    // KEY_DOWN is 258, which as a character is U+0102.
    if (kind == KEY_CODE_YES) {
        switch (key) {
            case KEY_PPAGE:
                return {TerminalKey::kControl, 0, VK_PRIOR};
            case KEY_NPAGE:
                return {TerminalKey::kControl, 0, VK_NEXT};
            case KEY_LEFT:
                return {TerminalKey::kControl, 0, VK_LEFT};
            case KEY_RIGHT:
                return {TerminalKey::kControl, 0, VK_RIGHT};
            case KEY_UP:
                return {TerminalKey::kControl, 0, VK_UP};
            case KEY_DOWN:
                return {TerminalKey::kControl, 0, VK_DOWN};
            case KEY_HOME:
                return {TerminalKey::kControl, 0, VK_HOME};
            case KEY_END:
                return {TerminalKey::kControl, 0, VK_END};
            case KEY_DC:
                return {TerminalKey::kControl, 0, VK_DELETE};
            case KEY_BACKSPACE:
                return {TerminalKey::kBackspace};
            case KEY_ENTER:
                return {TerminalKey::kEnter};
            case KEY_RESIZE:
                return {TerminalKey::kResize};
            default:
                return {};
        }
    }
    switch (key) {
        case L'\r':
        case L'\n':
            return {TerminalKey::kEnter};
        // Terminals differ in which of these two codes their Backspace key sends.
        case 8:
        case 127:
            return {TerminalKey::kBackspace};
        case kControlD:
            return {TerminalKey::kEndOfInput};
        case kControlC:
            return {TerminalKey::kInterrupt};
        default:
            // Control characters not named above also end up here, Escape among them, which
            // ButtonFor looks for as a character.
            return {TerminalKey::kCharacter, static_cast<char32_t>(key)};
    }
}

int TerminalScreen::LogRows() const {
    // The rule and the input line take the last two rows: 24 lines leave 22 for the log.
    return std::max(LINES - 2, 1);
}

void TerminalScreen::Draw(const Window& main, const Window* log, const Window* input) {
    // Only blanks the window in memory; refresh then sends just what differs from the screen.
    erase();
    int rows = LogRows();
    const ListBoxState* list =
        log != nullptr ? dynamic_cast<const ListBoxState*>(log->presented.get()) : nullptr;
    if (list != nullptr) {
        for (int r = 0; r < rows; ++r) {
            size_t index = static_cast<size_t>(list->top + r);
            if (index >= list->lines.size())
                break;
            bool selected = static_cast<int>(index) == list->selected;
            if (selected)
                attron(A_REVERSE);
            Put(r, 0, Wide(list->lines[index]), 0, COLS);
            if (selected)
                attroff(A_REVERSE);
        }
    }
    int rule = LINES - 2;
    mvhline(rule, 0, ACS_HLINE, COLS);
    Put(rule, 1, Wide(" " + main.title + " "), 0, COLS - 2);
    // Shown only while newer lines lie below the view: top 0, 22 rows and 100 lines give "1-22 of
    // 100".
    if (list != nullptr && list->top + rows < static_cast<int>(list->lines.size())) {
        char where[64];
        std::snprintf(where, sizeof where, " %d-%d of %zu, Page Down for newer ", list->top + 1,
                      list->top + rows, list->lines.size());
        std::wstring text = Wide(where);
        // Right-aligned with one column to spare; the text is plain ASCII, so its size is its
        // width. Drawn after the title, it covers the title's end where they meet.
        Put(rule, std::max(COLS - static_cast<int>(text.size()) - 1, 0), text, 0, COLS);
    }
    int row = LINES - 1;
    mvaddstr(row, 0, "> ");
    // Two columns go to the prompt and one to a caret behind the last character.
    int width = std::max(COLS - 3, 1);
    int caretColumn = 2;
    if (input != nullptr) {
        const EditState* edit = dynamic_cast<const EditState*>(input->presented.get());
        // Without an EditState the caret stands at the end, and a caret beyond the text is brought
        // back to it.
        size_t caretBytes =
            edit != nullptr ? std::min(edit->caret, input->title.size()) : input->title.size();
        // Converted in two parts so that before.size() is the caret's place in wide characters:
        // behind a two-byte "é" the caret is at byte 2 but at character 1.
        std::wstring before = Wide(input->title.substr(0, caretBytes));
        std::wstring text = before + Wide(input->title.substr(caretBytes));
        size_t from = 0;
        auto span = [&](size_t a, size_t b) {
            int used = 0;
            for (size_t i = a; i < b; ++i)
                used += Columns(text[i]);
            return used;
        };
        // Drops characters on the left until the part before the caret fits. With 80 columns the
        // width is 77, so 80 single-width characters before the caret start at 3 and put the caret
        // in column 79, the last one.
        while (from < before.size() && span(from, before.size()) > width)
            ++from;
        Put(row, 2, text, from, width);
        caretColumn = 2 + span(from, before.size());
    }
    // Comes last because each drawing call moves the cursor, and refresh leaves it where it
    // stands.
    move(row, caretColumn);
    refresh();
}

void TerminalScreen::SetTitle(const std::string& title) {
    // Printable replaces any BEL or ESC in the title, which could otherwise end the sequence
    // early.
    std::string sequence = "\033]2;" + Printable(title) + "\007";
    // Output that stdio still holds must go first, as write bypasses its buffer.
    std::fflush(stdout);
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, sequence.data(), sequence.size());
}

int TerminalScreen::ShowBox(const std::string& text, const std::string& caption, UINT type,
                            const std::function<bool()>& cancelled) {
    bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    bool twoButtons = yesNo || (type & MB_TYPEMASK) == MB_OKCANCEL;
    int first = (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    // With a single button both answers are IDOK, so Escape confirms the box too.
    int second = (type & MB_TYPEMASK) == MB_YESNO ? IDNO : twoButtons ? IDCANCEL : IDOK;
    std::string buttons = (type & MB_TYPEMASK) == MB_YESNO ? "[ Yes ]  [ No ]"
                          : twoButtons                     ? "[ OK ]  [ Cancel ]"
                                                           : "[ OK ]";
    // ReadKey now waits up to this long, so `cancelled` is asked again even if no key comes.
    timeout(kBoxPollMilliseconds);
    int pressed = 0;
    while (pressed == 0) {
        // 80 columns give a box of 70 and text rows of 66, leaving a border and a blank on either
        // side. Computed on each pass, so the box follows a resize.
        int width = std::clamp(COLS - 4, 10, 70);
        std::vector<std::wstring> rows = Wrap(text, width - 4);
        // Two borders, a blank row and the button row: for 3 text rows the height is 7, with text
        // in rows 1 to 3 and buttons in row 5.
        int height = static_cast<int>(rows.size()) + 4;
        int top = std::max((LINES - height) / 2, 0);
        int left = std::max((COLS - width) / 2, 0);
        WINDOW* box = newwin(height, width, top, left);
        if (box == nullptr)
            break;
        werase(box);
        ::box(box, 0, 0);
        std::wstring title = Wide(" " + caption + " ");
        mvwaddnwstr(box, 0, 2, title.c_str(), static_cast<int>(FittingEnd(title, 0, width - 4)));
        for (size_t r = 0; r < rows.size(); ++r)
            mvwaddwstr(box, static_cast<int>(r) + 1, 2, rows[r].c_str());
        mvwaddstr(box, height - 2, std::max((width - static_cast<int>(buttons.size())) / 2, 1),
                  buttons.c_str());
        // The order puts the box on top of stdscr, and doupdate sends both in one update. After
        // that the box window can be deleted, as its cells are already on the screen.
        wnoutrefresh(stdscr);
        wnoutrefresh(box);
        doupdate();
        delwin(box);
        if (cancelled()) {
            pressed = first;
            break;
        }
        TerminalKey key = ReadKey();
        if (key.kind == TerminalKey::kHangUp)
            break;  // the default button, as for a closing signal
        pressed = ButtonFor(key, yesNo, first, second);
        if (key.kind == TerminalKey::kResize)
            touchwin(stdscr);
    }
    nodelay(stdscr, TRUE);
    // Marks all of stdscr as changed, so its next refresh paints over the box.
    touchwin(stdscr);
    // Still 0 after a hang-up or when no box window could be made; the first button then stands as
    // the answer.
    return pressed != 0 ? pressed : first;
}

}  // namespace win32::console
