#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veltrana {

// How many definitions X-Plane is known to load from one DSF.
inline constexpr std::size_t kDefinitionsPerDsf = 32768;

// The images that one tile's DSF defines: exactly those its new patches or polygons use, in the
// job's order (index row × LonImages + column), each numbered by its place among them.
class TileDefinitions {
 public:
  // `used[k]` tells whether the tile's DSF uses image k.
  explicit TileDefinitions(const std::vector<bool>& used);

  // The job's indices of the images defined, in order.
  const std::vector<std::size_t>& Images() const { return images_; }
  std::size_t Count() const { return images_.size(); }
  // Image k's number among the tile's definitions (counted from 0); -1 when the tile does not
  // use it.
  int Number(std::size_t k) const;

 private:
  std::vector<std::size_t> images_;
  std::vector<int> numbers_;
};

// "Warning: DSF 2 defines 40000 images; X-Plane is known to load at most 32768 definitions per
// DSF" for a tile whose DSF defines more images than that; empty otherwise.
std::string DefinitionCountWarning(const std::string& tileNumber, std::size_t images);

}  // namespace veltrana
