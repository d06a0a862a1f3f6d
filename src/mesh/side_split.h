#pragma once

#include <vector>

#include "job/scenery_job.h"
#include "mesh/area_edge_cases.h"
#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

// Where the area's inner image boundaries meet its sides. The image pieces of an area-edge
// triangle get a vertex there (a corner of two images), so the outside part's edge along that
// side must have one too, or the seam holds a T-junction. The coordinates are the images' own
// bounds, exactly as the multi-image cut gives those corners, so a shared point has one text on
// both sides of the seam.
struct SideSplitPoints {
  Rect area;    // the sides an outside part's edges lie on
  Rect images;  // the same sides as the outer images bound them: the split points' coordinates
  std::vector<double> rows;     // inner row boundaries, south to north (west and east sides)
  std::vector<double> columns;  // inner column boundaries, west to east (south and north sides)

  bool empty() const { return rows.empty() && columns.empty(); }
};

// The split points of a grid, in either latitude spacing; none for a grid of one image.
SideSplitPoints SideSplitPointsOf(const ImageGrid& grid);

// The outside part `pieces` of triangle `source` with every triangle that has an edge on an area
// side with split points strictly inside it split there. For such an edge B→C of triangle
// (A, B, C), taken in the triangle's own edge order, with points P1 … Pk from B to C, the
// triangle becomes (A, B, P1), (A, P1, P2), …, (A, Pk, C), keeping its winding; a triangle with
// edges on two sides is split along the first, then each resulting triangle along the second.
// The new points take the elevation of `source` at their position and the normals of its first
// vertex outside the area, as the outside part's other new points do; S and T are 0.
std::vector<PointTriangle> SplitAtSidePoints(const std::vector<PointTriangle>& pieces,
                                             const SideSplitPoints& points,
                                             const Vertex5 (&source)[3], XPlaneVersion version);

}  // namespace veltrana
