#pragma once

namespace veltrana {

struct Run;

// Gathers, image by image, the triangles that carry each image into FinalGoodTris: the GoodTris
// triangles lying strictly inside the image, then the image's NewGoodTris pieces. Only the
// entries placed are kept (no empty places for GoodTris triangles that no image holds). In debug
// mode writes "dbg_finalgoodtris" + tile + ".txt".
void CreateFinalTriangles(Run& run);

// Gives every later copy of a position in FinalGoodTris, and the matching points of
// GoodEdgeTris, the elevation of its first copy, through an index by position.
void ResolveElevations(Run& run);

}  // namespace veltrana
