#pragma once

#include <cstdint>
#include <iosfwd>

namespace veltrana {

// A whole DSF tile's text in the DSF converter's text form, made up deterministically: a jittered
// grid of terrain triangles covering the tile exactly (triangle lists, strips and fans over
// several terrain types), a water patch, overlay patches, and optional objects, polygons and
// network segments.
struct SyntheticTileOptions {
  int west = -89;
  int south = 33;
  int cellsPerSide = 120;          // triangles = 2 × cellsPerSide²
  std::uint64_t seed = 20261215;
  int terrainTypes = 6;
  int extraLines = 0;              // approximate lines of objects, polygons and segments
  bool rasterElevations = false;   // vertices say -32768 (X-Plane 10/11 style)
};

// Writes the text; returns the number of terrain triangles written.
long long WriteSyntheticTile(std::ostream& out, const SyntheticTileOptions& options);

}  // namespace veltrana
