/*
 * Each point owns a heap array of three floats, allocated by every constructor and freed by the
 * destructor.
 */
#include "scene/point3.h"

#include <GL/gl.h>

#include "scene/vector3.h"

Point3::Point3() : components_(new float[3]{0.0f, 0.0f, 0.0f}) {}

Point3::Point3(float x, float y, float z) : components_(new float[3]{x, y, z}) {}

Point3::Point3(const Point3& other) : components_(new float[3]{other[0], other[1], other[2]}) {}

// Copies values into the existing array, so the two points never share storage.
Point3& Point3::operator=(const Point3& other) {
    if (this != &other) {
        for (int i = 0; i < 3; ++i)
            components_[i] = other[i];
    }
    return *this;
}

Point3::~Point3() {
    delete[] components_;
}

Point3 Point3::operator+(const Vector3& v) const {
    Point3 result(*this);
    result += v;
    return result;
}

Point3& Point3::operator+=(const Vector3& v) {
    for (int i = 0; i < 3; ++i)
        components_[i] += v[i];
    return *this;
}

// Issues one vertex, so it belongs between glBegin and glEnd.
void Point3::Vertex() const {
    glVertex3f(components_[0], components_[1], components_[2]);
}
