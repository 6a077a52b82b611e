/*
 * Sets up the world, reads its clock and draws it. The constructor records the room once in a
 * display list, which DrawScene replays each frame before the player, the active remote players
 * and the bullets, with the heads-up display last.
 */
#include "world/game.h"

#include "render/driver_memory.h"
#include "scene/sphere_batch.h"
#include "win32/kernel.h"

Game::Game(InputManager* inputManager, NetConnection* connection)
    : camera(nullptr),
      orbitAngle(0),
      zoomRate(0),
      roomList(0),
      input(nullptr),
      net(nullptr),
      player(nullptr) {
    KeepDriverMemory();
    step = 0.6f;
    player = new Player(Point3(5, 1, 5), "player.tga");
    camera = new Camera(0, 0, -1, 0, 0, 0);
    input = inputManager;
    hud.BuildFont("Arial", 30);
    orbitAngle = 90.0;
    zoomRate = 0.0;
    joinState = NOT_JOINED;
    roomList = glGenLists(1);
    glNewList(roomList, GL_COMPILE);
    room.Build();
    glEndList();
    ammo = 10;
    hud.SetAmmo(10);
    glDisable(GL_TEXTURE_2D);
    camera->SetView(-3, 10, -3, 0, 0, 0);
    // The manager has to exist before the first Load; the other two clips share it.
    sounds[0].EnsureSoundManager();
    sounds[0].Load("luger.wav", true);
    sounds[1].Load("clickfast.wav", false);
    sounds[2].Load("loadclip.wav", false);
    net = connection;
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    counterFrequency = value.QuadPart != 0 ? value.QuadPart : 1;
    UpdateClock();
}

Game::~Game() {
    // The input manager and the connection belong to the caller and are left alone.
    delete player;
    delete camera;
}

void Game::UpdateClock() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    now = value.QuadPart;
}

void Game::DrawScene() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->Look();
    glCallList(roomList);
    player->Render();
    {
        SphereBatch others;
        for (const RemotePlayer& remote : remotePlayers)
            if (remote.IsActive())
                others.Draw(remote);
    }
    bullets.Draw();
    // The current colour persists in OpenGL, so it is set to white before the display is drawn.
    glColor3f(1, 1, 1);
    hud.Draw();
}
