// The game's frame as the loop runs it (the frame, glFlush, SwapBuffers), at 800 by 600 with
// swap interval 0, against the floor of an empty frame (clear and swap) in the same window,
// frames of each taking turns. Players and bullets arrive as the network thread hands them
// over: through the connection's message handler. Then the game's memory and GL textures after
// 100,000 received bullets against after 1,000.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gl_textures.h"
#include "net/net_connection.h"
#include "report.h"
#include "shell/main_window.h"
#include "wgl/wgl.h"
#include "world/game.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 20;
constexpr int kFramesPerBlock = 30;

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
// the shots that ran out are fired again by the other players.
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
        float angle = 0.3f + 2.5f * static_cast<float>(shot % 17) / 16.0f;
        Deliver(net_, MakeBulletMessage({5, 1, 7}, {std::cos(angle), 0.1f, std::sin(angle)}),
                static_cast<DPNID>(100 + shot % 15));
    }
    Game& GetGame() { return game_; }

  private:
    InputManager input_;
    NetConnection net_;
    Game game_;
    int liveBullets_;
};

double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (chdir(PELTER_ASSETS_DIR) != 0 || !CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;
    wglSwapIntervalEXT(0);
    PumpMessages();
    Play typical(15, 30);
    Play full(Game::kRemotePlayers, BulletList::kSlots);
    // What the game's start-up sets after making the game.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);

    std::vector<double> empty, typicalFrames, fullFrames;
    for (int block = 0; block < kBlocks; ++block) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            PumpMessages();
            Clock::time_point start = Clock::now();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            Present();
            empty.push_back(Milliseconds(start));
        }
        for (auto [play, frames] : {std::pair{&typical, &typicalFrames}, {&full, &fullFrames}}) {
            for (int i = 0; i < kFramesPerBlock; ++i) {
                PumpMessages();
                Clock::time_point start = Clock::now();
                play->Frame();
                frames->push_back(Milliseconds(start));
            }
        }
    }
    const double floor = bench::Median(empty);
    bench::Print({"client frame, typical (15 players, 30 bullets)", bench::Median(typicalFrames),
                  floor, "ms", "empty frame", bench::Goal::kAtMost, 3});
    bench::Print({"client frame, full pool (20 players, 100 bullets)", bench::Median(fullFrames),
                  floor, "ms", "empty frame", bench::Goal::kAtMost, 6});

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
