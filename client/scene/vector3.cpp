/*
 * Does the float vector arithmetic of the scene code. Constructors allocate a block of three
 * floats for each vector, copies take the values and never the pointer, and the destructor frees
 * the block. Normalized, + and * copy this vector and run the in-place form on the copy, so the
 * operands stay unchanged.
 */
#include "scene/vector3.h"

#include <GL/gl.h>

#include <cmath>

#include "scene/point3.h"

Vector3::Vector3() : components_(new float[3]{0.0f, 0.0f, 0.0f}) {}

Vector3::Vector3(float x, float y, float z) : components_(new float[3]{x, y, z}) {}

Vector3::Vector3(const Point3& from, const Point3& to)
    : components_(new float[3]{to[0] - from[0], to[1] - from[1], to[2] - from[2]}) {}

Vector3::Vector3(const Vector3& other) : components_(new float[3]{other[0], other[1], other[2]}) {}

Vector3& Vector3::operator=(const Vector3& other) {
    if (this != &other) {
        // The block from construction is reused, so references into it stay valid.
        for (int i = 0; i < 3; ++i)
            components_[i] = other[i];
    }
    return *this;
}

Vector3::~Vector3() {
    delete[] components_;
}

void Vector3::Normal() const {
    glNormal3f(components_[0], components_[1], components_[2]);
}

float Vector3::Dot(const Vector3& v) const {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum = sum + components_[i] * v[i];
    return sum;
}

Vector3 Vector3::Cross(const Vector3& v) const {
    const float* a = components_;
    // Right-handed: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). Swapping the operands flips the sign,
    // and with it the side a Quad's normal points to.
    return Vector3(a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]);
}

float Vector3::Length() const {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum += components_[i] * components_[i];
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

Vector3& Vector3::Normalize() {
    float length = Length();
    // Dividing by zero would fill the vector with NaN. A Quad whose edges have a zero cross
    // product thus keeps a zero normal, and its ray test reports a miss.
    if (length != 0.0f) {
        for (int i = 0; i < 3; ++i)
            components_[i] /= length;
    }
    return *this;
}

Vector3 Vector3::Normalized() const {
    Vector3 result(*this);
    result.Normalize();
    return result;
}

Vector3 Vector3::operator+(const Vector3& v) const {
    Vector3 result(*this);
    result += v;
    return result;
}

Vector3& Vector3::operator+=(const Vector3& v) {
    for (int i = 0; i < 3; ++i)
        components_[i] += v[i];
    return *this;
}

Vector3 Vector3::operator*(double s) const {
    Vector3 result(*this);
    result *= s;
    return result;
}

Vector3& Vector3::operator*=(double s) {
    // The product is formed in double and rounded to float once per component.
    for (int i = 0; i < 3; ++i)
        components_[i] = static_cast<float>(components_[i] * s);
    return *this;
}
