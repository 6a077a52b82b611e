// A flat polygon of four coplanar corners that follow one another along its outline.
#pragma once

#include <memory>

#include "scene/scene_object.h"

class Quad : public SceneObject {
  public:
    // Loads a texture of its own from the file (the room's quads).
    Quad(Point3 corner0, Point3 corner1, Point3 corner2, Point3 corner3, const char* textureFile);
    // Untextured: drawn in the caller's current colour.
    Quad(Point3 corner0, Point3 corner1, Point3 corner2, Point3 corner3);
    Quad(const Quad&) = delete;
    Quad& operator=(const Quad&) = delete;

    // The texture repeats `repeatS / divisor` times along corner 0 to 1 and `repeatT / divisor`
    // times along corner 0 to 3. Note the order: T comes first.
    void SetTextureScale(float repeatT, float repeatS, float divisor);

    // A ray against the quad's unbounded plane, from either side; the distance is measured
    // from `startOffset` units along the ray, in units of the length of `rayDirection`.
    bool Intersect(const Vector3& rayDirection, const Point3& rayOrigin, double* outDistance,
                   Vector3* outNormal, double startOffset) const override;
    void Draw() const override;

    // Unit normal of the side from which corners 0 to 3 run counter-clockwise.
    const Vector3& GetNormal() const { return normal_; }

  private:
    std::unique_ptr<Point3[]> corners_;
    Vector3 normal_;
    float texRepeatS_ = 1.0f;
    float texRepeatT_ = 1.0f;
    float texDivisor_ = 1.0f;
};
