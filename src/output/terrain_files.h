#pragma once

#include <string>

namespace veltrana {

struct Run;

// The file name of image (c, r)'s texture: "sid.png" in single-image mode, else
// Scenery_X_Y.png or .dds.
std::string ImageFileName(const Run& run, int c, int r);

// The centre of image (c, r): the middle in Mercator units with Mercator row spacing.
struct ImageCentre {
  double lon = 0.0;
  double lat = 0.0;
};
ImageCentre ImageCentreOf(const Run& run, int c, int r);

// The larger of the image's width and height in metres.
double LoadCenterSize(const Run& run, int c, int r);

// Writes one terrain file per image and fills run.ImageDefLines with their TERRAIN_DEF lines.
// A cancel request ends it between two files.
void WriteTerrainFiles(Run& run);

}  // namespace veltrana
