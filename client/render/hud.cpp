/*
 * Draws in two passes that need different matrices. Draw first blends the bar in device
 * coordinates, then restores the scene's perspective and prints labels and numbers through
 * PrintAt, which feeds the inherited text printer. The numbers come from the stored counters,
 * coloured by thresholds.
 */
#include "render/hud.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

constexpr Hud::Colour kRed{1, 0, 0};
constexpr Hud::Colour kYellow{1, 1, 0};
constexpr Hud::Colour kWhite{1, 1, 1};

// Both limits are inclusive from below: with 5 and 10, a value of 4 is red, 5 and 9 are yellow, 10
// is white. Negative values come out red.
Hud::Colour ByThresholds(int value, int yellowFrom, int whiteFrom) {
    if (value < yellowFrom)
        return kRed;
    return value < whiteFrom ? kYellow : kWhite;
}

}  // namespace

Hud::Colour Hud::HealthColour(int health) {
    return ByThresholds(health, 25, 50);
}
Hud::Colour Hud::AmmoColour(int ammo) {
    return ByThresholds(ammo, 5, 10);
}

void Hud::PrintAt(float x, float y, const Colour& colour, const char* text) {
    SetRasterPosition(x, y, 0.0f);
    SetColor(colour.red, colour.green, colour.blue);
    // Passing the text as an argument keeps a percent sign in it from being read as a format.
    Print("%s", text);
}

void Hud::Draw() {
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    // With both matrices at identity the corners are device coordinates: the whole width and
    // the bottom 15 % of the window.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.3f);
    glRectf(-1, -1, 1, -0.7f);
    glMatrixMode(GL_PROJECTION);
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);

    char number[16];
    PrintAt(-0.5f, -0.325f, kWhite, "Health");
    std::snprintf(number, sizeof number, "%d", health_);
    PrintAt(-0.5f, -0.39f, HealthColour(health_), number);
    PrintAt(-0.3f, -0.325f, kWhite, "Ammo");
    std::snprintf(number, sizeof number, "%d", ammo_);
    PrintAt(-0.3f, -0.39f, AmmoColour(ammo_), number);
    PrintAt(0.325f, -0.325f, kWhite, "Score");
    std::snprintf(number, sizeof number, "%d", score_);
    // Printed last in white, which is the colour Draw promises to leave behind.
    PrintAt(0.325f, -0.39f, kWhite, number);

    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}
