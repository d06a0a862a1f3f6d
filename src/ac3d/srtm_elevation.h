#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job/scenery_job.h"

namespace veltrana {

struct Run;

// The three raster sizes the DSF converter writes: samples per side and the type shown.
struct SrtmFormat {
  int N = 0;
  int type = 0;  // arc seconds: 1 or 3
};

// The raster format of a file of this many bytes, or nothing for any other size.
std::optional<SrtmFormat> SrtmFormatForSize(std::uintmax_t bytes);

// One tile's elevation raster, held whole in memory: N × N signed 16-bit little-endian samples,
// row 0 at the tile's southern edge, column 0 at its western edge.
class SrtmGrid {
 public:
  // `bytes` must hold exactly N × N samples; throws IoError otherwise.
  SrtmGrid(int N, std::string bytes, int tileWest, int tileSouth, LatitudeSpacing spacing);

  int N() const { return n_; }
  // The sample of the row and column, each taken as N - 1 when beyond it (and as 0 below it).
  double Sample(double row, double column) const;

 private:
  friend double SrtmElevationAt(const SrtmGrid& grid, double x, double y);
  int n_;
  std::string bytes_;
  double west_;
  double south_;
  LatitudeSpacing spacing_;
  double mercSouth_;
  double mercNorth_;
};

// The height at longitude x, latitude y interpolated between the four samples around it. The
// scale is N samples per degree (not N - 1), and a point on the northern or eastern edge reads
// the last row or column.
double SrtmElevationAt(const SrtmGrid& grid, double x, double y);

// The raster that the converter wrote beside the current tile's source text: its path +
// ".elevation.raw".
std::string SrtmFilePath(const Run& run);

// Replaces every raster-marked elevation of PlanePoints and BadEdgeTris by the raster's height.
// A file of the wrong size is reported and skipped; a missing file throws IoError.
void SetSrtmElevations(Run& run);

}  // namespace veltrana
