/*
 * Checks the arithmetic of Point3 and Vector3 on small numbers that can be worked out by hand.
 * Besides each result, the tests look at the operands again, because the operators that return a
 * new value must leave them alone while the assigning ones change the left side. Two overloads of
 * ExpectComponents compare points and vectors in the same way.
 */
#include <gtest/gtest.h>

#include "scene/point3.h"
#include "scene/vector3.h"

namespace {

void ExpectComponents(const Vector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

void ExpectComponents(const Point3& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p[0], x);
    EXPECT_FLOAT_EQ(p[1], y);
    EXPECT_FLOAT_EQ(p[2], z);
}

TEST(PointVector, DefaultsAreZero) {
    ExpectComponents(Point3(), 0, 0, 0);
    ExpectComponents(Vector3(), 0, 0, 0);
}

TEST(PointVector, TwoPointVectorRunsFromFirstToSecond) {
    // The difference of the points is (4 - 1, 6 - 2, 3 - 3) = (3, 4, 0), of length 5, so the unit
    // vector is (0.6, 0.8, 0). Normalized returns it as a copy and Normalize changes v.
    Vector3 v(Point3(1, 2, 3), Point3(4, 6, 3));
    ExpectComponents(v, 3, 4, 0);
    EXPECT_FLOAT_EQ(v.Length(), 5);
    ExpectComponents(v.Normalized(), 0.6f, 0.8f, 0);
    ExpectComponents(v, 3, 4, 0);
    v.Normalize();
    ExpectComponents(v, 0.6f, 0.8f, 0);
}

// Dividing by a length of 0 would give NaN, which equals nothing and would fail these checks.
TEST(PointVector, ZeroVectorSurvivesNormalising) {
    Vector3 zero;
    ExpectComponents(zero.Normalized(), 0, 0, 0);
    ExpectComponents(zero.Normalize(), 0, 0, 0);
}

TEST(PointVector, ProductsAndSums) {
    struct Case {
        const char* name;
        Vector3 result;
        float x, y, z;
    };
    Vector3 a(1, 2, 3);
    // The results are computed while the table is built, so the check of a after the loop shows
    // that * and + did not change it.
    const Case cases[] = {
        {"x cross y", Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), 0, 0, 1},
        {"y cross x", Vector3(0, 1, 0).Cross(Vector3(1, 0, 0)), 0, 0, -1},
        {"scaled", a * 0.5, 0.5f, 1, 1.5f},
        {"sum", a + Vector3(1, 1, 1), 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectComponents(c.result, c.x, c.y, c.z);
    }
    ExpectComponents(a, 1, 2, 3);
    // 1 × 4 + 2 × 5 + 3 × 6 = 32.
    EXPECT_FLOAT_EQ(a.Dot(Vector3(4, 5, 6)), 32);
    a *= 0.5;
    ExpectComponents(a, 0.5f, 1, 1.5f);
    a += Vector3(1, 1, 1);
    ExpectComponents(a, 1.5f, 2, 2.5f);
}

TEST(PointVector, PointMovesByVector) {
    Point3 p(1, 2, 3);
    ExpectComponents(p + Vector3(1, 1, 1), 2, 3, 4);
    ExpectComponents(p, 1, 2, 3);
    p += Vector3(1, 1, 1);
    ExpectComponents(p, 2, 3, 4);
}

TEST(PointVector, CopiesAreIndependent) {
    Point3 p(1, 2, 3);
    // *&p is p itself, written so that compilers do not warn about a plain self-assignment.
    p = *&p;
    ExpectComponents(p, 1, 2, 3);
    {
        // The copies are changed and then destroyed at the end of this scope, so the check after
        // it would notice storage shared with p.
        Point3 copy(p);
        copy[0] = 9;
        ExpectComponents(p, 1, 2, 3);
        Point3 assigned;
        assigned = p;
        assigned[1] = 9;
    }
    ExpectComponents(p, 1, 2, 3);

    Vector3 v(4, 5, 6);
    v = *&v;
    Vector3 copy(v);
    copy[2] = 0;
    ExpectComponents(v, 4, 5, 6);
}

}  // namespace
