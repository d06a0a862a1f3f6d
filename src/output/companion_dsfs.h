#pragma once

#include <string>

namespace veltrana {

struct Run;

// The exclusion line of the current tile: the part of the area inside the tile, west/south/
// east/north.
std::string ExclusionLine(const Run& run);

// For X-Plane 9 copies the tile's default overlay DSF into "0VLToverlays0"; with Cover Water
// creates or extends the tile's exclusion DSF in "0VLTexcludes0".
void WriteOverlayAndExclusionDsfs(Run& run);

}  // namespace veltrana
