#pragma once

#include <algorithm>

#include <array>
#include <span>

#include "base/number_text.h"
#include "job/scenery_job.h"
#include "model/image_grid.h"

namespace veltrana {

// Stands in for "no intersection" in both coordinates, and for elevations and normals of a new
// vertex that are not computed yet.
inline constexpr double NoPoint = -9999.0;

// The elevation by which X-Plane 10, 11 and 12 vertices say "take my height from the raster".
inline constexpr double RasterElevation = -32768.0;

namespace detail {
constexpr double PowerOfTen(int exponent) {
  double value = 1.0;
  for (int i = 0; i < exponent; ++i) value *= 10.0;
  return value;
}
}  // namespace detail

// Coordinates and determinants this small count as zero: one unit of the last decimal we write.
inline constexpr double ZeroSnapEpsilon = 1.0 / detail::PowerOfTen(NumberDecimals);

// How far (as a cross product, not a distance) a point may lie off a segment for PointOnSegment.
inline constexpr double kOnSegmentTolerance = 1e-6;

// Region codes: an x part (10 west, 100 on the west line, 20 between, 300 on the east line,
// 30 east) plus a y part (1 south, 30 on the south line, 2 between, 60 on the north line,
// 3 north). Every sum is distinct.
inline constexpr int kInsideCode = 22;
inline constexpr int kSouthEdgeCode = 50;
inline constexpr int kNorthEdgeCode = 80;
inline constexpr int kWestEdgeCode = 102;
inline constexpr int kEastEdgeCode = 302;
inline constexpr int kSouthWestCornerCode = 130;
inline constexpr int kNorthWestCornerCode = 160;
inline constexpr int kSouthEastCornerCode = 330;
inline constexpr int kNorthEastCornerCode = 360;

struct Point2 {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point2&) const = default;
};

struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool operator==(const Point3&) const = default;
};

// Fields 0 to 4 of a vertex record: position, elevation and the two stored normal components.
struct Vertex5 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double nx = 0.0;
  double nz = 0.0;
  bool operator==(const Vertex5&) const = default;
};

// All seven fields of a vertex record as numbers: x, y, elevation, normal X, normal Z, S, T.
struct PolygonPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double nx = 0.0;
  double nz = 0.0;
  double s = 0.0;
  double t = 0.0;
  bool operator==(const PolygonPoint&) const = default;
};

// Enough for every candidate point of a clip: 3 vertices + 12 crossings + 4 corners.
inline constexpr int kPolygonCapacity = 19;

// A fixed-capacity point list, so cutting a triangle never touches the heap.
class Polygon {
 public:
  Polygon() = default;

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr int capacity() { return kPolygonCapacity; }

  // Throws std::length_error when the polygon is full.
  void push_back(const PolygonPoint& point);
  void clear() { size_ = 0; }

  PolygonPoint& operator[](int i) { return points_[i]; }
  const PolygonPoint& operator[](int i) const { return points_[i]; }
  PolygonPoint* data() { return points_.data(); }
  const PolygonPoint* data() const { return points_.data(); }
  PolygonPoint* begin() { return points_.data(); }
  PolygonPoint* end() { return points_.data() + size_; }
  const PolygonPoint* begin() const { return points_.data(); }
  const PolygonPoint* end() const { return points_.data() + size_; }

  // Equal when the used points are equal; free slots do not count.
  bool operator==(const Polygon& other) const;

 private:
  std::array<PolygonPoint, kPolygonCapacity> points_{};
  int size_ = 0;
};

// Twice the signed area of triangle a, b, c: positive counter-clockwise with north up, negative
// clockwise, zero when the three points lie on one line. Also the cross product that tells on
// which side of line a-b the point c lies.
inline double TwiceSignedArea(Point2 a, Point2 b, Point2 c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Where (x, y) lies against the rectangle, compared exactly: kInsideCode strictly inside, the
// eight boundary codes on the closed rectangle's edge, anything else outside.
int PointRegionCode(double x, double y, const Rect& rect);

// True for the eight codes on the boundary: 50, 80, 102, 130, 160, 302, 330, 360.
bool IsBoundaryCode(int code);

// 2 all strictly inside; 1 inside the closed rectangle touching its boundary; 0 crossing (or two
// vertices on the same boundary part); -1 nothing inside but something on the boundary;
// -2 nothing inside or on the boundary.
int TriangleRegionClass(int code1, int code2, int code3);

// Closed test: vertices and points on an edge count as inside. A degenerate triangle contains
// every point of its line.
bool PointInTriangle(Point2 a, Point2 b, Point2 c, Point2 p);

// The proper crossing of segment a1-a2 with b1-b2, strictly inside both, or (NoPoint, NoPoint).
// Inputs within ZeroSnapEpsilon of zero count as zero, and so does a determinant below it (the
// segments are then taken as parallel).
Point2 SegmentIntersection(Point2 a1, Point2 a2, Point2 b1, Point2 b2);

// True when some triangle edge properly crosses some rectangle side. Touching at a vertex or
// running along a side does not count, nor does a triangle that merely encloses the rectangle.
bool TriangleCrossesRectangle(Point2 a, Point2 b, Point2 c, const Rect& rect);

// True when some rectangle corner lies strictly inside the triangle: inside and on none of its
// edges.
bool AreaCornerStrictlyInsideTriangle(Point2 a, Point2 b, Point2 c, const Rect& rect);

// Whether a triangle is an area-edge triangle: it crosses the area's sides or encloses one of its
// corners. Without the second half, an area lying inside one large mesh triangle would get no
// scenery at all.
bool TriangleCrossesArea(Point2 a, Point2 b, Point2 c, const Rect& area);

// How far outside or inside the area a triangle's bounding box must lie for the shortcuts below:
// far above the snapping and rounding of the exact tests.
inline constexpr double AreaShortcutMargin = 1e-6;

// True when the triangle's bounding box lies more than AreaShortcutMargin outside the area: it
// then neither lies in the area nor crosses it.
bool TriangleFarOutsideArea(const double x[3], const double y[3], const Rect& area);
// True when the bounding box lies more than AreaShortcutMargin inside the area: the triangle then
// lies in it without crossing its edge.
bool TriangleWellInsideArea(const double x[3], const double y[3], const Rect& area);

// True when one or two of the three elevations are real, i.e. not RasterElevation.
bool HasMixedElevations(double z1, double z2, double z3);

// The elevation of new point p inside triangle v1, v2, v3 (z the elevation), in whole metres
// (halves to even). X-Plane 8 and 9 take the plane through the vertices; 10 to 12 take it only
// when all three vertices are real, interpolate along an edge whose two ends are real when the
// point lies on it, and otherwise defer to the raster. p's position comes back unchanged.
Point3 InterpolatedVertex(Point3 v1, Point3 v2, Point3 v3, Point2 p, XPlaneVersion version);

// Whether p lies on segment a-b, with kOnSegmentTolerance on the cross product. A zero-length
// segment accepts every point.
bool PointOnSegment(Point2 a, Point2 b, Point2 p);

// The elevation at p along edge a-b (z the elevation), by distance from a, in whole metres
// (halves to even). An edge of zero length gives a's elevation.
double InterpolateAlongEdge(Point3 a, Point3 b, Point2 p);

// The bounding box of the triangle with corners c[0], c[1], c[2].
inline Rect BoxOf(const Point2* c) {
  return {std::min({c[0].x, c[1].x, c[2].x}), std::max({c[0].x, c[1].x, c[2].x}),
          std::min({c[0].y, c[1].y, c[2].y}), std::max({c[0].y, c[1].y, c[2].y})};
}

// A vertex's position, and with its elevation.
inline Point2 PositionOf(const Vertex5& v) {
  return {v.x, v.y};
}
inline Point3 PositionAndElevationOf(const Vertex5& v) {
  return {v.x, v.y, v.z};
}
inline Point2 PositionOf(const PolygonPoint& p) {
  return {p.x, p.y};
}

// A vertex as a polygon point, S and T 0.
inline PolygonPoint ToPolygonPoint(const Vertex5& v) {
  return {v.x, v.y, v.z, v.nx, v.nz, 0.0, 0.0};
}

// The same points reordered clockwise (north up), starting at the easternmost point (the
// northernmost of those). Made for convex polygons with pairwise distinct positions. Fields 0 to 4
// are kept, S and T become 0. Throws std::length_error for more than kPolygonCapacity points.
Polygon OrderPolygonClockwise(std::span<const PolygonPoint> points);

}  // namespace veltrana
