#include "relay_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace {

constexpr unsigned short kPort = 6000;

bool PortFree() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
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

RelayProcess::RelayProcess() {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test must not leave a relay holding the port
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execl(PELTERHUB, PELTERHUB, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    outReader_ = std::thread([this, fd = out[0]] { Collect(fd, &output_); });
    errReader_ = std::thread([this, fd = err[0]] { Collect(fd, &errors_); });
}

RelayProcess::~RelayProcess() {
    if (Running()) {
        Signal(SIGKILL);
        WaitExit();
    }
    CloseInput();
    if (outReader_.joinable())
        outReader_.join();
    if (errReader_.joinable())
        errReader_.join();
}

void RelayProcess::Collect(int fd, std::string* into) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        into->append(buffer, static_cast<size_t>(n));
        changed_.notify_all();
    }
    close(fd);
}

void RelayProcess::Type(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = write(input_, bytes.data(), bytes.size());
}

void RelayProcess::CloseInput() {
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

void RelayProcess::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

bool RelayProcess::Running() {
    if (exited_ || pid_ <= 0)
        return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

int RelayProcess::WaitExit(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!exited_ || !WIFEXITED(status_))
        return -1;
    return WEXITSTATUS(status_);
}

std::vector<std::string> RelayProcess::Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool RelayProcess::WaitForLine(const std::string& line, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
    });
}

bool RelayProcess::WaitForError(const std::string& text, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return errors_.find(text) != std::string::npos; });
}

std::string RelayProcess::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string RelayProcess::Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}
