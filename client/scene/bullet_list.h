// The fixed pool of bullet slots; a slot is free while its bullet is expired.
#pragma once

#include "scene/bullet.h"

class BulletList {
  public:
    static constexpr int kSlots = 100;

    // Copies `bullet` into the first free slot; false, changing nothing, when all are live.
    bool Add(Bullet bullet);
    // Advances every live bullet.
    void Update(double step);
    // Draws every live bullet.
    void Draw() const;
    const Bullet& operator[](int slot) const { return slots[slot]; }

  private:
    Bullet slots[kSlots];
};
