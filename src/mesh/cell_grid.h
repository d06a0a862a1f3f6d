#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "mesh/geometry.h"

namespace veltrana {

// A grid of about `cells` cells over a box, for filing points by position. A box of no width or
// no height gets one row or one column of cells; positions outside the box go to its border cells.
class CellGrid {
 public:
  CellGrid(double west, double east, double south, double north, std::size_t cells)
      : x0_(west), y0_(south) {
    const double w = east - west;
    const double h = north - south;
    cells = std::clamp<std::size_t>(cells, 1, std::size_t{1} << 24);
    if (w > 0 && h > 0) {
      nx_ = static_cast<int>(std::clamp(std::sqrt(cells * w / h), 1.0, double(cells)));
      ny_ = static_cast<int>(std::clamp(double(cells) / nx_, 1.0, double(cells)));
    } else if (w > 0) {
      nx_ = static_cast<int>(cells);
    } else if (h > 0) {
      ny_ = static_cast<int>(cells);
    }
    sx_ = w > 0 ? nx_ / w : 0.0;
    sy_ = h > 0 ? ny_ / h : 0.0;
  }
  std::size_t Count() const { return static_cast<std::size_t>(nx_) * ny_; }
  int X(double x) const { return std::clamp(static_cast<int>((x - x0_) * sx_), 0, nx_ - 1); }
  int Y(double y) const { return std::clamp(static_cast<int>((y - y0_) * sy_), 0, ny_ - 1); }
  std::size_t Cell(int x, int y) const { return static_cast<std::size_t>(y) * nx_ + x; }
  std::size_t Cell(Point2 p) const { return Cell(X(p.x), Y(p.y)); }
  // A cell's width and height; 0 across a box of no width or height.
  double CellWidth() const { return sx_ > 0 ? 1 / sx_ : 0.0; }
  double CellHeight() const { return sy_ > 0 ? 1 / sy_ : 0.0; }

 private:
  double x0_, y0_;
  double sx_ = 0.0, sy_ = 0.0;
  int nx_ = 1, ny_ = 1;
};

}  // namespace veltrana
