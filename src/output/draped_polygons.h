#pragma once

#include <string>

// The driver reaches both Method 2 stages through this header.
#include "output/draped_overlay_dsf.h"

namespace veltrana {

struct Run;

// The night texture of image (c, r): "LIT_" + Scenery_X_Y + extension, named after the scenery
// also in single-image mode.
std::string DrapedNightTextureName(const Run& run, int c, int r);

// Writes one draped polygon (.pol) file per image and fills run.ImageDefLines with their
// POLYGON_DEF lines.
void WriteDrapedPolygonFiles(Run& run);

}  // namespace veltrana
