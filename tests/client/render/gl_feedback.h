// What the GL hands back in feedback mode: the polygons that a drawing makes, in window
// coordinates, with colour and texture coordinates at each vertex.
#pragma once

#include <functional>
#include <vector>

struct FeedbackVertex {
    float x, y, z;
    float colour[4];
    float texCoord[4];
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

std::vector<FeedbackPolygon> CapturePolygons(const std::function<void()>& draw);
