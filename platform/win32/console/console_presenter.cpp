// The relay's window on a console: drawn on the terminal when standard input and output are
// one, otherwise presented as lines, the log on standard output (stamped with the local time
// unless that is the journal, which stamps lines itself) and standard input typed into the
// input line. Closing signals, and a terminal that hangs up, close the window either way;
// standard output never holds the window's thread up, nor kills the program when its reader
// goes away.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "win32/console/controls.h"
#include "win32/console/input_watch.h"
#include "win32/console/install.h"
#include "win32/console/journal.h"
#include "win32/console/line_input.h"
#include "win32/console/output_writer.h"
#include "win32/console/terminal_screen.h"
#include "win32/console/text.h"
#include "win32/controls.h"
#include "win32/presenter.h"

namespace win32::console {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> signalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

void OnClosingSignal(int) {
    signalsReceived.fetch_add(1, std::memory_order_relaxed);
    InputWatch::WakeFromSignal();
}

// The terminal library's own resize handler, which the presenter's runs before waking the
// window's thread to redraw.
struct sigaction libraryResize {};

void OnResize(int signal) {
    if (libraryResize.sa_handler != SIG_DFL && libraryResize.sa_handler != SIG_IGN)
        libraryResize.sa_handler(signal);
    InputWatch::WakeFromSignal();
}

// The first child of `parent`, at any depth, of the named class.
Window* ChildOfClass(HWND parent, const char* className) {
    Window* p = FindWindow(parent);
    if (p == nullptr)
        return nullptr;
    for (HWND child : p->children) {
        Window* c = FindWindow(child);
        if (c != nullptr && c->className == className)
            return c;
        if (Window* deeper = ChildOfClass(child, className))
            return deeper;
    }
    return nullptr;
}

bool Inside(const Window& window, HWND ancestor) {
    for (HWND p = window.parent; p != nullptr;) {
        if (p == ancestor)
            return true;
        Window* pw = FindWindow(p);
        p = pw != nullptr ? pw->parent : nullptr;
    }
    return false;
}

class ConsolePresenter final : public Presenter {
  public:
    ~ConsolePresenter() override { Stop(); }

    bool Create(Window& window) override {
        if ((window.style & WS_CHILD) != 0 || main_ != nullptr)
            return true;
        main_ = &window;
        uiThread_ = std::this_thread::get_id();
        Start();
        return true;
    }

    void Destroy(Window& window) override {
        if (&window == main_)
            Stop();
    }

    void Show(Window&, bool) override { dirty_ = true; }

    void TitleChanged(Window& window) override {
        if (&window == main_ && screen_)
            screen_->SetTitle(window.title);
    }

    void Pump() override {
        if (main_ == nullptr || std::this_thread::get_id() != uiThread_ || pumping_)
            return;
        pumping_ = true;
        PostCloseForSignals();
        if (screen_)
            PumpTerminal();
        else
            PumpStandardInput();
        if ((screen_ && terminalGone_) || (!screen_ && !stdinOpen_))
            watch_->ForgetInput();
        watch_->Resume();
        pumping_ = false;
    }

    // Input, signals and the terminal's resizes reach the window's thread through the watch and
    // the log's lines through its queue; nothing else is due while it is idle.
    int IdleWaitMilliseconds() const override { return -1; }

    bool Attended() const override { return screen_ && !terminalGone_; }

    LONG ChangeDisplayMode(const DEVMODEA* mode) override {
        return mode == nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }

    bool ShowMessageBox(HWND, const char* text, const char* caption, UINT type,
                        int& pressed) override {
        if (!screen_ || std::this_thread::get_id() != uiThread_)
            return false;
        Redraw();
        int seen = signalsReceived.load();
        pressed = screen_->ShowBox(text, caption, type,
                                   [seen] { return signalsReceived.load() != seen; });
        shownBoxes_.push_back(std::string(caption) + ": " + text);
        dirty_ = true;
        return true;
    }

    void Changed(Window& control) {
        if (main_ != nullptr && Inside(control, HandleOf(main_)))
            dirty_ = true;
    }

    void Print(Window& listBox, const std::string& line) {
        if (!output_ || main_ == nullptr || !Inside(listBox, HandleOf(main_)))
            return;
        output_->Add(Printable(line));
    }

  private:
    void Start() {
        screen_ = TerminalScreen::Open();
        terminalGone_ = false;
        if (screen_)
            screen_->SetTitle(main_->title);
        // Checked now, before the program opens anything that could take descriptor 0.
        stdinOpen_ = !screen_ && fcntl(STDIN_FILENO, F_GETFD) != -1;
        if (!screen_)
            output_ = std::make_unique<OutputWriter>(STDOUT_FILENO, OutputWriter::kLogLimits,
                                                     !IsJournalStream(STDOUT_FILENO));
        // Before the handlers that wake it, so that no signal can go unnoticed.
        HWND window = HandleOf(main_);
        watch_ = std::make_unique<InputWatch>(screen_ || stdinOpen_ ? STDIN_FILENO : -1,
                                              [window] { PostMessageA(window, WM_NULL, 0, 0); });
        // A reader of standard output that goes away costs the output, never the program; this
        // stays so to the end, when a write could still meet the vanished reader.
        signal(SIGPIPE, SIG_IGN);
        handledSignals_ = signalsReceived.load();
        struct sigaction action {};
        action.sa_handler = OnClosingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kClosingSignals); ++i) {
            sigaction(kClosingSignals[i], nullptr, &previous_[i]);
            // A relay started with hang-ups ignored (nohup) keeps ignoring them.
            bool ignored = previous_[i].sa_handler == SIG_IGN && kClosingSignals[i] == SIGHUP;
            if (!ignored)
                sigaction(kClosingSignals[i], &action, nullptr);
        }
        if (screen_) {
            action.sa_handler = OnResize;
            sigaction(SIGWINCH, &action, &libraryResize);
        }
        dirty_ = true;
        started_ = true;
    }

    // Hands the terminal back and repeats the boxes it showed, so they stay readable.
    void Stop() {
        if (!started_)
            return;
        started_ = false;
        output_.reset();
        for (size_t i = 0; i < std::size(kClosingSignals); ++i)
            sigaction(kClosingSignals[i], &previous_[i], nullptr);
        watch_.reset();
        if (screen_) {
            sigaction(SIGWINCH, &libraryResize, nullptr);
            screen_.reset();
            for (const std::string& box : shownBoxes_)
                std::fprintf(stderr, "%s\n", box.c_str());
            std::fflush(stderr);
        }
        shownBoxes_.clear();
        main_ = nullptr;
    }

    void PostCloseForSignals() {
        int received = signalsReceived.load();
        if (received == handledSignals_)
            return;
        handledSignals_ = received;
        PostMessageA(HandleOf(main_), WM_CLOSE, 0, 0);
    }

    void PumpTerminal() {
        if (terminalGone_)
            return;
        Window* edit = ChildOfClass(HandleOf(main_), "EDIT");
        for (TerminalKey key = screen_->ReadKey();
             key.kind != TerminalKey::kNone && main_ != nullptr; key = screen_->ReadKey()) {
            if (key.kind == TerminalKey::kHangUp) {
                terminalGone_ = true;
                PostMessageA(HandleOf(main_), WM_CLOSE, 0, 0);
                return;
            }
            Deliver(key, edit);
            edit = main_ != nullptr ? ChildOfClass(HandleOf(main_), "EDIT") : nullptr;
        }
        Redraw();
    }

    void Redraw() {
        if (main_ == nullptr || !dirty_)
            return;
        Window* log = ChildOfClass(HandleOf(main_), "LISTBOX");
        if (log != nullptr)
            if (ListBoxState* list = ListBoxOf(*log))
                list->SetVisibleRows(screen_->LogRows());
        screen_->Draw(*main_, log, ChildOfClass(HandleOf(main_), "EDIT"));
        dirty_ = false;
    }

    void Deliver(const TerminalKey& key, Window* edit) {
        HWND input = HandleOf(edit);
        switch (key.kind) {
            case TerminalKey::kCharacter:
                SendMessageA(input, WM_CHAR, key.character, 0);
                break;
            case TerminalKey::kEnter:
                SendMessageA(input, WM_CHAR, '\r', 0);
                break;
            case TerminalKey::kBackspace:
                SendMessageA(input, WM_CHAR, '\b', 0);
                break;
            case TerminalKey::kEndOfInput:
                if (edit == nullptr || edit->title.empty())
                    PostMessageA(HandleOf(main_), WM_CLOSE, 0, 0);
                break;
            case TerminalKey::kInterrupt:
                PostMessageA(HandleOf(main_), WM_CLOSE, 0, 0);
                break;
            case TerminalKey::kControl:
                if (key.virtualKey == VK_PRIOR || key.virtualKey == VK_NEXT)
                    SendMessageA(HandleOf(ChildOfClass(HandleOf(main_), "LISTBOX")), WM_KEYDOWN,
                                 key.virtualKey, 0);
                else
                    SendMessageA(input, WM_KEYDOWN, key.virtualKey, 0);
                break;
            case TerminalKey::kResize:
            case TerminalKey::kHangUp:
            case TerminalKey::kNone:
                break;
        }
        dirty_ = true;
    }

    void PumpStandardInput() {
        if (!stdinOpen_)
            return;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0)
            return;
        std::vector<std::string> lines;
        if ((in.revents & POLLNVAL) != 0) {
            stdinOpen_ = false;
        } else {
            char chunk[kReadChunk];
            ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                lines = input_.Feed(std::string_view(chunk, static_cast<size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                stdinOpen_ = false;
                lines = input_.Finish();
            }
        }
        for (const std::string& line : lines)
            TypeLine(line);
    }

    void TypeLine(const std::string& line) {
        Window* edit = main_ != nullptr ? ChildOfClass(HandleOf(main_), "EDIT") : nullptr;
        if (edit == nullptr)
            return;
        HWND input = HandleOf(edit);
        // A line read is text: its control characters are not the editing keys they would be.
        for (char32_t c : CodePoints(line))
            if (!IsControl(c))
                SendMessageA(input, WM_CHAR, c, 0);
        SendMessageA(input, WM_CHAR, '\r', 0);
    }

    Window* main_ = nullptr;
    std::thread::id uiThread_;
    std::unique_ptr<TerminalScreen> screen_;
    std::unique_ptr<OutputWriter> output_;
    std::unique_ptr<InputWatch> watch_;
    struct sigaction previous_[std::size(kClosingSignals)]{};
    int handledSignals_ = 0;
    bool started_ = false;
    bool pumping_ = false;
    bool dirty_ = false;
    bool stdinOpen_ = false;
    bool terminalGone_ = false;
    LineInput input_;
    std::vector<std::string> shownBoxes_;
};

ConsolePresenter& ThePresenter() {
    static ConsolePresenter presenter;
    return presenter;
}

}  // namespace

// The classes come first: they make the window tables, which then outlive the presenter at exit,
// as its threads post to windows until it stops.
void InstallPresenter() {
    RegisterSystemClass("LISTBOX", ListBoxProc);
    RegisterSystemClass("EDIT", EditProc);
    win32::InstallPresenter(&ThePresenter());
}

void ControlChanged(Window& control) {
    ThePresenter().Changed(control);
}
void LineAdded(Window& listBox, const std::string& line) {
    ThePresenter().Print(listBox, line);
}

}  // namespace win32::console
