#pragma once

#include <optional>
#include <vector>

#include "job/scenery_job.h"
#include "mesh/area_edge_cases.h"
#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

struct Run;

// The part of triangle v1, v2, v3 outside `area`, split into triangles. Where the case table
// knows the configuration its triangles are returned as it lists them; any other outside part is
// triangulated in full from the triangle's vertices, the crossings on the area's sides and the
// area corners inside the triangle, so no terrain is lost at the area's edge.
std::vector<PointTriangle> OutsideTriangles(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                            const Rect& area, XPlaneVersion version);

// Keeps the outside part of every area-edge triangle: one GoodEdgeTris record per BadEdgeTris
// entry, in the same order, its triangles split where inner image boundaries meet the area's
// sides (SplitAtSidePoints); in debug mode writes "dbg_goodedgetris" + tile + ".txt".
void CorrectAreaEdgeTriangles(Run& run);

namespace detail {

// The case table alone: its triangles when it lists the configuration (corner count k and point
// count n; a k = 1, n = 5 ring must have exactly one edge joining the crossings), nothing
// otherwise. Whether they are the outside part is not checked here.
std::optional<std::vector<PointTriangle>> CaseTableTriangles(const Vertex5& v1, const Vertex5& v2,
                                                             const Vertex5& v3, const Rect& area,
                                                             XPlaneVersion version);

// The outside part triangulated in full (ear clipping of the boundary of triangle minus area,
// a hole bridged to the triangle's top vertex), whatever its shape.
std::vector<PointTriangle> TriangulateOutsidePart(const Vertex5& v1, const Vertex5& v2,
                                                  const Vertex5& v3, const Rect& area,
                                                  XPlaneVersion version);

}  // namespace detail
}  // namespace veltrana
