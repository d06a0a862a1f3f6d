#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "job/scenery_job.h"
#include "mesh/clip_triangle.h"
#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

// One triangle of points with all seven values, clockwise with north up.
using PointTriangle = std::array<PolygonPoint, 3>;

// What the case table and the full triangulation need to know about one area-edge triangle.
struct EdgeCut {
  Vertex5 v[3];
  int code[3];  // PointRegionCode of each vertex against the area
  Rect area;
  XPlaneVersion version;
  bool west = false, east = false, south = false, north = false;  // sides crossed
  bool e12 = false, e13 = false, e23 = false;                     // edges crossing
  ClipResult poly;  // the outside part's points, from ClipTriangleOutsideRectangle
  int k = 0;        // area corners in the closed triangle

  EdgeCut(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3, const Rect& r, XPlaneVersion xp);

  // The point count n of the case table: the outside part's points, 1 for the NoPoint result.
  int n() const { return poly.noPoint ? 1 : poly.polygon.size(); }
  const PolygonPoint& p(int i) const { return poly.polygon[i]; }
};

// The points reordered by OrderPolygonClockwise.
inline Polygon OrderedClockwise(std::initializer_list<PolygonPoint> points) {
  return OrderPolygonClockwise(std::span<const PolygonPoint>(points.begin(), points.size()));
}

// The case table: its triangles when it lists the configuration (corner count k and point count
// n; a k = 1, n = 5 ring must have exactly one edge joining the crossings), nothing otherwise.
// Whether they are the outside part is for the caller to check.
std::optional<std::vector<PointTriangle>> TableTriangles(const EdgeCut& cut);

}  // namespace veltrana
