#pragma once

#include <optional>

#include "model/image_grid.h"

namespace veltrana {

struct Run;

// The part of one image that a tile's overlay places: its corners, cut to the tile, and the
// texture coordinates of those corners, measured from the image's own west and south edges.
struct DrapedPiece {
  Rect bounds;
  double s0 = 0.0;
  double s1 = 1.0;
  double t0 = 0.0;
  double t1 = 1.0;
  bool operator==(const DrapedPiece&) const = default;
};

// Image (c, r) cut to the tile, or nothing when none of the image's corners lies strictly inside
// the tile. An image whose corners all lie on or outside the tile's boundary (one exactly as large
// as the tile, say) gets no piece.
std::optional<DrapedPiece> CutImageToTile(const ImageGrid& grid, int c, int r, const Rect& tile);

// Writes the current tile's draped overlay DSF text, converts it and deletes the text (also in
// debug mode). The text defines only the images that get a polygon in the tile, numbered in the
// job's order, with a warning in the log when they are more than X-Plane is known to load. The
// conversion's exit status is not looked at.
void WriteDrapedOverlayDsf(Run& run);

}  // namespace veltrana
