// The real Pelterhub run as a child process: with no terminal, standard input a pipe the test
// writes to, standard output and error collected; or on a pseudo-terminal of its own. Off a
// terminal its log lines carry time stamps, which the line reading takes off.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Waits until UDP port 6000 is free on every address, which a relay or test of another program
// on this machine may hold for a moment; false if it stays taken.
bool WaitUntilPortFree();

struct RelayOptions {
    // Standard input, output and error on a pseudo-terminal (80 by 24) whose session the relay
    // leads, instead of pipes: the test types into it and collects what is drawn on it.
    bool onTerminal = false;
    // Started with hang-ups ignored, as nohup starts it.
    bool ignoreHangUps = false;
    // Standard output passed for the journal's stream (JOURNAL_STREAM names it), so its lines
    // come without time stamps.
    bool outputIsJournal = false;
    std::vector<std::string> arguments{};
};

class RelayProcess {
  public:
    explicit RelayProcess(RelayOptions options = {});
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    void Type(const std::string& bytes);
    // Waits until the relay has read everything typed so far (through the pipe).
    bool WaitInputRead(double seconds = 10);
    void CloseInput();
    // Stops reading standard output, which then fills up as behind a stalled reader, and goes on.
    void PauseOutput();
    void ResumeOutput();
    // Closes the test's end of standard output: its reader is gone. On a terminal, the input goes
    // with it and the terminal hangs up.
    void CloseOutput();
    void Signal(int signal);
    // The exit code, or -1 when it did not end normally within `seconds`.
    int WaitExit(double seconds = 10);
    bool Running();
    pid_t Pid() const { return pid_; }

    // Waits for a whole line of standard output equal to `line`, after its time stamp.
    bool WaitForLine(const std::string& line, double seconds = 10);
    // Waits for `text` anywhere in standard output: on a terminal, among what was drawn.
    bool WaitForText(const std::string& text, double seconds = 10);
    bool WaitForError(const std::string& text, double seconds = 10);
    // The lines of standard output without their time stamps; a line that lacks the stamp it
    // should have is marked so, and equals no text the relay logs.
    std::vector<std::string> Lines();
    std::string Output();
    std::string Errors();

  private:
    void StartWithPipes(const RelayOptions& options);
    void StartOnTerminal(const RelayOptions& options);
    std::string Text(const std::string& line) const;
    // Standard output (`paused` and `closing` apply) or standard error, until its end.
    void Collect(int fd, std::string* into, bool isOutput);
    bool WaitFor(const std::string& stream, const std::function<bool(const std::string&)>& done,
                 double seconds);

    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
    bool exited_ = false;
    bool onTerminal_ = false;
    bool stamped_ = false;
    bool outputPaused_ = false;
    bool outputClosing_ = false;
    bool outputClosed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::string errors_;
    std::thread outReader_;
    std::thread errReader_;
};
