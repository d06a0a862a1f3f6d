#pragma once

namespace veltrana {

struct Run;

// Hands the captured triangles on: to BadTris for the image-boundary cut when the grid has
// images, else to GoodTris; in debug mode also collects the water-edge triangles and writes the
// sorting debug files.
void SortTriangles(Run& run);

}  // namespace veltrana
