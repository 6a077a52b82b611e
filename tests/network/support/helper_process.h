// The programs the bed is made of (switches, wires, plugs, ip, nft), run in a named network
// namespace or in the caller's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace netbed {

// Runs `command` to its end with no output; its exit code, or -1 when it did not end normally.
int RunCommand(const std::vector<std::string>& command, const std::string& netns = "");

// A program that runs for the bed's life. Its standard input is a pipe held open by the bed,
// since the switches and wires take their console from it and end on its end of file. It is
// killed with the thread that started it, so a crashed test leaves none behind.
class HelperProcess {
  public:
    explicit HelperProcess(const std::vector<std::string>& command, const std::string& netns = "");
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Running();

  private:
    pid_t pid_ = -1;
    int console_ = -1;
};

}  // namespace netbed
