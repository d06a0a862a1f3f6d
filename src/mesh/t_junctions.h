#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "mesh/geometry.h"

namespace veltrana {

// How far (in degrees) a vertex may lie off an edge and still count as on it: one unit of the
// last decimal of the text, above the rounding of a point computed on the edge (at most
// 0.71e-9 off it).
inline constexpr double kTJunctionTolerance = 1e-9;

// A T-junction: vertex `at` of one triangle lying strictly inside edge a-b of another triangle,
// an edge that does not have that vertex. The edge is given as its triangle has it.
struct TJunction {
  Point2 at;
  Point2 a;
  Point2 b;
};

// Whether p lies strictly inside edge a-b: within kTJunctionTolerance of its line, strictly
// between its ends, and at neither end. An edge of no length holds no point.
bool StrictlyInsideEdge(Point2 a, Point2 b, Point2 p);

// The T-junctions of triangles given by their corners, three per triangle. Each vertex position
// and edge (by its two end positions, either way round) counts once, however many triangles share
// them; they come in the order of the first triangle whose edge holds them, the edge order of that
// triangle (first→second, second→third, third→first), and from the edge's first end on.
// Triangles with a coordinate that is not a number take no part. Linear in the number of
// triangles: the vertices are filed in cells of a grid about as fine as the mesh, and each
// triangle looks only at the cells its box meets. The triangles are shared out among `workers`
// threads in runs; the result does not depend on their number.
std::vector<TJunction> FindTJunctions(std::span<const Point2> corners, int workers = 1);

}  // namespace veltrana
