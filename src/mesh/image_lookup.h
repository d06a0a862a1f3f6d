#pragma once

#include <utility>
#include <vector>

#include "model/image_grid.h"

namespace veltrana {

// The bounds of every image of a grid, worked out once by ImageBounds, and the images that a box
// can reach: so a triangle is only ever tested against the few images around it.
class ImageLookup {
 public:
  explicit ImageLookup(const ImageGrid& grid);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Exactly ImageBounds(grid, c, r).
  const Rect& Bounds(int c, int r) const {
    return bounds_[static_cast<std::size_t>(r) * columns_ + c];
  }

  // Columns [first, last] whose closed extent meets [lo, hi]; first > last when none does.
  // When the grid's bounds are not in order (no width, not numbers) every column is returned.
  std::pair<int, int> ColumnsMeeting(double lo, double hi) const {
    return Meeting(west_, east_, columnsOrdered_, lo, hi);
  }
  std::pair<int, int> RowsMeeting(double lo, double hi) const {
    return Meeting(south_, north_, rowsOrdered_, lo, hi);
  }

 private:
  static std::pair<int, int> Meeting(const std::vector<double>& low,
                                     const std::vector<double>& high, bool ordered, double lo,
                                     double hi);

  int columns_ = 0;
  int rows_ = 0;
  std::vector<Rect> bounds_;
  std::vector<double> west_, east_, south_, north_;
  bool columnsOrdered_ = false;
  bool rowsOrdered_ = false;
};

}  // namespace veltrana
