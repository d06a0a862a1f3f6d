#include "mesh/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace veltrana {
namespace {

double SnapToZero(double value) {
  return (std::isnan(value) || std::fabs(value) <= ZeroSnapEpsilon) ? 0.0 : value;
}

// Round to a whole number, halves to even, without depending on the floating-point environment.
// A zero result is always +0.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  double rounded = std::round(value);  // halves away from zero
  // value - trunc(value) is exact, so this detects true ties only.
  if (std::fabs(value - std::trunc(value)) == 0.5 && std::fmod(rounded, 2.0) != 0.0) {
    rounded -= std::copysign(1.0, value);
  }
  return rounded == 0.0 ? 0.0 : rounded;
}

bool IsRealElevation(double z) {
  return z != RasterElevation;
}

// The elevation at p of the plane through a, b and c (snapped already), in whole metres; 0 when
// the three do not span a plane.
double PlaneHeight(const Point3& a, const Point3& b, const Point3& c, Point2 p) {
  const double x1 = a.x, y1 = a.y, z1 = a.z;
  const double x2 = b.x, y2 = b.y, z2 = b.z;
  const double x3 = c.x, y3 = c.y, z3 = c.z;
  const double px = p.x, py = p.y;
  const double d = x2 * y3 - x2 * y1 + x3 * y1 + x1 * y2 - x3 * y2 - x1 * y3;
  if (std::isnan(d) || std::fabs(d) <= ZeroSnapEpsilon) return 0.0;
  const double n = px * y1 * z2 - px * y1 * z3 - px * y2 * z1 + px * y2 * z3 + px * y3 * z1 -
                   px * y3 * z2 + x1 * py * z3 - x1 * py * z2 - x3 * y1 * z2 - x1 * y2 * z3 +
                   x3 * y2 * z1 + x1 * y3 * z2 + x2 * py * z1 - x2 * py * z3 - x3 * py * z1 +
                   x2 * y1 * z3 - x2 * y3 * z1 + x3 * py * z2;
  return RoundHalfEven(-n / d);
}

}  // namespace

void Polygon::push_back(const PolygonPoint& point) {
  if (size_ == kPolygonCapacity) throw std::length_error("Polygon holds at most 19 points");
  points_[size_++] = point;
}

bool Polygon::operator==(const Polygon& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

int PointRegionCode(double x, double y, const Rect& rect) {
  int xPart = 30;
  if (x == rect.west) {
    xPart = 100;
  } else if (x == rect.east) {
    xPart = 300;
  } else if (x < rect.west) {
    xPart = 10;
  } else if (x > rect.west && x < rect.east) {
    xPart = 20;
  }
  int yPart = 3;
  if (y == rect.south) {
    yPart = 30;
  } else if (y == rect.north) {
    yPart = 60;
  } else if (y < rect.south) {
    yPart = 1;
  } else if (y > rect.south && y < rect.north) {
    yPart = 2;
  }
  return xPart + yPart;
}

bool IsBoundaryCode(int code) {
  switch (code) {
    case kSouthEdgeCode:
    case kNorthEdgeCode:
    case kWestEdgeCode:
    case kEastEdgeCode:
    case kSouthWestCornerCode:
    case kNorthWestCornerCode:
    case kSouthEastCornerCode:
    case kNorthEastCornerCode:
      return true;
    default:
      return false;
  }
}

int TriangleRegionClass(int code1, int code2, int code3) {
  const int insideCount = (code1 == kInsideCode) + (code2 == kInsideCode) + (code3 == kInsideCode);
  const bool b1 = IsBoundaryCode(code1);
  const bool b2 = IsBoundaryCode(code2);
  const bool b3 = IsBoundaryCode(code3);
  const int boundaryCount = b1 + b2 + b3;
  switch (insideCount) {
    case 3:
      return 2;
    case 2:
      // The one code that is not inside decides.
      return boundaryCount == 1 ? 1 : 0;
    case 1:
      return boundaryCount == 2 ? 1 : 0;
    default:
      break;
  }
  if (boundaryCount == 3) return 1;
  if ((b1 && b2 && code1 == code2) || (b1 && b3 && code1 == code3) ||
      (b2 && b3 && code2 == code3)) {
    return 0;
  }
  return boundaryCount > 0 ? -1 : -2;
}

bool PointInTriangle(Point2 a, Point2 b, Point2 c, Point2 p) {
  const double d1 = TwiceSignedArea(a, b, p);
  const double d2 = TwiceSignedArea(c, a, p);
  const double d3 = TwiceSignedArea(b, c, p);
  // A NaN product fails every comparison, which gives false as wanted.
  return d1 * d2 >= 0.0 && d2 * d3 >= 0.0 && d3 * d1 >= 0.0;
}

Point2 SegmentIntersection(Point2 a1, Point2 a2, Point2 b1, Point2 b2) {
  const double x1 = SnapToZero(a1.x);
  const double y1 = SnapToZero(a1.y);
  const double x2 = SnapToZero(a2.x);
  const double y2 = SnapToZero(a2.y);
  const double x3 = SnapToZero(b1.x);
  const double y3 = SnapToZero(b1.y);
  const double x4 = SnapToZero(b2.x);
  const double y4 = SnapToZero(b2.y);
  double den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (std::isnan(den) || std::fabs(den) < ZeroSnapEpsilon) den = 0.0;
  if (den == 0.0) return {NoPoint, NoPoint};
  const double ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / den;
  const double ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / den;
  if (ua > 0.0 && ua < 1.0 && ub > 0.0 && ub < 1.0) {
    return {x1 + ua * (x2 - x1), y1 + ua * (y2 - y1)};
  }
  return {NoPoint, NoPoint};
}

bool TriangleCrossesRectangle(Point2 a, Point2 b, Point2 c, const Rect& rect) {
  const double xlo = rect.west;
  const double xhi = rect.east;
  const double ylo = rect.south;
  const double yhi = rect.north;
  const Point2 edges[3][2] = {{a, b}, {a, c}, {b, c}};
  const Point2 sides[4][2] = {{{xlo, ylo}, {xlo, yhi}},
                              {{xhi, ylo}, {xhi, yhi}},
                              {{xlo, ylo}, {xhi, ylo}},
                              {{xlo, yhi}, {xhi, yhi}}};
  for (const auto& e : edges) {
    for (const auto& s : sides) {
      const Point2 p = SegmentIntersection(e[0], e[1], s[0], s[1]);
      if (p.x == NoPoint) continue;
      if ((p.x != xlo && p.x != xhi) || (p.y != ylo && p.y != yhi)) return true;
    }
  }
  return false;
}

bool AreaCornerStrictlyInsideTriangle(Point2 a, Point2 b, Point2 c, const Rect& rect) {
  const Point2 corners[4] = {{rect.west, rect.south},
                             {rect.west, rect.north},
                             {rect.east, rect.south},
                             {rect.east, rect.north}};
  for (const Point2& corner : corners) {
    // The same three determinants as PointInTriangle, but all strictly of one sign: a corner on
    // an edge or at a vertex only touches the triangle.
    const double d1 = TwiceSignedArea(a, b, corner);
    const double d2 = TwiceSignedArea(c, a, corner);
    const double d3 = TwiceSignedArea(b, c, corner);
    if ((d1 > 0.0 && d2 > 0.0 && d3 > 0.0) || (d1 < 0.0 && d2 < 0.0 && d3 < 0.0)) return true;
  }
  return false;
}

bool TriangleCrossesArea(Point2 a, Point2 b, Point2 c, const Rect& area) {
  return TriangleCrossesRectangle(a, b, c, area) || AreaCornerStrictlyInsideTriangle(a, b, c, area);
}

bool TriangleFarOutsideArea(const double x[3], const double y[3], const Rect& area) {
  constexpr double m = AreaShortcutMargin;
  return std::max({x[0], x[1], x[2]}) < area.west - m ||
         std::min({x[0], x[1], x[2]}) > area.east + m ||
         std::max({y[0], y[1], y[2]}) < area.south - m ||
         std::min({y[0], y[1], y[2]}) > area.north + m;
}

bool TriangleWellInsideArea(const double x[3], const double y[3], const Rect& area) {
  constexpr double m = AreaShortcutMargin;
  return std::min({x[0], x[1], x[2]}) > area.west + m &&
         std::max({x[0], x[1], x[2]}) < area.east - m &&
         std::min({y[0], y[1], y[2]}) > area.south + m &&
         std::max({y[0], y[1], y[2]}) < area.north - m;
}

bool HasMixedElevations(double z1, double z2, double z3) {
  const int realCount = IsRealElevation(z1) + IsRealElevation(z2) + IsRealElevation(z3);
  return realCount == 1 || realCount == 2;
}

Point3 InterpolatedVertex(Point3 v1, Point3 v2, Point3 v3, Point2 p, XPlaneVersion version) {
  const Point3 a{SnapToZero(v1.x), SnapToZero(v1.y), SnapToZero(v1.z)};
  const Point3 b{SnapToZero(v2.x), SnapToZero(v2.y), SnapToZero(v2.z)};
  const Point3 c{SnapToZero(v3.x), SnapToZero(v3.y), SnapToZero(v3.z)};

  if (!IsVersion10OrLater(version)) return {p.x, p.y, PlaneHeight(a, b, c, p)};

  const bool realA = IsRealElevation(a.z);
  const bool realB = IsRealElevation(b.z);
  const bool realC = IsRealElevation(c.z);
  const int realCount = realA + realB + realC;
  if (realCount == 3) return {p.x, p.y, PlaneHeight(a, b, c, p)};
  if (realCount == 2) {
    const auto xy = [](const Point3& q) { return Point2{q.x, q.y}; };
    if (realA && realB && PointOnSegment(xy(a), xy(b), p)) {
      return {p.x, p.y, InterpolateAlongEdge(a, b, p)};
    }
    if (realA && realC && PointOnSegment(xy(a), xy(c), p)) {
      return {p.x, p.y, InterpolateAlongEdge(a, c, p)};
    }
    if (realC && realB && PointOnSegment(xy(c), xy(b), p)) {
      return {p.x, p.y, InterpolateAlongEdge(c, b, p)};
    }
  }
  return {p.x, p.y, RasterElevation};
}

bool PointOnSegment(Point2 a, Point2 b, Point2 p) {
  const double cross = TwiceSignedArea(a, b, p);
  if (std::fabs(cross) > kOnSegmentTolerance) return false;
  const double dot = (b.x - a.x) * (p.x - a.x) + (b.y - a.y) * (p.y - a.y);
  if (dot < 0.0) return false;
  if (dot > (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) return false;
  return true;
}

double InterpolateAlongEdge(Point3 a, Point3 b, Point2 p) {
  const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  // Two vertices at one place: take the first end rather than divide by zero.
  const double t = length == 0.0
                       ? 0.0
                       : std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y)) / length;
  return RoundHalfEven((1.0 - t) * a.z + t * b.z);
}

namespace {

// The easternmost point, the northernmost of those; the first of equal ones.
int EasternmostPoint(std::span<const PolygonPoint> points) {
  int start = 0;
  for (int i = 1; i < static_cast<int>(points.size()); ++i) {
    if (points[i].x > points[start].x ||
        (points[i].x == points[start].x && points[i].y > points[start].y)) {
      start = i;
    }
  }
  return start;
}

// Every point's distance from the start point and its angle there, in degrees counter-clockwise
// from due east (0 to 360). A point at the start's own position keeps angle 0 and distance 0.
struct Bearings {
  std::array<double, kPolygonCapacity> angle{};
  std::array<double, kPolygonCapacity> distance{};
};

Bearings BearingsFrom(std::span<const PolygonPoint> points, int start) {
  Bearings result;
  const double sx = points[start].x;
  const double sy = points[start].y;
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    if (i == start) continue;
    const PolygonPoint& p = points[i];
    const double b = std::sqrt((p.x - sx) * (p.x - sx) + (p.y - sy) * (p.y - sy));
    result.distance[i] = b;
    if (!(b > 0.0)) continue;
    const double eastX = sx + 1.0;
    const double h = std::sqrt((p.x - eastX) * (p.x - eastX) + (p.y - sy) * (p.y - sy));
    const double cosA = std::clamp((1.0 + b * b - h * h) / (2.0 * b), -1.0, 1.0);
    result.angle[i] = std::acos(cosA) * 180.0 / std::numbers::pi;
    if (p.y < sy) result.angle[i] = 360.0 - result.angle[i];
  }
  return result;
}

// The unplaced point away from the start with the largest angle, the nearest of equal ones; -1
// when none is left.
int NextClockwise(const Bearings& bearings, const std::array<bool, kPolygonCapacity>& placed,
                  int n) {
  const auto& angle = bearings.angle;
  const auto& distance = bearings.distance;
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (placed[i] || !(distance[i] > 0.0)) continue;
    if (best < 0 || angle[i] > angle[best] ||
        (angle[i] == angle[best] && distance[i] < distance[best])) {
      best = i;
    }
  }
  return best;
}

}  // namespace

Polygon OrderPolygonClockwise(std::span<const PolygonPoint> points) {
  if (points.size() > static_cast<std::size_t>(kPolygonCapacity)) {
    throw std::length_error("Polygon holds at most 19 points");
  }
  const int n = static_cast<int>(points.size());
  Polygon result;
  if (n == 0) return result;

  std::array<bool, kPolygonCapacity> placed{};
  const auto place = [&](int i) {
    PolygonPoint p = points[i];
    p.s = 0.0;
    p.t = 0.0;
    result.push_back(p);
    placed[i] = true;
  };

  const int start = EasternmostPoint(points);
  place(start);
  // Each step takes the largest angle from due east around the start point; as the start is the
  // easternmost point, that walks the polygon east, south, west, north: clockwise. A point's
  // angle and distance do not change from step to step, so they are worked out once.
  const Bearings bearings = BearingsFrom(points, start);
  for (int step = 1; step < n; ++step) {
    const int best = NextClockwise(bearings, placed, n);
    if (best < 0) break;
    place(best);
  }
  // Points at the start's own position are never chosen above; keep them, last, in input order.
  for (int i = 0; i < n; ++i) {
    if (!placed[i]) place(i);
  }
  return result;
}

}  // namespace veltrana
