// What a message from the relay does to the world. Runs on the main thread, at the start of a
// frame, so the bullets and players it makes have the GL context and nothing is drawn meanwhile.
#include <type_traits>

#include "world/game.h"

namespace {

Point3 PointOf(const WireVector3& v) {
    return Point3(v.x, v.y, v.z);
}

}  // namespace

void Game::ApplyGameMessage(const AnyGameMessage& message, DPNID sender) {
    std::visit(
        [&](const auto& m) {
            using Message = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<Message, BulletMessage>) {
                Vector3 direction(m.direction.x, m.direction.y, m.direction.z);
                bullets.Add(Bullet(PointOf(m.origin), direction.Normalized()));
                sounds[0].Play();
            } else if constexpr (std::is_same_v<Message, MoveMessage>) {
                for (RemotePlayer& remote : remotePlayers)
                    if (remote.GetId() == sender)
                        remote.SetPosition(PointOf(m.position));
            } else if constexpr (std::is_same_v<Message, JoinMessage>) {
                for (RemotePlayer& remote : remotePlayers) {
                    if (remote.IsActive())
                        continue;
                    remote = RemotePlayer(PointOf(m.position), "otherplayer.tga", sender);
                    break;
                }
            } else if constexpr (std::is_same_v<Message, LeaveMessage>) {
                for (RemotePlayer& remote : remotePlayers)
                    if (remote.GetId() == sender)
                        remote.SetActive(false);
            }
        },
        message);
}
