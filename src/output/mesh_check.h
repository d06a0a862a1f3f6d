#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesh/edge_points.h"
#include "mesh/geometry.h"
#include "platform/large_blocks.h"

namespace veltrana {

struct Run;

// The positions of the physical terrain triangles of both texts, three corners per triangle, for
// the T-junction part of the mesh check: the source's triangles in text order with whether the
// new text keeps whole each, and the pieces written in place of source triangles (the outside
// pieces of area-edge triangles, the pieces of kept triangles split at new vertices) in the order
// they are written. The new text's triangles are the kept ones, then the pieces, then the new
// patches.
// The lists are as long as the tile's terrain, so they fault in huge pages.
struct TerrainCorners {
  std::vector<Point2, LargeBlockAllocator<Point2>> source;
  std::vector<std::uint8_t, LargeBlockAllocator<std::uint8_t>> kept;  // per source triangle
  std::vector<Point2> pieces;
  // Whether `source` holds every source triangle; the copy leaves out those far outside the area,
  // which it keeps as they are.
  bool whole = true;
};

using CornerList = std::vector<Point2, LargeBlockAllocator<Point2>>;

// The new terrain along the cut lines (the area's sides and the images' boundaries), where every
// vertex the cuts make lies, found in one pass over the image patches shared among the run's
// workers: the image patches' and the outside pieces' vertices on the lines, which source
// triangles kept whole take on their edges, and the image patch triangles that meet a line,
// which the T-junction check searches. Empty with overlays, which change no mesh.
struct NewTerrainNearCuts {
  EdgePointIndex vertices;
  CornerList patchTriangles;  // empty when the new patches are not physical
};
NewTerrainNearCuts FindNewTerrainNearCuts(const Run& run);

// The T-junctions of the physical terrain of both texts (see FindTJunctions): how many each holds,
// how many of the new text's the source does not hold, and where the first of those lies. Only
// the new text's triangles near what it changes are searched (those near the cuts along the
// area's sides and the images' boundaries), and the source's only at the vertices of what is
// found there; when some are added, the counts are of the whole texts. With none added, `source`
// and `fresh` stay 0.
struct TJunctionCheck {
  std::size_t source = 0;
  std::size_t fresh = 0;
  std::size_t added = 0;
  Point2 firstAdded;
};
// When some are added and `corners` is not whole, `whole` gives the positions of both whole texts.
TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners,
                               const NewTerrainNearCuts& near,
                               const std::function<TerrainCorners()>& whole);
// The same for whole corners, finding the new terrain along the cut lines first.
TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners);

// The mesh check line: whether the physical terrain of the new text covers the same area as the
// source's (to 1e-9 relative), and by how much it differs when not; then "no T-junctions added",
// or the counts of both texts, the number added and where the first added one lies.
std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea,
                             const TJunctionCheck& tJunctions = {});

}  // namespace veltrana
