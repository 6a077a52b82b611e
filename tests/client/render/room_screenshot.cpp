// Draws a picture of the game with the real textures (the room, the player at its starting
// place, another player, a bullet and the heads-up display) and writes it as a binary PPM image.
// "first" is the first frame's view, eye (-3, 10, -3) on the origin, which sees little more
// than the crate's top; "playing" is the view from the second frame on, once the camera has
// turned to the player at its orbit angle of 90 degrees; "zoomed-out" is that view with the eye
// pulled back along the line of sight to the camera's limit of 75 units, the whole room in sight.
//   room_screenshot TEXTURE_FOLDER OUTPUT.ppm first|playing|zoomed-out
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/hud.h"
#include "scene/room.h"
#include "scene/sphere.h"
#include "shell/main_window.h"
#include "win32/sdl/install.h"

int main(int argc, char** argv) {
    const std::string view = argc == 4 ? argv[3] : "";
    if (view != "first" && view != "playing" && view != "zoomed-out") {
        std::fprintf(stderr, "usage: %s TEXTURE_FOLDER OUTPUT.ppm first|playing|zoomed-out\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    std::filesystem::current_path(argv[1]);
    win32::sdl::InstallPresenter();
    if (!CreateMainWindow("OpenGL", 800, 600, 32, false))
        return 1;

    Hud hud;
    hud.BuildFont("Arial", 30);
    const GLuint roomList = glGenLists(1);
    glNewList(roomList, GL_COMPILE);
    Room().Build();
    glEndList();
    hud.SetAmmo(10);
    const Sphere player(Point3(5, 1, 5), 2, "player.tga");
    const Sphere other(Point3(-6, 1, 16), 2, "otherplayer.tga");
    const Sphere bullet(Point3(12, 2, 10), 1, "particle1.tga");

    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (view == "first") {
        gluLookAt(-3, 10, -3, 0, 0, 0, 0, 1, 0);
    } else {
        // The eye keeps its height and its horizontal distance from the player.
        const double radius = std::hypot(5.0 - -3.0, 5.0 - -3.0), height = 10.0 - 1.0;
        const double pullBack = view == "playing" ? 1.0 : 75.0 / std::hypot(radius, height);
        gluLookAt(5, 1 + height * pullBack, 5 - radius * pullBack, 5, 1, 5, 0, 1, 0);
    }
    glCallList(roomList);
    player.Draw();
    other.Draw();
    bullet.Draw();
    glColor3f(1, 1, 1);
    hud.Draw();

    std::vector<unsigned char> rgb(800 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr)
        return 1;
    std::fprintf(file, "P6\n800 600\n255\n");
    for (int row = 599; row >= 0; --row)
        std::fwrite(&rgb[static_cast<std::size_t>(row) * 800 * 3], 1, 800 * 3, file);
    std::fclose(file);
    DestroyMainWindow();
    return 0;
}
