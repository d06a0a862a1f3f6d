#pragma once

#include <string>
#include <vector>

namespace veltrana {

// One 1° × 1° DSF tile that the area touches, with its names and source files.
struct DsfTile {
  int TileWest = 0;
  int TileEast = 0;
  int TileSouth = 0;
  int TileNorth = 0;
  std::string DsfPath;         // the source DSF, ending in ".dsf"
  std::string TileFileName;    // such as +33-089
  std::string TileFolderName;  // such as +30-090
  std::string OverlayDsfPath;  // X-Plane 9, 10, 11 and 12 only
};
// Rows south to north, and west to east within a row.
using TileList = std::vector<DsfTile>;

}  // namespace veltrana
