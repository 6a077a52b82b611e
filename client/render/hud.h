// The heads-up display: a translucent black bar across the bottom of the window with health,
// ammunition and score on it, drawn over the scene.
#pragma once

#include "render/text_printer.h"

class Hud : public TextPrinter {
  public:
    struct Colour {
        float red, green, blue;
        bool operator==(const Colour&) const = default;
    };
    // Red below 25, yellow below 50, white from 50.
    static Colour HealthColour(int health);
    // Red below 5, yellow below 10, white from 10.
    static Colour AmmoColour(int ammo);

    Hud() = default;
    void SetAmmo(int ammo) { ammo_ = ammo; }
    // Expects the scene's perspective, the camera in the modelview matrix and texturing off.
    // Leaves depth test on, blending off, the matrices as they were and the colour white.
    void Draw();

  private:
    void PrintAt(float x, float y, const Colour& colour, const char* text);

    int health_ = 0;
    int ammo_ = 0;
    int score_ = 0;
};
