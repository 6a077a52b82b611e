// The real Pelterhub run as a child process with no terminal: standard input a pipe the test
// writes to, standard output and error collected.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Waits until UDP port 6000 is free on every address, which a relay or test of another program
// on this machine may hold for a moment; false if it stays taken.
bool WaitUntilPortFree();

class RelayProcess {
  public:
    RelayProcess();
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    void Type(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);
    // The exit code, or -1 when it did not end normally within `seconds`.
    int WaitExit(double seconds = 10);
    bool Running();
    pid_t Pid() const { return pid_; }

    // Waits for a whole line of standard output equal to `line`.
    bool WaitForLine(const std::string& line, double seconds = 10);
    bool WaitForError(const std::string& text, double seconds = 10);
    std::vector<std::string> Lines();
    std::string Output();
    std::string Errors();

  private:
    void Collect(int fd, std::string* into);

    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
    bool exited_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::string errors_;
    std::thread outReader_;
    std::thread errReader_;
};
