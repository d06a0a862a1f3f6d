#pragma once

namespace veltrana {

struct Run;

// Cuts every triangle of BadTris with the images it reaches and groups the pieces, as fans, under their images in NewGoodTris.
void CorrectMultiImageTriangles(Run& run);

}  // namespace veltrana
