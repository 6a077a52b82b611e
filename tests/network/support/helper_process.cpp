/*
 * Programs are started with fork and exec, in another network namespace when one is named.
 * RunCommand waits for the exit code, while HelperProcess keeps the child and its input pipe until
 * destruction, then closes the pipe, sends SIGTERM and waits.
 */
#include "helper_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace netbed {

namespace {

// Forks `command` with `input` as its standard input and no output. Everything the child needs
// is made before the fork, since the parent may have threads.
pid_t Start(const std::vector<std::string>& command, const std::string& netns, int input) {
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int target = netns.empty() ? -1 : open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (!netns.empty() && target < 0)
        return -1;
    int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Joined before exec, so that the program's first socket or tap already belongs to the
        // namespace.
        if (target >= 0 && setns(target, CLONE_NEWNET) != 0)
            _exit(126);
        // dup2 clears close-on-exec on the copies, so these three streams outlast exec while the
        // descriptors they came from close.
        dup2(input >= 0 ? input : quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (target >= 0)
        close(target);
    close(quiet);
    return pid;
}

}  // namespace

int RunCommand(const std::vector<std::string>& command, const std::string& netns) {
    pid_t pid = Start(command, netns, -1);
    int status = 0;
    // A program that cannot be executed still ends normally, with 127; -1 stands for a failed
    // start or death by a signal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

HelperProcess::HelperProcess(const std::vector<std::string>& command, const std::string& netns) {
    int ends[2];
    // Without O_CLOEXEC, helpers would inherit the write end, and closing it here would no longer
    // give end of file.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    pid_ = Start(command, netns, ends[0]);
    close(ends[0]);
    console_ = ends[1];
}

HelperProcess::~HelperProcess() {
    if (console_ >= 0)
        close(console_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool HelperProcess::Running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

}  // namespace netbed
