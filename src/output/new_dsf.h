#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/geometry.h"
#include "platform/large_blocks.h"

namespace veltrana {

struct Run;

inline constexpr int VerticesPerPrimitive = 252;

// Lines between the definitions and the result line from which the new text is copied in two
// parts at once.
inline constexpr std::size_t kLinesForTwoParts = 400000;

// Writes the current tile's new DSF text (the source text with the area's terrain taken out, the
// area-edge triangles replaced by their outside pieces and one new patch per image), logs the
// mesh check, converts it and, for X-Plane 10, 11 and 12, packs it. The second form copies the text
// in two parts from `linesForTwoParts` lines on (see WriteNewDsfText); the result is the same.
void WriteNewDsf(Run& run);
void WriteNewDsf(Run& run, std::size_t linesForTwoParts);

// Writes the tile's new DSF text to `path` and returns the source's and the new text's terrain
// areas. The part of the source text from a patch header near the middle up to the result line
// is copied on a worker when that span has at least `linesForTwoParts` lines and the run has
// more than one worker; `inTwoParts` tells whether that part was used.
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
};
struct NewDsfTextCopy {
  double sourceArea = 0.0;
  double newArea = 0.0;
  bool inTwoParts = false;
  TerrainCorners corners;
};
NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts);

// Where a source terrain triangle lies against the area: outside it (kept), inside it (captured
// and dropped), or across its edge (replaced by its outside pieces).
enum class SourceTriangle { Outside, Inside, CrossesEdge };
SourceTriangle PlaceSourceTriangle(const double x[3], const double y[3], const Rect& area);

// The T-junctions of the physical terrain of both texts (see FindTJunctions): how many each holds,
// how many of the new text's the source does not hold, and where the first of those lies. Only
// the triangles near what the new text changes are searched unless some are added; the counts
// are then of the whole texts. With none added, `source` and `fresh` stay 0.
struct TJunctionCheck {
  std::size_t source = 0;
  std::size_t fresh = 0;
  std::size_t added = 0;
  Point2 firstAdded;
};
TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners);

// The mesh check line: whether the physical terrain of the new text covers the same area as the
// source's (to 1e-9 relative), and by how much it differs when not; then "no T-junctions added",
// or the counts of both texts, the number added and where the first added one lies.
std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea,
                             const TJunctionCheck& tJunctions = {});

}  // namespace veltrana
