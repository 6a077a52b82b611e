// UDP port 6000 held by the test itself, as another relay would hold it; also the probe of
// whether the port is free.
#pragma once

#include <string>

namespace e2e {

class GamePortHeld {
  public:
    // On `host`, or on every address when empty.
    explicit GamePortHeld(const std::string& host = "");
    ~GamePortHeld();
    GamePortHeld(const GamePortHeld&) = delete;
    GamePortHeld& operator=(const GamePortHeld&) = delete;

    // False when someone else holds the port there.
    bool Held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

}  // namespace e2e
