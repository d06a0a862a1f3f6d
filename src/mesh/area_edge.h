#pragma once

namespace veltrana {

struct Run;

// Keeps the parts of the area-edge triangles that lie outside the area, split into triangles, in GoodEdgeTris.
void CorrectAreaEdgeTriangles(Run& run);

}  // namespace veltrana
