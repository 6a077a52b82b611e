/*
 * Forks a program with its standard input and output on pipes and gathers what it prints. A reader
 * thread appends each chunk to output_ under mutex_ and wakes the waiting calls, which search
 * everything printed since the start. The process state (pid_, reaped_, status_) is not under that
 * mutex, so calls that check or end the program belong on one thread.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace bench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& directory,
                           std::size_t addressSpaceBytes) {
    int in[2], out[2];
    // On failure pid_ keeps its -1, which Running reports as false and Ending as "never started".
    if (argv.empty() || pipe(in) != 0 || pipe(out) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // an interrupted benchmark leaves nothing running
        if (addressSpaceBytes != 0) {
            const rlimit cap{addressSpaceBytes, addressSpaceBytes};
            setrlimit(RLIMIT_AS, &cap);
        }
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // The child must drop its copy of in[1], or its standard input could never reach end of
        // file.
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (directory.empty() || chdir(directory.c_str()) == 0)
            execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held this writing end, the reader would never see end of file.
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        close(fd);
    });
}

ChildProcess::~ChildProcess() {
    // The reader's loop ends once the writing end of the pipe is closed, so the program is stopped
    // before the join.
    Stop();
    if (input_ >= 0)
        close(input_);
    if (reader_.joinable())
        reader_.join();
}

bool ChildProcess::WaitForLine(const std::string& line, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        // The added line break lets the very first line match; a last line still without its break
        // does not count.
        return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
    });
}

bool ChildProcess::WaitForText(const std::string& text, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return output_.find(text) != std::string::npos; });
}

std::string ChildProcess::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

bool ChildProcess::Running() {
    // A child can be waited for only once: a second waitpid would fail and make an ended program
    // look as if it ran.
    if (pid_ <= 0 || reaped_)
        return false;
    reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return !reaped_;
}

std::string ChildProcess::Ending() {
    if (pid_ <= 0)
        return "never started";
    if (Running())
        return "";
    if (WIFEXITED(status_))
        return "exit code " + std::to_string(WEXITSTATUS(status_));
    const int signal = WTERMSIG(status_);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

int ChildProcess::Stop(double seconds) {
    if (!Running())
        return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // waitpid returns 0 as long as the child runs, so the loop polls every 5 ms until it ends or
    // the time is up.
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped_ = true;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace bench
