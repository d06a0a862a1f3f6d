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

bool PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double px,
                     double py) {
  const double d1 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
  const double d2 = (x1 - x3) * (py - y3) - (y1 - y3) * (px - x3);
  const double d3 = (x3 - x2) * (py - y2) - (y3 - y2) * (px - x2);
  // A NaN product fails every comparison, which gives false as wanted.
  return d1 * d2 >= 0.0 && d2 * d3 >= 0.0 && d3 * d1 >= 0.0;
}

Point2 SegmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4) {
  x1 = SnapToZero(x1);
  y1 = SnapToZero(y1);
  x2 = SnapToZero(x2);
  y2 = SnapToZero(y2);
  x3 = SnapToZero(x3);
  y3 = SnapToZero(y3);
  x4 = SnapToZero(x4);
  y4 = SnapToZero(y4);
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

bool TriangleCrossesRectangle(double x1, double y1, double x2, double y2, double x3, double y3,
                              const Rect& rect) {
  const double xlo = rect.west;
  const double xhi = rect.east;
  const double ylo = rect.south;
  const double yhi = rect.north;
  const double edges[3][4] = {{x1, y1, x2, y2}, {x1, y1, x3, y3}, {x2, y2, x3, y3}};
  const double sides[4][4] = {
      {xlo, ylo, xlo, yhi}, {xhi, ylo, xhi, yhi}, {xlo, ylo, xhi, ylo}, {xlo, yhi, xhi, yhi}};
  for (const auto& e : edges) {
    for (const auto& s : sides) {
      const Point2 p = SegmentIntersection(e[0], e[1], e[2], e[3], s[0], s[1], s[2], s[3]);
      if (p.x == NoPoint) continue;
      if ((p.x != xlo && p.x != xhi) || (p.y != ylo && p.y != yhi)) return true;
    }
  }
  return false;
}

bool AreaCornerStrictlyInsideTriangle(double x1, double y1, double x2, double y2, double x3,
                                      double y3, const Rect& rect) {
  const Point2 corners[4] = {{rect.west, rect.south},
                             {rect.west, rect.north},
                             {rect.east, rect.south},
                             {rect.east, rect.north}};
  for (const Point2& c : corners) {
    // The same three determinants as PointInTriangle, but all strictly of one sign: a corner on
    // an edge or at a vertex only touches the triangle.
    const double d1 = (x2 - x1) * (c.y - y1) - (y2 - y1) * (c.x - x1);
    const double d2 = (x1 - x3) * (c.y - y3) - (y1 - y3) * (c.x - x3);
    const double d3 = (x3 - x2) * (c.y - y2) - (y3 - y2) * (c.x - x2);
    if ((d1 > 0.0 && d2 > 0.0 && d3 > 0.0) || (d1 < 0.0 && d2 < 0.0 && d3 < 0.0)) return true;
  }
  return false;
}

bool TriangleCrossesArea(double x1, double y1, double x2, double y2, double x3, double y3,
                         const Rect& area) {
  return TriangleCrossesRectangle(x1, y1, x2, y2, x3, y3, area) ||
         AreaCornerStrictlyInsideTriangle(x1, y1, x2, y2, x3, y3, area);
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

Point3 InterpolatedVertex(double x1, double y1, double z1, double x2, double y2, double z2,
                          double x3, double y3, double z3, double px, double py,
                          XPlaneVersion version) {
  x1 = SnapToZero(x1);
  y1 = SnapToZero(y1);
  z1 = SnapToZero(z1);
  x2 = SnapToZero(x2);
  y2 = SnapToZero(y2);
  z2 = SnapToZero(z2);
  x3 = SnapToZero(x3);
  y3 = SnapToZero(y3);
  z3 = SnapToZero(z3);

  const auto planeHeight = [&]() {
    const double d = x2 * y3 - x2 * y1 + x3 * y1 + x1 * y2 - x3 * y2 - x1 * y3;
    if (std::isnan(d) || std::fabs(d) <= ZeroSnapEpsilon) return 0.0;
    const double n = px * y1 * z2 - px * y1 * z3 - px * y2 * z1 + px * y2 * z3 + px * y3 * z1 -
                     px * y3 * z2 + x1 * py * z3 - x1 * py * z2 - x3 * y1 * z2 - x1 * y2 * z3 +
                     x3 * y2 * z1 + x1 * y3 * z2 + x2 * py * z1 - x2 * py * z3 - x3 * py * z1 +
                     x2 * y1 * z3 - x2 * y3 * z1 + x3 * py * z2;
    return RoundHalfEven(-n / d);
  };

  if (!IsVersion10Or11(version)) return {px, py, planeHeight()};

  const bool real1 = IsRealElevation(z1);
  const bool real2 = IsRealElevation(z2);
  const bool real3 = IsRealElevation(z3);
  const int realCount = real1 + real2 + real3;
  if (realCount == 3) return {px, py, planeHeight()};
  if (realCount == 2) {
    if (real1 && real2 && PointOnSegment(x1, y1, x2, y2, px, py)) {
      return {px, py, InterpolateAlongEdge(x1, y1, z1, x2, y2, z2, px, py)};
    }
    if (real1 && real3 && PointOnSegment(x1, y1, x3, y3, px, py)) {
      return {px, py, InterpolateAlongEdge(x1, y1, z1, x3, y3, z3, px, py)};
    }
    if (real3 && real2 && PointOnSegment(x3, y3, x2, y2, px, py)) {
      return {px, py, InterpolateAlongEdge(x3, y3, z3, x2, y2, z2, px, py)};
    }
  }
  return {px, py, RasterElevation};
}

bool PointOnSegment(double ax, double ay, double bx, double by, double px, double py) {
  const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  if (std::fabs(cross) > kOnSegmentTolerance) return false;
  const double dot = (bx - ax) * (px - ax) + (by - ay) * (py - ay);
  if (dot < 0.0) return false;
  if (dot > (bx - ax) * (bx - ax) + (by - ay) * (by - ay)) return false;
  return true;
}

double InterpolateAlongEdge(double ax, double ay, double az, double bx, double by, double bz,
                            double px, double py) {
  const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  // Two vertices at one place: take the first end rather than divide by zero.
  const double t =
      length == 0.0 ? 0.0 : std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay)) / length;
  return RoundHalfEven((1.0 - t) * az + t * bz);
}

Polygon OrderPolygonClockwise(std::span<const PolygonPoint> points) {
  if (points.size() > static_cast<std::size_t>(kPolygonCapacity)) {
    throw std::length_error("Polygon holds at most 19 points");
  }
  const int n = static_cast<int>(points.size());
  Polygon result;
  if (n == 0) return result;

  const auto place = [&](int i) {
    PolygonPoint p = points[i];
    p.s = 0.0;
    p.t = 0.0;
    result.push_back(p);
  };

  int start = 0;
  for (int i = 1; i < n; ++i) {
    if (points[i].x > points[start].x ||
        (points[i].x == points[start].x && points[i].y > points[start].y)) {
      start = i;
    }
  }
  std::array<bool, kPolygonCapacity> placed{};
  placed[start] = true;
  place(start);
  const double sx = points[start].x;
  const double sy = points[start].y;

  // Each step takes the largest angle from due east around the start point; as the start is the
  // easternmost point, that walks the polygon east, south, west, north: clockwise. A point's
  // angle and distance do not change from step to step, so they are worked out once.
  std::array<double, kPolygonCapacity> angle{};
  std::array<double, kPolygonCapacity> distance{};
  for (int i = 0; i < n; ++i) {
    if (placed[i]) continue;
    const PolygonPoint& p = points[i];
    const double b = std::sqrt((p.x - sx) * (p.x - sx) + (p.y - sy) * (p.y - sy));
    distance[i] = b;
    if (!(b > 0.0)) continue;
    const double eastX = sx + 1.0;
    const double h = std::sqrt((p.x - eastX) * (p.x - eastX) + (p.y - sy) * (p.y - sy));
    const double cosA = std::clamp((1.0 + b * b - h * h) / (2.0 * b), -1.0, 1.0);
    angle[i] = std::acos(cosA) * 180.0 / std::numbers::pi;
    if (p.y < sy) angle[i] = 360.0 - angle[i];
  }
  for (int step = 1; step < n; ++step) {
    int best = -1;
    for (int i = 0; i < n; ++i) {
      if (placed[i] || !(distance[i] > 0.0)) continue;
      if (best < 0 || angle[i] > angle[best] ||
          (angle[i] == angle[best] && distance[i] < distance[best])) {
        best = i;
      }
    }
    if (best < 0) break;
    placed[best] = true;
    place(best);
  }
  // Points at the start's own position are never chosen above; keep them, last, in input order.
  for (int i = 0; i < n; ++i) {
    if (!placed[i]) place(i);
  }
  return result;
}

}  // namespace veltrana
