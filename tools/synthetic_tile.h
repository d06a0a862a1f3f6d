#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace veltrana {

// A whole DSF tile's text in the DSF converter's text form, made up deterministically: a jittered
// grid of terrain triangles covering the tile exactly (triangle lists, strips and fans over
// several terrain types), a water patch, overlay patches, and optional objects, polygons and
// network segments.
struct SyntheticTileOptions {
  int west = -89;
  int south = 33;
  int cellsPerSide = 120;  // triangles = 2 × cellsPerSide²
  std::uint64_t seed = 20261215;
  int terrainTypes = 6;
  int extraLines = 0;             // approximate lines of objects, polygons and segments
  bool rasterElevations = false;  // vertices say -32768 (X-Plane 10/11 style)
  // When set, the tile carries an elevation raster as X-Plane 10 and 11 tiles do: a RASTER_DEF
  // and a RASTER_DATA line naming this file, whose samples WriteSyntheticElevationRaster writes.
  // Land vertices then say -32768 and take their height from the raster; water keeps its own.
  std::string rasterFile;
  int rasterSize = 1201;  // samples per side, edges included
};

// Writes the text; returns the number of terrain triangles written.
long long WriteSyntheticTile(std::ostream& out, const SyntheticTileOptions& options);

// Writes the elevation raster of the tile: rasterSize × rasterSize signed 16-bit little-endian
// samples in whole metres, rows south to north, columns west to east, the first and last on the
// tile's edges. They follow the same gentle terrain as the vertices' own elevations.
void WriteSyntheticElevationRaster(std::ostream& out, const SyntheticTileOptions& options);

}  // namespace veltrana
