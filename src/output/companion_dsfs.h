#pragma once

#include <string>

namespace veltrana {

struct Run;

// The exclusion line of the current tile: the part of the area inside the tile, west/south/
// east/north.
std::string ExclusionLine(const Run& run);

// For X-Plane 9 copies the tile's default overlay DSF into "0VLToverlays0"; with Cover Water
// creates or extends the tile's exclusion DSF in "0VLTexcludes0". Each is done under the
// companion package's own lock (veltrana-package.lock inside it), waiting while another run
// holds it, so that concurrent runs over one tile keep every exclusion. Nothing is written
// through a symbolic link in a companion package.
void WriteOverlayAndExclusionDsfs(Run& run);

}  // namespace veltrana
