#pragma once

namespace veltrana {

struct Run;

// Fills S and T of every final vertex and, in X-Plane runs, the normals the mesh stages left
// missing.
void SetSTCoordinatesAndNormals(Run& run);

}  // namespace veltrana
