#pragma once

namespace veltrana {

struct Run;

// Gathers, image by image, the triangles that carry each image into FinalGoodTris.
void CreateFinalTriangles(Run& run);

// Gives every later copy of a position in FinalGoodTris, and the matching points of
// GoodEdgeTris, the elevation of its first copy.
void ResolveElevations(Run& run);

}  // namespace veltrana
