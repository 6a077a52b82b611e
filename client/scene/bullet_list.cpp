/*
 * Slots are reused in place: Add overwrites an expired one, while Update and Draw pass over it.
 */
#include "scene/bullet_list.h"

#include "scene/sphere_batch.h"

bool BulletList::Add(Bullet bullet) {
    for (Bullet& slot : slots) {
        if (slot.IsExpired()) {
            slot = bullet;
            return true;
        }
    }
    return false;
}

void BulletList::Update(double step) {
    for (Bullet& slot : slots)
        if (!slot.IsExpired())
            slot.Update(step);
}

void BulletList::Draw() const {
    // One batch spans the loop, so all live bullets are drawn through it.
    SphereBatch batch;
    for (const Bullet& slot : slots)
        if (!slot.IsExpired())
            batch.Draw(slot);
}
