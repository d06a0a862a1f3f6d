#pragma once

#include <cstddef>

#include "mesh/geometry.h"
#include "model/mesh_records.h"

namespace veltrana {

struct Run;

// Metres per degree, applied to longitude and latitude alike when normals are worked out.
inline constexpr double MetresPerDegree = 111120.0;
// How close (in degrees, each coordinate) a triangle's vertex must be to count as the vertex's.
inline constexpr double CoordinateTolerance = 1e-6;

struct VertexNormal {
  double x = 0.0;  // normal X
  double z = 0.0;  // normal Z
  bool operator==(const VertexNormal&) const = default;
};

// Fills S and T of every final vertex and, in X-Plane runs, the normals the mesh stages left
// missing; every row at the same position (as text) takes the normal computed for the first of
// them. In debug mode appends the normal search to TriArrayDebugText and writes
// "dbg_finalgoodtriswithSTnorms" + tile + ".txt".
void SetSTCoordinatesAndNormals(Run& run);

// The mean face normal of the triangles of image (column, row), and of the images beside it when
// the vertex lies on their shared edge, that have a vertex at the position of row `vertexRow` of
// that image's FinalGoodTris group. Reads only; in debug mode appends to TriArrayDebugText.
VertexNormal ComputeVertexNormal(Run& run, std::size_t vertexRow, int column, int row);

// The unit normal of a triangle with vertices in metres (X east, Y up, Z south), from fields 0
// to 2 of its three rows; zero for a triangle without area. Clockwise seen from above points up.
Point3 FaceNormal(const VertexRecord& p1, const VertexRecord& p2, const VertexRecord& p3);

}  // namespace veltrana
