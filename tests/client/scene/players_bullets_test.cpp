/*
 * Checks how bullets and players move and how the bullet list reuses its slots. A bullet travels
 * along its direction and expires after a fixed lifetime, and an expired bullet is what the list
 * counts as a free slot. The tests step time by hand with Update and Move and compare positions
 * through ExpectAt.
 */
#include <gtest/gtest.h>

#include "scene/bullet_list.h"
#include "scene/remote_player.h"

namespace {

void ExpectAt(const Point3& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p[0], x);
    EXPECT_FLOAT_EQ(p[1], y);
    EXPECT_FLOAT_EQ(p[2], z);
}

// 0.6f is slightly more than 0.6, about 0.60000002, so fifty steps add up to just over 30 and not
// just under it.
const double kStep = 0.6f;  // the game's single-precision step, widened

TEST(Bullet, DefaultIsAFreeSlotFiredFliesAndExpires) {
    Bullet probe;
    EXPECT_TRUE(probe.IsExpired());
    EXPECT_DOUBLE_EQ(probe.GetFireRate(), 2.0);
    EXPECT_FLOAT_EQ(probe.GetRadius(), 1.0f);

    Bullet shot(Point3(0, 0, 0), Vector3(1, 0, 0));
    EXPECT_FALSE(shot.IsExpired());
    EXPECT_FLOAT_EQ(shot.GetRadius(), 1.0f);
    // One step of 0.6 moves the bullet 0.3, which is 0.5 units per unit of time.
    shot.Update(kStep);
    ExpectAt(shot.GetPosition(), 0.3f, 0, 0);
    EXPECT_FALSE(shot.IsExpired());

    // Lifetime 30 in steps of 0.6: live after 49 updates, expired on the 50th, which still moves.
    Bullet counted(Point3(0, 0, 0), Vector3(0, 0, 1));
    int updates = 0;
    while (!counted.IsExpired()) {
        counted.Update(kStep);
        ++updates;
    }
    EXPECT_EQ(updates, 50);
    // Fifty steps of 0.3 make 15. The tolerance allows for single-precision rounding that builds
    // up over the steps.
    EXPECT_NEAR(counted.GetPosition()[2], 15.0f, 1e-3);

    Bullet exact(Point3(0, 0, 0), Vector3(1, 0, 0));
    // A single step exactly as long as the lifetime already expires the bullet, so the limit
    // itself counts as expired. The move of 30 × 0.5 = 15 still happens.
    exact.Update(30.0);
    EXPECT_TRUE(exact.IsExpired());
    ExpectAt(exact.GetPosition(), 15, 0, 0);
}

TEST(BulletList, FillsTheFirstFreeSlotAndNeverReplacesALiveBullet) {
    BulletList list;
    // Updating an empty list must leave its slots free.
    list.Update(kStep);
    for (int i = 0; i < BulletList::kSlots; ++i)
        EXPECT_TRUE(list[i].IsExpired());

    EXPECT_TRUE(list.Add(Bullet(Point3(1, 0, 0), Vector3(1, 0, 0))));
    EXPECT_TRUE(list.Add(Bullet(Point3(2, 0, 0), Vector3(1, 0, 0))));
    ExpectAt(list[0].GetPosition(), 1, 0, 0);
    ExpectAt(list[1].GetPosition(), 2, 0, 0);

    // Expire slot 0 only: a bullet added later has a full life ahead.
    for (int i = 0; i < 25; ++i)
        list.Update(kStep);
    EXPECT_TRUE(list.Add(Bullet(Point3(3, 0, 0), Vector3(1, 0, 0))));
    ExpectAt(list[2].GetPosition(), 3, 0, 0);
    for (int i = 0; i < 25; ++i)
        list.Update(kStep);
    // Slots 0 and 1 have had 25 + 25 = 50 updates by now and slot 2 only the last 25. The next
    // bullet must go to slot 0, the lowest free one.
    EXPECT_TRUE(list[0].IsExpired());
    EXPECT_FALSE(list[2].IsExpired());
    EXPECT_TRUE(list.Add(Bullet(Point3(4, 0, 0), Vector3(1, 0, 0))));
    ExpectAt(list[0].GetPosition(), 4, 0, 0);

    BulletList full;
    for (int i = 0; i < BulletList::kSlots; ++i)
        ASSERT_TRUE(full.Add(Bullet(Point3(static_cast<float>(i), 0, 0), Vector3(0, 1, 0))));
    // The x of -1 marks the refused bullet: had it replaced a live one, the loop below would find
    // a slot whose x is not its index.
    EXPECT_FALSE(full.Add(Bullet(Point3(-1, 0, 0), Vector3(0, 1, 0))));
    for (int i = 0; i < BulletList::kSlots; ++i)
        EXPECT_FLOAT_EQ(full[i].GetPosition()[0], static_cast<float>(i));
}

TEST(Players, ConstructionMovementAndTableEntries) {
    Player standing;
    ExpectAt(standing.GetPosition(), 0, 0, 0);
    EXPECT_FLOAT_EQ(standing.GetRadius(), 1.0f);
    standing.Move(kStep);
    ExpectAt(standing.GetPosition(), 0, 0, 0);

    Player walker(Point3(5, 1, 5), "player.tga");
    EXPECT_FLOAT_EQ(walker.GetRadius(), 2.0f);
    EXPECT_DOUBLE_EQ(walker.GetSpeed(), 0.5);
    walker.SetDirection(Vector3(0.5f, 0, 0));
    // The step of 0.6 moves the player 0.3. Multiplying by both the direction's length of 0.5 and
    // the speed of 0.5 would give 0.15, so the two are not both applied.
    walker.Move(kStep);
    ExpectAt(walker.GetPosition(), 5.3f, 1, 5);

    RemotePlayer entry;
    EXPECT_FALSE(entry.IsActive());
    EXPECT_EQ(entry.GetId(), 0u);
    entry = RemotePlayer(Point3(1, 2, 3), "otherplayer.tga", 7);
    EXPECT_TRUE(entry.IsActive());
    EXPECT_EQ(entry.GetId(), 7u);
    EXPECT_FLOAT_EQ(entry.GetRadius(), 2.0f);
    // Switching an entry off changes only the flag; the id and position stay readable.
    entry.SetActive(false);
    EXPECT_EQ(entry.GetId(), 7u);
    ExpectAt(entry.GetPosition(), 1, 2, 3);
}

}  // namespace
