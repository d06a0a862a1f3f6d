#pragma once

#include <vector>

#include "mesh/area_edge_cases.h"

namespace veltrana {

// The part of the cut's triangle outside its area, triangulated in full whatever its shape, each
// triangle clockwise: ear clipping of the boundary of triangle minus area, an area lying inside
// the triangle bridged to the triangle's top vertex. Nothing for a triangle without area or a
// cut with the NoPoint result.
std::vector<PointTriangle> OutsidePartTriangles(const EdgeCut& cut);

}  // namespace veltrana
