// What a message from the relay does to the world. Runs on the main thread, at the start of a
// frame, so the bullets and players it makes have the GL context and nothing is drawn meanwhile.
#include <variant>

#include "common/overloaded.h"
#include "world/game.h"

namespace {

Point3 PointOf(const WireVector3& v) {
    return Point3(v.x, v.y, v.z);
}

}  // namespace

void Game::ApplyGameMessage(const AnyGameMessage& message, DPNID sender) {
    std::visit(Overloaded{
                   [&](const BulletMessage& m) {
                       Vector3 direction(m.direction.x, m.direction.y, m.direction.z);
                       bullets.Add(Bullet(PointOf(m.origin), direction.Normalized()));
                       sounds[0].Play();
                   },
                   [&](const MoveMessage& m) {
                       for (RemotePlayer& remote : remotePlayers)
                           if (remote.GetId() == sender)
                               remote.SetPosition(PointOf(m.position));
                   },
                   [&](const JoinMessage& m) {
                       for (RemotePlayer& remote : remotePlayers) {
                           if (remote.IsActive())
                               continue;
                           remote = RemotePlayer(PointOf(m.position), "otherplayer.tga", sender);
                           break;
                       }
                   },
                   [&](const LeaveMessage&) {
                       for (RemotePlayer& remote : remotePlayers)
                           if (remote.GetId() == sender)
                               remote.SetActive(false);
                   },
                   [](const TextMessage&) {},  // the game shows no text from the relay
               },
               message);
}
