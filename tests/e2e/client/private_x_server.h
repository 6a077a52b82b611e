// An X server of the test's own, which the test may take away while a game is shown on it.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

class PrivateXServer {
  public:
    // Starts Xvfb on a display number it finds free itself and waits until it takes clients.
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Name() const { return name_; }
    // Shuts the server down, which breaks every client's connection.
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace e2e
