#include "output/draped_polygons.h"

#include "planning/errors.h"

namespace veltrana {

// Draped-polygon scenery is being built; until it lands a method-2 run stops with this error
// instead of writing an incomplete package.
void WriteDrapedPolygonFiles(Run&) {
  throw ConversionError("Method 2 (draped polygons) is not available in this build");
}

void WriteDrapedOverlayDsf(Run&) {
  throw ConversionError("Method 2 (draped polygons) is not available in this build");
}

}  // namespace veltrana
