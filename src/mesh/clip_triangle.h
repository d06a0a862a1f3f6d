#pragma once

#include "job/scenery_job.h"
#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

// One side of a triangle cut by a rectangle.
//
// noPoint marks the NoPoint result: fewer than three candidate points, or fewer than three
// distinct ones; the polygon is then empty. Otherwise the polygon holds the points, and the counts
// say how many of them (after duplicates were dropped) came from each source. The outside part's
// points keep that source order: kept vertices, crossings, corners.
struct ClipResult {
  bool noPoint = true;
  Polygon polygon;
  int keptVertexCount = 0;
  int crossingCount = 0;
  int cornerCount = 0;
};

// Both cuts take triangle v1, v2, v3 and `rect`; code1 to code3 are the vertices' PointRegionCode
// against `rect`, worked out by the caller. S and T are 0 in every point they give.

// The part inside the rectangle, a convex polygon ordered clockwise from its easternmost point.
// The triangle's own vertices keep their values; new points (crossings of the edges with the
// sides, rectangle corners inside the triangle) get the triangle's elevation there and NoPoint
// normals.
ClipResult ClipTriangleInsideRectangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                       int code1, int code2, int code3, const Rect& rect,
                                       XPlaneVersion version);

// The points bounding the part outside the rectangle, unordered: the vertices not strictly
// inside, the crossings, the corners inside the triangle. New points get the triangle's elevation
// there and the normals of the first point.
ClipResult ClipTriangleOutsideRectangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                        int code1, int code2, int code3, const Rect& rect,
                                        XPlaneVersion version);

}  // namespace veltrana
