#include "scene/room.h"

#include <array>
#include <memory>

#include "scene/floor_quad.h"

namespace {

struct QuadShape {
    float corners[4][3];
};

constexpr std::array<QuadShape, 6> kCrate = {{
    {{{3, 0, 3}, {-3, 0, 3}, {-3, 0, -3}, {3, 0, -3}}},    // bottom
    {{{3, 6, 3}, {3, 6, -3}, {-3, 6, -3}, {-3, 6, 3}}},    // top
    {{{3, 0, 3}, {3, 0, -3}, {3, 6, -3}, {3, 6, 3}}},      // x = 3
    {{{3, 0, -3}, {-3, 0, -3}, {-3, 6, -3}, {3, 6, -3}}},  // z = -3
    {{{-3, 0, -3}, {-3, 0, 3}, {-3, 6, 3}, {-3, 6, -3}}},  // x = -3
    {{{3, 0, 3}, {-3, 0, 3}, {-3, 6, 3}, {3, 6, 3}}},      // z = 3
}};
constexpr QuadShape kFloor = {{{30, -1, 30}, {30, -1, -30}, {-30, -1, -30}, {-30, -1, 30}}};
constexpr std::array<QuadShape, 4> kWalls = {{
    {{{30, -1, -30}, {30, -1, 30}, {30, 5, 30}, {30, 5, -30}}},      // x = 30
    {{{-30, -1, -30}, {30, -1, -30}, {30, 5, -30}, {-30, 5, -30}}},  // z = -30
    {{{-30, -1, 30}, {-30, -1, -30}, {-30, 5, -30}, {-30, 5, 30}}},  // x = -30
    {{{30, -1, 30}, {-30, -1, 30}, {-30, 5, 30}, {30, 5, 30}}},      // z = 30
}};
constexpr std::array<QuadShape, 4> kRing = {{
    {{{60, 5, 30}, {60, 5, -30}, {30, 5, -30}, {30, 5, 30}}},      // beside x = 30
    {{{-60, 5, -30}, {-60, 5, 30}, {-30, 5, 30}, {-30, 5, -30}}},  // beside x = -30
    {{{60, 5, 30}, {-60, 5, 30}, {-60, 5, 60}, {60, 5, 60}}},      // beyond z = 30
    {{{60, 5, -60}, {-60, 5, -60}, {-60, 5, -30}, {60, 5, -30}}},  // beyond z = -30
}};

Point3 Corner(const QuadShape& shape, int i) {
    return Point3(shape.corners[i][0], shape.corners[i][1], shape.corners[i][2]);
}

template <typename QuadType = Quad>
std::unique_ptr<QuadType> Make(const QuadShape& shape, const char* textureFile) {
    return std::make_unique<QuadType>(Corner(shape, 0), Corner(shape, 1), Corner(shape, 2),
                                      Corner(shape, 3), textureFile);
}

}  // namespace

// Each quad loads its texture as it is made, so the list records the texture definitions and
// the polygons in this order: crate textures, crate faces, floor texture and floor, the wall
// and ring textures, then the walls and the ring.
void Room::Build() {
    std::array<std::unique_ptr<Quad>, 6> crate;
    for (std::size_t i = 0; i < crate.size(); ++i)
        crate[i] = Make(kCrate[i], "crate1.tga");
    for (const auto& face : crate)
        face->Draw();

    const std::unique_ptr<FloorQuad> floor = Make<FloorQuad>(kFloor, "floor.tga");
    floor->SetTextureScale(30, 30, 3);
    floor->Draw();

    std::array<std::unique_ptr<Quad>, 8> wallsAndRing;
    for (std::size_t i = 0; i < kWalls.size(); ++i) {
        wallsAndRing[i] = Make(kWalls[i], "door.tga");
        wallsAndRing[i]->SetTextureScale(10, 20, 10);
    }
    for (std::size_t i = 0; i < kRing.size(); ++i) {
        wallsAndRing[kWalls.size() + i] = Make(kRing[i], "black.tga");
    }
    for (const auto& quad : wallsAndRing)
        quad->Draw();
}
