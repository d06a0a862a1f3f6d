#pragma once

namespace veltrana {

struct Run;

// Writes one draped polygon (.pol) file per image and fills run.ImageDefLines with their
// POLYGON_DEF lines.
void WriteDrapedPolygonFiles(Run& run);

// Writes, converts and removes the text of the current tile's draped overlay DSF.
void WriteDrapedOverlayDsf(Run& run);

}  // namespace veltrana
