// A program run in a detached terminal of its own private tmux server, for tests that type
// into a terminal program and read its screen.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

class TmuxSession {
  public:
    // Runs `command` through the shell in an 80 by 24 terminal; when it ends, the terminal
    // shows "EXIT=<code>" and stays open for reading.
    explicit TmuxSession(const std::string& command, const std::string& directory = ".")
        : socket_("pelter-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
        Run("new-session -d -s t -x 80 -y 24 -c " + Quote(directory) + " " +
            Quote(command + "; echo EXIT=$?; sleep 600"));
    }
    ~TmuxSession() { Run("kill-server"); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names ("Enter", "PPage", "C-d") or, with literal, text typed as is.
    void Keys(const std::string& keys, bool literal = false) {
        Run(std::string("send-keys -t t ") + (literal ? "-l " : "") + Quote(keys));
    }
    std::string Screen() { return Output("capture-pane -p -t t"); }
    void Resize(int columns, int rows) {
        Run("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }
    std::string Title() { return Output("display-message -p -t t '#{pane_title}'"); }
    std::string PanePid() { return Output("display-message -p -t t '#{pane_pid}'"); }

    // Waits up to `seconds` for the screen to satisfy `done`; the last screen is kept in `last`.
    bool WaitFor(const std::function<bool(const std::string&)>& done, double seconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            last = Screen();
            if (done(last))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    bool WaitForText(const std::string& text, double seconds = 10) {
        return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                       seconds);
    }

    std::string last;

  private:
    static std::string Quote(const std::string& s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    std::string Base() const { return "tmux -u -L " + socket_ + " -f /dev/null "; }
    void Run(const std::string& args) { Output(args); }
    std::string Output(const std::string& args) {
        std::string out;
        if (FILE* p = popen((Base() + args + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
                out.append(buffer, n);
            pclose(p);
        }
        return out;
    }

    static inline int counter_ = 0;
    std::string socket_;
};
