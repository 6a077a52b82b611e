/*
 * Builds the Player part first, then marks the entry active under its id.
 */
#include "scene/remote_player.h"

RemotePlayer::RemotePlayer(Point3 position, const char* textureFile, DPNID playerId)
    : Player(position, textureFile), id(playerId), active(true) {}
