// The game's frame as the loop runs it (the frame, glFlush, SwapBuffers), at 800 by 600 with
// swap interval 0, against a lean renderer of the same scene in the same window, frames of each
// taking turns. The lean renderer draws the spheres nearest first from vertex buffers, with the
// state they share set once, their far halves culled and those out of view left out, then the
// room and the display. It replays the room's images every frame, as the game must; beside it
// run the same with the images uploaded once, which GL would allow, and the same drawing the
// room first, in the game's order. Pixels are compared with the game's. Players and bullets
// arrive as the network thread hands them over: through the connection's message handler. Then
// the game's memory and GL textures after 100,000 received bullets against after 1,000.
#define GL_GLEXT_PROTOTYPES
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame_pixels.h"
#include "gl_textures.h"
#include "net/net_connection.h"
#include "report.h"
#include "room_lists.h"
#include "scene/view_volume.h"
#include "shell/main_window.h"
#include "wgl/wgl.h"
#include "win32/sdl/install.h"
#include "world/game.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
constexpr int kTurnsPerRound = 4;
constexpr int kFramesPerTurn = 8;

template <typename Message>
void Deliver(NetConnection& net, const Message& message, DPNID sender) {
    DPNMSG_RECEIVE receive{};
    receive.dwSize = sizeof receive;
    receive.dpnidSender = sender;
    receive.pReceiveData = reinterpret_cast<BYTE*>(const_cast<Message*>(&message));
    receive.dwReceiveDataSize = sizeof message;
    NetConnection::NetMessageHandler(&net, DPN_MSGID_RECEIVE, &receive);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Present() {
    glFlush();
    SwapBuffers(mainDC);
    glFinish();
}

// A game with `remotes` other players standing in view and `liveBullets` flying: each frame
// the shots that ran out are fired again. Every shot leaves from a point of its own, as shots
// leave moving players in play, so no two bullets coincide.
class Play {
  public:
    Play(int remotes, int liveBullets) : game_(&input_, &net_), liveBullets_(liveBullets) {
        for (int i = 0; i < remotes; ++i) {
            float x = -10.0f + 30.0f * static_cast<float>(i % 5) / 4.0f;
            float z = 12.0f + 4.0f * static_cast<float>(i / 5);
            Deliver(net_, MakeJoinMessage({x, 1, z}), static_cast<DPNID>(100 + i));
        }
    }

    void Frame() {
        int live = 0;
        for (int slot = 0; slot < BulletList::kSlots; ++slot)
            live += game_.Bullets()[slot].IsExpired() ? 0 : 1;
        for (int shot = live; shot < liveBullets_; ++shot)
            Fire(shot);
        game_.RunFrame();
        Present();
    }

    void Fire(int shot) {
        const float x = -6.0f + 1.7f * static_cast<float>(shot % 10);
        const float z = 4.0f + 1.3f * static_cast<float>(shot / 10 % 10);
        const float angle = 0.3f + 2.5f * static_cast<float>(shot % 17) / 16.0f;
        Deliver(net_, MakeBulletMessage({x, 1, z}, {std::cos(angle), 0.1f, std::sin(angle)}),
                static_cast<DPNID>(100 + shot % 15));
    }
    Game& GetGame() { return game_; }

  private:
    InputManager input_;
    NetConnection net_;
    Game game_;
    int liveBullets_;
};

// The same scene drawn the cheapest way this GL allows.
class LeanFrame {
  public:
    // `roomFirst` draws in the game's order, which decides depth ties as the game does.
    LeanFrame(bool imagesUploadedOnce, bool roomFirst)
        : roomList_(RecordRoom(imagesUploadedOnce)), roomFirst_(roomFirst) {
        hud_.BuildFont("Arial", 30);
    }

    void Draw(const Game& game) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        game.View().Look();
        if (roomFirst_)
            glCallList(roomList_);
        DrawSpheres(game);
        if (!roomFirst_)
            glCallList(roomList_);
        glColor3f(1, 1, 1);
        hud_.SetAmmo(game.Ammo());
        hud_.Draw();
    }

  private:
    struct Ball {
        float centre[3];
        float radius;
        GLuint texture;
        const SphereMesh* mesh;
        float depth;
    };

    void DrawSpheres(const Game& game) {
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        const ViewVolume view;
        std::vector<Ball> balls;
        auto add = [&](const Sphere& sphere) {
            const Point3 p = sphere.GetPosition();
            Ball ball{{p[0], p[1], p[2]},
                      sphere.GetRadius(),
                      sphere.GetTexture()->GetName(),
                      sphere.GetMesh(),
                      0};
            ball.depth = -(m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
            if (view.MaySee(ball.centre, ball.radius))
                balls.push_back(ball);
        };
        add(game.LocalPlayer());
        for (int i = 0; i < Game::kRemotePlayers; ++i)
            if (game.Remote(i).IsActive())
                add(game.Remote(i));
        for (int i = 0; i < BulletList::kSlots; ++i)
            if (!game.Bullets()[i].IsExpired())
                add(game.Bullets()[i]);
        std::sort(balls.begin(), balls.end(),
                  [](const Ball& a, const Ball& b) { return a.depth < b.depth; });

        // Every ball of this scene lies beyond the near plane, so its far half is culled.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
        GLuint texture = 0;
        const SphereMesh* mesh = nullptr;
        for (const Ball& ball : balls) {
            if (ball.texture != texture)
                glBindTexture(GL_TEXTURE_2D, texture = ball.texture);
            if (ball.mesh != mesh)
                (mesh = ball.mesh)->Bind();
            glPushMatrix();
            glTranslatef(ball.centre[0], ball.centre[1], ball.centre[2]);
            mesh->DrawBound();
            glPopMatrix();
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
    }

    GLuint roomList_;
    bool roomFirst_;
    Hud hud_;
};

double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The ways of drawing one scene, timed in turns within each round.
struct Contender {
    std::function<void()> frame;
    std::vector<double> roundMedians;
    std::vector<double> frames;
};

// Each turn times a few frames of every contender, in the given order; the game's frames (the
// first contender) also count their page faults.
void Measure(const std::vector<Contender*>& contenders, std::vector<double>& faultsPerFrame) {
    for (Contender* c : contenders)
        c->frames.clear();
    for (int turn = 0; turn < kTurnsPerRound; ++turn) {
        for (Contender* c : contenders) {
            for (int i = 0; i < kFramesPerTurn; ++i) {
                PumpMessages();
                const long faults = PageFaults();
                const Clock::time_point start = Clock::now();
                c->frame();
                c->frames.push_back(Milliseconds(start));
                if (c == contenders.front())
                    faultsPerFrame.push_back(static_cast<double>(PageFaults() - faults));
            }
        }
    }
    for (Contender* c : contenders)
        c->roundMedians.push_back(bench::Median(c->frames));
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    win32::sdl::InstallPresenter();
    if (chdir(PELTER_ASSETS_DIR) != 0 || !CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;
    wglSwapIntervalEXT(0);
    PumpMessages();
    Play typical(15, 30);
    Play full(Game::kRemotePlayers, BulletList::kSlots);
    LeanFrame replaying(false, false);
    LeanFrame uploadedOnce(true, false);
    LeanFrame inGameOrder(false, true);
    // What the game's start-up sets after making the game.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);

    struct Scene {
        Scene(const char* sceneName, Play* scenePlay) : name(sceneName), play(scenePlay) {}
        const char* name;
        Play* play;
        Contender game, replaying, uploadedOnce, inGameOrder, empty;
        int differing[2] = {0, 0};  // from `replaying` and `inGameOrder`, the most of any round
        std::vector<double> faults;
        std::vector<double> ratioByOrder[2];
    };
    Scene scenes[] = {{"typical (15 players, 30 bullets)", &typical},
                      {"full pool (20 players, 100 bullets)", &full}};
    for (Scene& s : scenes) {
        const auto lean = [&s](LeanFrame& frame) {
            return [&s, &frame] {
                frame.Draw(s.play->GetGame());
                Present();
            };
        };
        s.game.frame = [&s] { s.play->Frame(); };
        s.replaying.frame = lean(replaying);
        s.uploadedOnce.frame = lean(uploadedOnce);
        s.inGameOrder.frame = lean(inGameOrder);
        s.empty.frame = [] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            Present();
        };
    }

    for (int round = 0; round < kRounds; ++round) {
        for (Scene& s : scenes) {
            // Every other round takes the contenders in the opposite order, so that what a
            // frame follows shows as a difference between the two halves.
            std::vector<Contender*> order = {&s.game, &s.replaying, &s.uploadedOnce, &s.inGameOrder,
                                             &s.empty};
            if (round % 2 == 1)
                std::reverse(order.begin() + 1, order.end());
            Measure(order, s.faults);
            s.ratioByOrder[round % 2].push_back(s.game.roundMedians.back() /
                                                s.replaying.roundMedians.back());
            Game& game = s.play->GetGame();
            game.DrawScene();
            const std::vector<unsigned char> drawn = ReadFrame();
            LeanFrame* leans[] = {&replaying, &inGameOrder};
            for (int i = 0; i < 2; ++i) {
                leans[i]->Draw(game);
                s.differing[i] = std::max(s.differing[i], DifferingPixels(drawn, ReadFrame()));
            }
            Present();
        }
    }
    for (Scene& s : scenes) {
        const std::string name = s.name;
        bench::Print(bench::RoundsRow{
            "client frame, " + name, s.game.roundMedians, s.replaying.roundMedians, "ms",
            "lean renderer replaying the room's images", bench::Goal::kAtMost, 1.05});
        bench::Print(bench::RoundsRow{"lean renderer replaying the room's images, " + name,
                                      s.replaying.roundMedians, s.uploadedOnce.roundMedians, "ms",
                                      "the same with the images uploaded once"});
        bench::Print(bench::RoundsRow{"lean renderer drawing the room first, " + name,
                                      s.inGameOrder.roundMedians, s.replaying.roundMedians, "ms",
                                      "the same drawing the spheres first"});
        bench::Print(bench::RoundsRow{"lean renderer replaying the room's images, " + name,
                                      s.replaying.roundMedians, s.empty.roundMedians, "ms",
                                      "empty frame (clear and swap)"});
        bench::Note("client frame, " + name + ": at most " + std::to_string(s.differing[0]) +
                    " of 480000 pixels differ from the lean renderer's, " +
                    std::to_string(s.differing[1]) + " from it drawing the room first; " +
                    std::to_string(static_cast<long>(bench::Median(s.faults))) +
                    " page faults in the median frame; ratio to the lean renderer " +
                    Fixed(bench::Median(s.ratioByOrder[0])) + " after the empty frame, " +
                    Fixed(bench::Median(s.ratioByOrder[1])) + " after the lean frames");
    }

    // A hundred shots arrive before every frame; those the full pool has no room for are
    // received, made and dropped, as in play.
    double residentEarly = 0;
    int texturesEarly = 0;
    for (int received = 0; received < 100'000;) {
        for (int i = 0; i < 100; ++i, ++received)
            typical.Fire(received);
        typical.Frame();
        if (received == 1'000) {
            residentEarly = bench::ResidentKiB();
            texturesEarly = bench::GlTexturesInUse();
        }
    }
    bench::Print({"client resident memory after 100,000 bullets", bench::ResidentKiB(),
                  residentEarly, "KiB", "after 1,000", bench::Goal::kAtMost, 1.05});
    bench::Print({"client GL textures after 100,000 bullets",
                  static_cast<double>(bench::GlTexturesInUse()), static_cast<double>(texturesEarly),
                  "", "after 1,000", bench::Goal::kAtMost, 1.05});
    DestroyMainWindow();
    return 0;
}
