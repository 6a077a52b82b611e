#include "private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

namespace e2e {

namespace {

constexpr int kStartMilliseconds = 30000;

// Xvfb writes its display number and a line end to this pipe once it takes clients; a server
// that fails closes the pipe instead.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, kStartMilliseconds) == 1 && read(fd, &c, 1) == 1 &&
           std::isdigit(static_cast<unsigned char>(c)))
        number += c;
    return c == '\n' ? number : "";
}

}  // namespace

PrivateXServer::PrivateXServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    std::string displayFd = std::to_string(pipeEnds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies takes its server along.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeEnds[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string number = pid_ > 0 ? ReadDisplayNumber(pipeEnds[0]) : "";
    close(pipeEnds[0]);
    if (number.empty())
        Stop();
    else
        name_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    Stop();
}

void PrivateXServer::Stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace e2e
