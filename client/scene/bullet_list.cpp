#include "scene/bullet_list.h"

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
    for (const Bullet& slot : slots)
        if (!slot.IsExpired())
            slot.Draw();
}
