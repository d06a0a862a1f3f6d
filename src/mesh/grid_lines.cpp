/*
 * Gathers the area's and images' edge coordinates into two sorted lists without duplicates, so
 * each query needs at most one binary search per axis.
 */
#include "mesh/grid_lines.h"

#include <algorithm>
#include <cmath>

namespace veltrana {
namespace {

void SortAndKeepFinite(std::vector<double>& v) {
  // NaN must go before the sort: it has no order, which the sort and the later binary search rely
  // on.
  std::erase_if(v, [](double d) { return !std::isfinite(d); });
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

bool AnyLineWithin(const std::vector<double>& lines, double lo, double hi) {
  const auto it = std::lower_bound(lines.begin(), lines.end(), lo);
  return it != lines.end() && *it <= hi;
}

GridLines::GridLines(const ImageGrid& grid) {
  const Rect area = grid.Area();
  x_ = {area.west, area.east};
  y_ = {area.south, area.north};
  for (int c = 0; c < grid.LonImages; ++c) {
    const Rect b = ImageBounds(grid, c, 0);
    x_.insert(x_.end(), {b.west, b.east});
  }
  for (int r = 0; r < grid.LatImages; ++r) {
    const Rect b = ImageBounds(grid, 0, r);
    y_.insert(y_.end(), {b.south, b.north});
  }
  SortAndKeepFinite(x_);
  SortAndKeepFinite(y_);
}

bool GridLines::Near(Point2 p, double margin) const {
  return AnyLineWithin(x_, p.x - margin, p.x + margin) ||
         AnyLineWithin(y_, p.y - margin, p.y + margin);
}

bool GridLines::Meet(const Rect& box, double margin) const {
  return AnyLineWithin(x_, box.west - margin, box.east + margin) ||
         AnyLineWithin(y_, box.south - margin, box.north + margin);
}

}  // namespace veltrana
