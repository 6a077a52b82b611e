/*
 * Runs the relay as a child process, on three pipes or on a pseudo-terminal, and lets a test type
 * to it, read it and end it. Background threads append what the child writes to strings guarded by
 * one mutex, and signal a condition variable that the waiting calls sleep on. The same mutex
 * guards the flags that pause or close the output. Input and the child's exit state are handled
 * without it, so those calls belong on one thread.
 */
#include "relay_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <string_view>

#include "game_port.h"

namespace {

constexpr int kCollectTurnMilliseconds = 50;

// A log line's time stamp, d for a digit: "2026-12-21T03:40:12.345 ".
constexpr std::string_view kStampShape = "dddd-dd-ddTdd:dd:dd.ddd ";

// The child's command line and environment, made before the fork, since the child of a
// threaded process should do little more than exec.
struct Command {
    // Owns the text that both pointer lists refer to. Moving a Command keeps the pointers good; a
    // copy's pointers would still refer to the original's strings.
    std::vector<std::string> entries;
    std::vector<char*> arguments;
    std::vector<char*> environment;
};

// The relay with the options' arguments, in this process's environment with TERM naming a
// terminal that ncurses knows when on a terminal, and JOURNAL_STREAM as given (none if empty).
Command MakeCommand(const RelayOptions& options, const std::string& journalStream) {
    Command c;
    c.entries.emplace_back(PELTERHUB);
    c.entries.insert(c.entries.end(), options.arguments.begin(), options.arguments.end());
    size_t argumentCount = c.entries.size();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view e(*entry);
        // Inherited values are left out, so the options alone decide what the relay sees, even
        // when the tests themselves run under the journal.
        if (!e.starts_with("JOURNAL_STREAM=") && !(options.onTerminal && e.starts_with("TERM=")))
            c.entries.emplace_back(e);
    }
    if (options.onTerminal)
        c.entries.emplace_back("TERM=xterm");
    if (!journalStream.empty())
        c.entries.emplace_back("JOURNAL_STREAM=" + journalStream);
    // Pointers are taken only once the entries are complete, since a growing vector moves its
    // strings. With one option argumentCount is 2: entries 0 and 1 become arguments, the rest
    // environment.
    for (size_t i = 0; i < c.entries.size(); ++i)
        (i < argumentCount ? c.arguments : c.environment).push_back(c.entries[i].data());
    c.arguments.push_back(nullptr);
    c.environment.push_back(nullptr);
    return c;
}

// What the child becomes, with a parent-death signal so that a crashed test leaves no relay
// holding the port.
[[noreturn]] void ExecRelay(const Command& command, bool ignoreHangUps) {
    // Linux sends this signal when the thread that forked ends, not just the whole process, so a
    // RelayProcess should be created on a thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An ignored signal stays ignored across execve, whereas a handler would be reset.
    if (ignoreHangUps)
        signal(SIGHUP, SIG_IGN);
    execve(PELTERHUB, command.arguments.data(), command.environment.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
}

// "device:inode" of the file that `fd` is open on, as the journal names its stream.
std::string StreamName(int fd) {
    struct stat file {};
    fstat(fd, &file);
    return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

bool IsStamp(std::string_view text) {
    if (text.size() < kStampShape.size())
        return false;
    // Checks only the start of the text. The cast is needed because isdigit is undefined for
    // negative char values.
    for (size_t i = 0; i < kStampShape.size(); ++i)
        if (kStampShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                                  : text[i] != kStampShape[i])
            return false;
    return true;
}

bool PortFree() {
    // The temporary takes the port and gives it up within this statement, so the answer holds for
    // that moment only.
    return e2e::GamePortHeld().Held();
}

}  // namespace

bool WaitUntilPortFree() {
    for (int i = 0; i < 100; ++i) {
        if (PortFree())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

RelayProcess::RelayProcess(RelayOptions options)
    : onTerminal_(options.onTerminal), stamped_(!options.onTerminal && !options.outputIsJournal) {
    if (options.onTerminal)
        StartOnTerminal(options);
    else
        StartWithPipes(options);
}

void RelayProcess::StartWithPipes(const RelayOptions& options) {
    // Closed on exec, so no child keeps another's pipes open.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    // The pipe's own name goes into JOURNAL_STREAM, so it matches what the child finds on its
    // standard output.
    Command command = MakeCommand(options, options.outputIsJournal ? StreamName(out[1]) : "");
    pid_ = fork();
    if (pid_ == 0) {
        // Descriptors made by dup2 do not inherit close-on-exec, so these three survive the exec
        // while the originals close.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        ExecRelay(command, options.ignoreHangUps);
    }
    // The child's ends must be closed here; while this process held a write end, the readers would
    // not see the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    outReader_ = std::thread([this, fd = out[0]] { Collect(fd, &output_, true); });
    errReader_ = std::thread([this, fd = err[0]] { Collect(fd, &errors_, false); });
}

void RelayProcess::StartOnTerminal(const RelayOptions& options) {
    Command command = MakeCommand(options, "");
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int terminal = -1;
    pid_ = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid_ == 0)
        ExecRelay(command, options.ignoreHangUps);
    if (pid_ < 0)
        return;
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    // A second descriptor for the same terminal, so that CloseInput and the collecting thread each
    // close their own. The terminal hangs up once both are closed.
    input_ = fcntl(terminal, F_DUPFD_CLOEXEC, 0);
    outReader_ = std::thread([this, terminal] { Collect(terminal, &output_, true); });
}

RelayProcess::~RelayProcess() {
    // The child is killed and reaped first, which ends its error stream and so lets errReader_
    // finish. The closing flag then releases an output reader that may be paused, or the join
    // would not return.
    if (Running()) {
        Signal(SIGKILL);
        WaitExit();
    }
    CloseInput();
    {
        std::lock_guard lock(mutex_);
        outputClosing_ = true;
    }
    changed_.notify_all();
    if (outReader_.joinable())
        outReader_.join();
    if (errReader_.joinable())
        errReader_.join();
}

void RelayProcess::Collect(int fd, std::string* into, bool isOutput) {
    char buffer[4096];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Only the output can be paused or closed early; errors are read until their stream
            // ends.
            changed_.wait(lock, [&] { return !isOutput || !outputPaused_ || outputClosing_; });
            if (isOutput && outputClosing_)
                break;
        }
        // Waits in short turns, so that a pause or close is taken up soon.
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, kCollectTurnMilliseconds);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        // Zero means the end of a pipe; a terminal whose other side is gone reports an error
        // instead. Both end the loop.
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::lock_guard lock(mutex_);
        into->append(buffer, static_cast<size_t>(n));
        changed_.notify_all();
    }
    close(fd);
    // Set after the descriptor is closed, so CloseOutput, which waits for it, returns with the
    // reader truly gone.
    std::lock_guard lock(mutex_);
    if (isOutput)
        outputClosed_ = true;
    changed_.notify_all();
}

void RelayProcess::Type(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = write(input_, bytes.data(), bytes.size());
}

// Asks how many typed bytes are still in the pipe. Zero means the relay has taken them, not that
// it has acted on them.
bool RelayProcess::WaitInputRead(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int unread = 1; ioctl(input_, FIONREAD, &unread) == 0 && unread > 0;) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void RelayProcess::CloseInput() {
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

// A collector already past its check may still do one more read before it stops.
void RelayProcess::PauseOutput() {
    std::lock_guard lock(mutex_);
    outputPaused_ = true;
}

void RelayProcess::ResumeOutput() {
    {
        std::lock_guard lock(mutex_);
        outputPaused_ = false;
    }
    changed_.notify_all();
}

void RelayProcess::CloseOutput() {
    if (onTerminal_)
        CloseInput();
    std::unique_lock lock(mutex_);
    outputClosing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return outputClosed_; });
}

void RelayProcess::Signal(int signal) {
    // kill with 0 or -1 would reach a whole group of processes, so a pid that is not positive is
    // skipped.
    if (pid_ > 0)
        kill(pid_, signal);
}

bool RelayProcess::Running() {
    if (exited_ || pid_ <= 0)
        return false;
    // A child can be reaped only once, so the result is remembered and its pid is not queried
    // again.
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

int RelayProcess::WaitExit(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // -1 covers both a relay still running at the deadline and one ended by a signal.
    if (!exited_ || !WIFEXITED(status_))
        return -1;
    return WEXITSTATUS(status_);
}

std::string RelayProcess::Text(const std::string& line) const {
    if (!stamped_)
        return line;
    // The marker keeps an unstamped line from matching the expected text.
    return IsStamp(line) ? line.substr(kStampShape.size()) : "(no time stamp) " + line;
}

std::vector<std::string> RelayProcess::Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);)
        lines.push_back(Text(line));
    return lines;
}

bool RelayProcess::WaitFor(const std::string& stream,
                           const std::function<bool(const std::string&)>& done, double seconds) {
    // `done` runs with the mutex held, so it must not call Output or Lines, which lock it again.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return done(stream); });
}

bool RelayProcess::WaitForLine(const std::string& line, double seconds) {
    return WaitFor(
        output_,
        [&](const std::string& s) {
            std::istringstream in(s);
            // Reaching the end of the text here means the line has no newline yet, so a
            // half-received line does not match.
            for (std::string written; std::getline(in, written);)
                if (!in.eof() && Text(written) == line)
                    return true;
            return false;
        },
        seconds);
}

bool RelayProcess::WaitForText(const std::string& text, double seconds) {
    return WaitFor(
        output_, [&](const std::string& s) { return s.find(text) != std::string::npos; }, seconds);
}

bool RelayProcess::WaitForError(const std::string& text, double seconds) {
    return WaitFor(
        errors_, [&](const std::string& s) { return s.find(text) != std::string::npos; }, seconds);
}

std::string RelayProcess::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string RelayProcess::Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}
