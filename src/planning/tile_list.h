#pragma once

#include <string>
#include <vector>

#include "job/scenery_job.h"
#include "model/dsf_tile.h"

namespace veltrana {

struct Run;

// A sign and at least two digits: 33 gives +33, -5 gives -05.
std::string LatitudeName(int v);
// A sign and at least three digits: -89 gives -089, 7 gives +007.
std::string LongitudeName(int v);

enum class DsfLookup { Path, NewBlock, Folder, File, Overlay };

// The source file (without extension), folder or file name of the tile whose south-western
// corner is (lon, lat), by X-Plane version. Relative candidates are taken from the working folder.
std::string LocateDsf(const std::string& xplanePath, XPlaneVersion version,
                      const std::string& scenery, double lon, double lat, DsfLookup kind);

// The Demo Areas pack of the version's global scenery ("X-Plane 12 Demo Areas"), searched before
// the global scenery folder itself; empty for X-Plane 8 and 9.
std::string DemoAreasFolderName(XPlaneVersion version);

// "Global Scenery/X-Plane 12 Demo Areas" when the source DSF lies in that pack, else empty.
std::string DemoAreasSource(const std::string& dsfPath, XPlaneVersion version);

// Tile columns and rows of the area.
int TileColumns(double areaWest, double areaEast);
int TileRows(double areaSouth, double areaNorth);

// Lists the tiles of the run's area, locates their sources, logs the list and sets
// run.DsfFilesFound.
void BuildTileList(Run& run);

}  // namespace veltrana
