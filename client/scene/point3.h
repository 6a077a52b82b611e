// A position in the world: three floats in a heap block of its own.
#pragma once

class Vector3;

class Point3 {
  public:
    Point3();
    Point3(float x, float y, float z);
    Point3(const Point3& other);
    Point3& operator=(const Point3& other);
    ~Point3();

    float& operator[](int index) { return components_[index]; }
    const float& operator[](int index) const { return components_[index]; }

    Point3 operator+(const Vector3& v) const;
    Point3& operator+=(const Vector3& v);

    // Issues this point as an OpenGL vertex.
    void Vertex() const;

  private:
    float* components_;
};
