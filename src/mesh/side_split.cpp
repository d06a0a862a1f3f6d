#include "mesh/side_split.h"

#include <algorithm>
#include <cmath>

#include "model/mesh_records.h"

namespace veltrana {
namespace {

// Points are compared as their 9-decimal text reads back: the outside part's crossings with a
// side are computed, so they hold the side's coordinate only to within rounding.
double Text(double v) {
  return ComputedFieldValue(v) + 0.0;
}

bool AllFinite(const Rect& r) {
  return std::isfinite(r.west) && std::isfinite(r.east) && std::isfinite(r.south) &&
         std::isfinite(r.north);
}

// The split points strictly inside edge b→c when it lies on a side, from b towards c.
class EdgeSplitter {
 public:
  EdgeSplitter(const SideSplitPoints& points, const Vertex5 (&source)[3], XPlaneVersion version)
      : points_(points), source_(source), version_(version) {
    for (const Vertex5& v : source) {
      if (PointRegionCode(v.x, v.y, points.area) != kInsideCode) {
        nx_ = v.nx;
        nz_ = v.nz;
        break;
      }
    }
  }

  std::vector<PolygonPoint> PointsOn(const PolygonPoint& b, const PolygonPoint& c) const {
    std::vector<PolygonPoint> out;
    const double bx = Text(b.x), by = Text(b.y), cx = Text(c.x), cy = Text(c.y);
    const Rect& a = points_.area;
    const Rect& i = points_.images;
    if (bx == cx && (bx == Text(a.west) || bx == Text(a.east))) {
      const double x = bx == Text(a.west) ? i.west : i.east;
      Along(
          points_.rows, by, cy, [&](double y) { return Point(x, y); }, out);
    } else if (by == cy && (by == Text(a.south) || by == Text(a.north))) {
      const double y = by == Text(a.south) ? i.south : i.north;
      Along(
          points_.columns, bx, cx, [&](double x) { return Point(x, y); }, out);
    }
    return out;
  }

 private:
  // The boundaries strictly between `from` and `to` (as text), in the direction from → to; two
  // boundaries with one text give one point. The boundaries are sorted, and a boundary's text is
  // within half a unit of the ninth decimal of it, so only those within a margin of [lo, hi] can
  // qualify: they are found by bisection and tested one by one, whatever the grid's size.
  template <typename MakePoint>
  static void Along(const std::vector<double>& bounds, double from, double to, MakePoint make,
                    std::vector<PolygonPoint>& out) {
    const double lo = std::fmin(from, to), hi = std::fmax(from, to);
    if (!(lo < hi)) return;
    constexpr double kMargin = 1e-6;
    const auto first = static_cast<std::size_t>(
        std::lower_bound(bounds.begin(), bounds.end(), lo - kMargin) - bounds.begin());
    const auto last = static_cast<std::size_t>(
        std::upper_bound(bounds.begin(), bounds.end(), hi + kMargin) - bounds.begin());
    double previous = NAN;
    for (std::size_t j = first; j < last; ++j) {
      const double v = bounds[from < to ? j : first + last - 1 - j];
      const double t = Text(v);
      if (t > lo && t < hi && t != previous) {
        out.push_back(make(v));
        previous = t;
      }
    }
  }

  PolygonPoint Point(double x, double y) const {
    const Point3 z =
        InterpolatedVertex(PositionAndElevationOf(source_[0]), PositionAndElevationOf(source_[1]),
                           PositionAndElevationOf(source_[2]), {x, y}, version_);
    return {x, y, z.z, nx_, nz_, 0.0, 0.0};
  }

  const SideSplitPoints& points_;
  const Vertex5 (&source_)[3];
  XPlaneVersion version_;
  double nx_ = NoPoint, nz_ = NoPoint;
};

void Split(const PointTriangle& t, const EdgeSplitter& splitter, std::vector<PointTriangle>& out) {
  for (int e = 0; e < 3; ++e) {
    const PolygonPoint& a = t[(e + 2) % 3];
    const PolygonPoint& b = t[e];
    const PolygonPoint& c = t[(e + 1) % 3];
    const std::vector<PolygonPoint> p = splitter.PointsOn(b, c);
    if (p.empty()) continue;
    // The pieces along this edge no longer hold a split point inside it; another side's edge is
    // still whole in exactly one of them, which the next level splits.
    Split({a, b, p.front()}, splitter, out);
    for (std::size_t k = 0; k + 1 < p.size(); ++k) Split({a, p[k], p[k + 1]}, splitter, out);
    Split({a, p.back(), c}, splitter, out);
    return;
  }
  out.push_back(t);
}

}  // namespace

SideSplitPoints SideSplitPointsOf(const ImageGrid& grid) {
  SideSplitPoints s;
  s.area = grid.Area();
  if (grid.LonImages < 1 || grid.LatImages < 1) return s;
  const Rect sw = ImageBounds(grid, 0, 0);
  const Rect ne = ImageBounds(grid, grid.LonImages - 1, grid.LatImages - 1);
  s.images = {sw.west, ne.east, sw.south, ne.north};
  if (!AllFinite(s.area) || !AllFinite(s.images)) return s;
  for (int r = 1; r < grid.LatImages; ++r) s.rows.push_back(ImageBounds(grid, 0, r).south);
  for (int c = 1; c < grid.LonImages; ++c) s.columns.push_back(ImageBounds(grid, c, 0).west);
  // The walk along an edge takes them in order.
  std::sort(s.rows.begin(), s.rows.end());
  std::sort(s.columns.begin(), s.columns.end());
  return s;
}

std::vector<PointTriangle> SplitAtSidePoints(const std::vector<PointTriangle>& pieces,
                                             const SideSplitPoints& points,
                                             const Vertex5 (&source)[3], XPlaneVersion version) {
  if (points.empty()) return pieces;
  const EdgeSplitter splitter(points, source, version);
  std::vector<PointTriangle> out;
  out.reserve(pieces.size() + 4);
  for (const PointTriangle& t : pieces) Split(t, splitter, out);
  return out;
}

}  // namespace veltrana
