// A program the benchmark starts and watches: its standard output is read line by line, its
// standard input stays open (a relay without a terminal reads its operator's lines there).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class ChildProcess {
  public:
    // Starts `argv[0]` with the arguments in `directory` (unchanged when empty).
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& directory = "");
    // Ends the program (SIGTERM, then SIGKILL) if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits for a whole output line equal to `line`.
    bool WaitForLine(const std::string& line, double seconds);
    std::string Output();
    // Asks the program to end and waits for it; its exit code, or -1.
    int Stop(double seconds = 5);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::thread reader_;
};

}  // namespace bench
