// The game's one world: camera, player, bullets, other players, heads-up display, room, sounds,
// the clock, the ammunition and the state of joining the network game.
#pragma once

#include <GL/gl.h>

#include "common/game_message.h"
#include "render/hud.h"
#include "scene/room.h"
#include "render/texture_library.h"
#include "scene/bullet_list.h"
#include "scene/player.h"
#include "scene/remote_player.h"
#include "sound/sound_clip.h"
#include "world/camera.h"
#include "world/input_manager.h"

class NetConnection;

constexpr int NOT_JOINED = 0;
constexpr int JOIN_PENDING = 1;
constexpr int JOINED = 2;

class Game {
  public:
    static constexpr int kRemotePlayers = 20;

    // Needs the GL context current on the calling thread.
    Game(InputManager* input, NetConnection* net);
    // The game lives as long as the program; tests make and drop their own.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // One frame: received messages, clock, drawing, keys, movement, firing, network, camera.
    void RunFrame();
    void DrawScene();
    void UpdateClock();
    // Applies one received message from `sender`; see game_messages.cpp.
    void ApplyGameMessage(const AnyGameMessage& message, DPNID sender);

    // Read by tests and the heads-up display.
    int Ammo() const { return ammo; }
    int JoinState() const { return joinState; }
    const Player& LocalPlayer() const { return *player; }
    const Camera& View() const { return *camera; }
    const BulletList& Bullets() const { return bullets; }
    const RemotePlayer& Remote(int slot) const { return remotePlayers[slot]; }

  private:
    void ApplyReceivedMessages();
    void Fire(const Point3& origin, const Vector3& aim, double fireRate);
    void SendPosition();

    // First, since the spheres and quads below point into them: the textures and meshes of the
    // game's context live as long as the game, and a game in a later context gets its own.
    std::shared_ptr<TextureLibrary> textures = PerContext<TextureLibrary>::Hold();
    std::shared_ptr<SphereMesh::Set> meshes = PerContext<SphereMesh::Set>::Hold();
    const double bulletFireRate = Bullet().GetFireRate();
    Camera* camera;
    double orbitAngle;
    double zoomRate;
    GLuint roomList;
    InputManager* input;
    NetConnection* net;
    Player* player;
    Hud hud;
    Room room;
    BulletList bullets;
    SoundClip sounds[3];
    LONGLONG counterFrequency = 1;
    LONGLONG now = 0;
    float step;
    LONGLONG lastShotTime = 0;
    int ammo = 10;
    int joinState = NOT_JOINED;
    LONGLONG joinRequestTime = 0;
    LONGLONG lastMoveSendTime = 0;
    RemotePlayer remotePlayers[kRemotePlayers];
};
