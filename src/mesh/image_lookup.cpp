#include "mesh/image_lookup.h"

#include <algorithm>
#include <cmath>

namespace veltrana {
namespace {

// Both edge lists finite, each non-decreasing, and every image's low edge not above its high one.
bool InOrder(const std::vector<double>& low, const std::vector<double>& high) {
  for (std::size_t i = 0; i < low.size(); ++i) {
    if (!std::isfinite(low[i]) || !std::isfinite(high[i]) || low[i] > high[i]) return false;
    if (i > 0 && (low[i] < low[i - 1] || high[i] < high[i - 1])) return false;
  }
  return true;
}

}  // namespace

ImageLookup::ImageLookup(const ImageGrid& grid)
    : columns_(std::max(0, grid.LonImages)), rows_(std::max(0, grid.LatImages)) {
  bounds_.reserve(static_cast<std::size_t>(columns_) * rows_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) bounds_.push_back(ImageBounds(grid, c, r));
  }
  // A column's west and east do not depend on the row, nor a row's south and north on the column.
  for (int c = 0; c < columns_; ++c) {
    const Rect b = ImageBounds(grid, c, 0);
    west_.push_back(b.west);
    east_.push_back(b.east);
  }
  for (int r = 0; r < rows_; ++r) {
    const Rect b = ImageBounds(grid, 0, r);
    south_.push_back(b.south);
    north_.push_back(b.north);
  }
  columnsOrdered_ = InOrder(west_, east_);
  rowsOrdered_ = InOrder(south_, north_);
}

std::pair<int, int> ImageLookup::Meeting(const std::vector<double>& low,
                                         const std::vector<double>& high, bool ordered, double lo,
                                         double hi) {
  const int count = static_cast<int>(low.size());
  if (!ordered || !(lo <= hi)) return {0, count - 1};
  // First image whose high edge reaches lo, last image whose low edge is not beyond hi.
  const int first = static_cast<int>(std::lower_bound(high.begin(), high.end(), lo) - high.begin());
  const int last = static_cast<int>(std::upper_bound(low.begin(), low.end(), hi) - low.begin()) - 1;
  return {first, last};
}

}  // namespace veltrana
