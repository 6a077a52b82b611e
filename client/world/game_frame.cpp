// One frame of play: the world as the last frame left it is drawn, then the keys act.
#include "dinput/dinput.h"
#include "net/net_connection.h"
#include "world/game.h"

namespace {

// Two seconds on a counter running at 10 MHz; the wait gets shorter on a faster one.
constexpr LONGLONG kJoinAnnouncementDelay = 20'000'000;  // raw counter ticks
constexpr int kMoveUpdatesPerSecond = 15;
constexpr double kZoomRate = 0.05;
constexpr double kOrbitDegreesPerFrame = 2.0;
constexpr float kAim = 1.5f;

WireVector3 Wire(const Point3& p) {
    return {p[0], p[1], p[2]};
}
WireVector3 Wire(const Vector3& v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

void Game::RunFrame() {
    ApplyReceivedMessages();
    UpdateClock();
    DrawScene();

    const unsigned char* keys = input->keys;
    // Taken before Move: shots start here, and the camera later follows by the difference.
    Point3 startPosition = player->GetPosition();
    Vector3 moveVector = player->GetDirection();
    double walkSpeed = player->GetSpeed();
    Vector3 aim(0, 0, 0);

    if (keys[DIK_F4] && keys[DIK_LMENU])
        PostQuitMessage(0);

    if (keys[DIK_DOWN])
        zoomRate = -kZoomRate;
    // Up wins when both keys are held, and with neither the rate returns to 0.
    if (keys[DIK_UP])
        zoomRate = kZoomRate;
    else if (!keys[DIK_DOWN])
        zoomRate = 0;
    camera->Zoom(zoomRate);

    // The state leaves NOT_JOINED at once, so holding F6 does not ask again.
    if (keys[DIK_F6] && joinState == NOT_JOINED) {
        net->hrJoinGame();
        joinState = JOIN_PENDING;
        joinRequestTime = now;
    }

    struct Walk {
        DWORD key;
        Vector3 direction;
    };
    static const Walk walks[] = {{DIK_A, Vector3(1, 0, 0)},
                                 {DIK_W, Vector3(0, 0, 1)},
                                 {DIK_S, Vector3(0, 0, -1)},
                                 {DIK_D, Vector3(-1, 0, 0)}};
    bool walking = false;
    for (const Walk& walk : walks) {
        if (!keys[walk.key])
            continue;
        // Each held key adds its unit vector and the sum is scaled back to walkSpeed, so diagonals
        // are no faster. At speed 1 from rest, A gives (1, 0, 0) and W then makes it about (0.71,
        // 0, 0.71).
        moveVector = (moveVector + walk.direction).Normalized() * walkSpeed;
        walking = true;
    }

    if (keys[DIK_R]) {
        ammo = 30;
        hud.SetAmmo(30);
        sounds[2].Play();
    }

    if (keys[DIK_J])
        aim = Vector3(kAim, 0, 0);
    if (keys[DIK_I])
        aim += Vector3(0, 0, kAim);
    if (keys[DIK_K])
        aim += Vector3(0, 0, -kAim);
    if (keys[DIK_L])
        aim += Vector3(-kAim, 0, 0);
    if (aim.Length() != 0)
        Fire(startPosition, aim, bulletFireRate);

    if (!walking)
        moveVector = Vector3(0, 0, 0);
    player->SetDirection(moveVector);
    player->Move(step);
    SendPosition();

    Point3 p = player->GetPosition();
    camera->SetView(camera->EyeX() + (p[0] - startPosition[0]), camera->EyeY(),
                    camera->EyeZ() + (p[2] - startPosition[2]), p[0], p[1], p[2]);
    bullets.Update(step);

    if (keys[DIK_LEFT])
        orbitAngle -= kOrbitDegreesPerFrame;
    if (keys[DIK_RIGHT])
        orbitAngle += kOrbitDegreesPerFrame;
    // Orbit keeps the horizontal radius but computes x and z afresh from the angle, so it has to
    // follow SetView, which moves the target.
    camera->Orbit(orbitAngle);
}

void Game::ApplyReceivedMessages() {
    std::vector<ReceivedMessage> received;
    net->TakeReceived(received);
    for (const ReceivedMessage& r : received)
        ApplyGameMessage(r.message, r.sender);
}

// The shot itself appears when the relay's echo of it arrives.
void Game::Fire(const Point3& origin, const Vector3& aim, double fireRate) {
    // At 10,000,000 ticks a second and a rate of 5, shots must be more than 2,000,000 ticks apart.
    if (!(static_cast<double>(now) >
          static_cast<double>(lastShotTime) + counterFrequency / fireRate))
        return;
    if (ammo > 0) {
        --ammo;
        BulletMessage shot = MakeBulletMessage(Wire(origin), Wire(aim));
        net->Send(&shot.header);
        lastShotTime = now;
        hud.SetAmmo(ammo);
    } else {
        sounds[1].Play();
    }
}

void Game::SendPosition() {
    WireVector3 position = Wire(player->GetPosition());
    // The join is announced once, when the delay after the request has passed; moves go out only
    // from later frames.
    if (joinState == JOIN_PENDING && joinRequestTime + kJoinAnnouncementDelay < now) {
        joinState = JOINED;
        JoinMessage join = MakeJoinMessage(position);
        net->Send(&join.header);
    } else if (joinState == JOINED &&
               now - lastMoveSendTime > counterFrequency / kMoveUpdatesPerSecond) {
        // At 10,000,000 ticks a second the integer division gives 666,666, the gap a move has to
        // exceed.
        MoveMessage move = MakeMoveMessage(position);
        net->Send(&move.header);
        lastMoveSendTime = now;
    }
}
