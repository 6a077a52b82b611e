// Another player as this client knows it: an entry of the game's fixed table.
#pragma once

#include "pelter8/dplay8.h"
#include "scene/player.h"

class RemotePlayer : public Player {
  public:
    // An empty table entry.
    RemotePlayer() = default;
    // A player that has just joined: active, drawn with `textureFile`.
    RemotePlayer(Point3 position, const char* textureFile, DPNID playerId);

    bool IsActive() const { return active; }
    void SetActive(bool isActive) { active = isActive; }
    DPNID GetId() const { return id; }

  private:
    DPNID id = 0;
    bool active = false;
};
