/*
 * Builds a four-cornered polygon, tests rays against its plane and draws it in immediate mode. The
 * textured constructor first runs the plain one, which fixes the corners and the unit normal, then
 * sets the two fields that Draw relies on. The texture scale is read at drawing time, so it has to
 * be set before Draw.
 */
#include "scene/quad.h"

#include <GL/gl.h>

#include "render/texture_library.h"

Quad::Quad(Point3 corner0, Point3 corner1, Point3 corner2, Point3 corner3, const char* textureFile)
    : Quad(corner0, corner1, corner2, corner3) {
    textured_ = true;
    texture_ = TextureLibrary::LoadPrivate(textureFile);
}

Quad::Quad(Point3 corner0, Point3 corner1, Point3 corner2, Point3 corner3)
    : corners_(new Point3[4]) {
    corners_[0] = corner0;
    corners_[1] = corner1;
    corners_[2] = corner2;
    corners_[3] = corner3;
    // Both edges start at corner 0, and their order gives the normal its side: edges (0, 0, -60)
    // and (-60, 0, 0) give (0, 3600, 0), scaled to (0, 1, 0).
    const Vector3 towardsCorner3(corners_[0], corners_[3]);
    const Vector3 towardsCorner1(corners_[0], corners_[1]);
    normal_ = towardsCorner1.Cross(towardsCorner3).Normalized();
}

void Quad::SetTextureScale(float repeatT, float repeatS, float divisor) {
    texRepeatT_ = repeatT;
    texRepeatS_ = repeatS;
    texDivisor_ = divisor;
}

bool Quad::Intersect(const Vector3& rayDirection, const Point3& rayOrigin, double* outDistance,
                     Vector3* outNormal, double startOffset) const {
    const Point3 start = rayOrigin + rayDirection.Normalized() * startOffset;
    const float denominator = rayDirection.Dot(normal_);
    // A ray parallel to the plane, even one lying in it, is a miss; this also keeps zero out of
    // the division below.
    if (denominator == 0.0f)
        return false;
    // The direction is not normalised here, so t counts its lengths: from (0, 9, 0) along (0, -2,
    // 0) to the plane y = -1 with no offset, -10 / -2 gives 5.
    const float t = normal_.Dot(Vector3(start, corners_[0])) / denominator;
    if (t < 0.0f)
        return false;
    *outNormal = normal_;
    *outDistance = t;
    return true;
}

void Quad::Draw() const {
    if (!textured_) {
        glBegin(GL_POLYGON);
        normal_.Normal();
        for (int i = 0; i < 4; ++i)
            corners_[i].Vertex();
        glEnd();
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_->GetName());
    const float s = texRepeatS_ / texDivisor_;
    const float t = texRepeatT_ / texDivisor_;
    const float texCoords[4][2] = {{0, 0}, {s, 0}, {s, t}, {0, t}};
    glBegin(GL_POLYGON);
    normal_.Normal();
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(texCoords[i][0], texCoords[i][1]);
        corners_[i].Vertex();
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}
