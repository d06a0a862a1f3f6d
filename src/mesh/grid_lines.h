#pragma once

#include <vector>

#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

// The lines along which the stages cut the terrain: the area's sides and the images' boundaries.
// Every vertex the stages make lies on one of them (to within rounding), so terrain away from
// them is either kept or copied as it was.
class GridLines {
 public:
  GridLines() = default;
  explicit GridLines(const ImageGrid& grid);

  // Whether p lies within `margin` of a line.
  bool Near(Point2 p, double margin) const;
  // Whether a line crosses the box widened by `margin`.
  bool Meet(const Rect& box, double margin) const;

  const std::vector<double>& Longitudes() const { return x_; }
  const std::vector<double>& Latitudes() const { return y_; }

 private:
  std::vector<double> x_;  // longitudes of the north-south lines, ascending
  std::vector<double> y_;  // latitudes of the east-west lines, ascending
};

// Whether one of the ascending `lines` lies in [lo, hi].
bool AnyLineWithin(const std::vector<double>& lines, double lo, double hi);

}  // namespace veltrana
