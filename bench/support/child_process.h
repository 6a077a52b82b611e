// A program the benchmark starts and watches: its standard output is read line by line, its
// standard input stays open (a relay without a terminal reads its operator's lines there).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class ChildProcess {
  public:
    // Starts `argv[0]` with the arguments in `directory` (unchanged when empty), with at most
    // `addressSpaceBytes` of address space when not 0: a program that would grow without end
    // fails its allocations there instead of taking the machine's memory.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& directory = "",
                          std::size_t addressSpaceBytes = 0);
    // Ends the program (SIGTERM, then SIGKILL) if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits for a whole output line equal to `line`.
    bool WaitForLine(const std::string& line, double seconds);
    // Waits for `text` anywhere in the output.
    bool WaitForText(const std::string& text, double seconds);
    std::string Output();
    // False once the program ended, on its own or by Stop.
    bool Running();
    // How the program ended: "exit code 0", "killed by signal 9 (Killed)"; empty while it runs.
    std::string Ending();
    // Asks the program to end and waits for it; its exit code, or -1.
    int Stop(double seconds = 5);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::thread reader_;
};

}  // namespace bench
