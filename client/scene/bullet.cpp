/*
 * Constructors make a slot free or live, and Update ages it.
 */
#include "scene/bullet.h"

Bullet::Bullet() : Sphere(Point3(0, 0, 0), 1.0f, "particle1.tga") {}

Bullet::Bullet(Point3 origin, Vector3 direction)
    : Sphere(origin, 1.0f, "crate1.tga"), velocity(direction * 0.5), expired(false) {
    // At 0.5 per unit of step, a lifetime of 30 covers 15 units.
    remaining = lifetime;
}

void Bullet::Update(double step) {
    remaining -= step;
    if (!(remaining > 0))
        expired = true;
    SetPosition(GetPosition() + velocity * step);
}
