// A direction or displacement, with the arithmetic the game uses; stored like Point3.
#pragma once

class Point3;

class Vector3 {
  public:
    Vector3();
    Vector3(float x, float y, float z);
    // The vector from `from` to `to`.
    Vector3(const Point3& from, const Point3& to);
    Vector3(const Vector3& other);
    Vector3& operator=(const Vector3& other);
    ~Vector3();

    float& operator[](int index) { return components_[index]; }
    const float& operator[](int index) const { return components_[index]; }

    // Issues this vector as the OpenGL normal.
    void Normal() const;
    float Dot(const Vector3& v) const;
    Vector3 Cross(const Vector3& v) const;
    float Length() const;
    // Scales to unit length in place; a zero vector stays as it is.
    Vector3& Normalize();
    Vector3 Normalized() const;

    Vector3 operator+(const Vector3& v) const;
    Vector3& operator+=(const Vector3& v);
    Vector3 operator*(double s) const;
    Vector3& operator*=(double s);

  private:
    float* components_;
};
