/*
 * Movement goes through Sphere's position accessors, scaling the stored direction by the step.
 */
#include "scene/player.h"

Player::Player() : Sphere(Point3(0, 0, 0), 1.0f, "player.tga") {}

Player::Player(Point3 position, const char* textureFile) : Sphere(position, 2.0f, textureFile) {}

void Player::Move(double step) {
    SetPosition(GetPosition() + direction * step);
}
