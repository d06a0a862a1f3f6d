#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "imagery/image_sources.h"
#include "imagery/texture_files.h"
#include "model/image_grid.h"

namespace veltrana {

// Warps the sources into one texture of size × size pixels over `bounds`: longitude/latitude
// pixels (WGS 84), the west edge the left edge of pixel 0, rows equally spaced in latitude from
// the north edge down, as the terrain's texture coordinates run. Cubic resampling; each source
// is warped in turn, later sources over earlier ones, only those whose outline reaches into the
// bounds. Pixels that no source covers stay transparent (alpha 0). The sources are opened here
// and closed before returning, so each worker uses handles of its own. GDAL looks at `cancel` as it
// reads and warps (at least once per chunk of the source and per row of the texture): once it is
// set, the warp stops and nothing is returned. Throws ImportError naming the file when a source
// cannot be read.
std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int size, const std::atomic<bool>& cancel);

// The same onto width × height pixels (columns equally spaced in longitude, rows in latitude).
std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int width, int height,
                                   const std::atomic<bool>& cancel);

}  // namespace veltrana
