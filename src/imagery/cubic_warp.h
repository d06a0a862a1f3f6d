#pragma once

#include <cstddef>

namespace veltrana {

// Pixels of a source window held in memory: 4 floats a pixel (red, green, blue and one unused,
// each 0 to 255), rows `stride` floats apart.
struct SourceWindow {
  const float* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  // Where the window's first pixel lies in the positions given to SampleCubic.
  double left = 0.0;
  double top = 0.0;
};

// Whether a cubic sample at (x, y), in the window's own pixels (left and top not counted), reads
// only pixels of the window. Positions are pixel-is-area:
// pixel (i, j) covers [i, i + 1) × [j, j + 1), its centre at (i + 0.5, j + 0.5).
bool CubicFits(const SourceWindow& window, double x, double y);

// Samples the window at `count` positions (x[k] - left, y[k] - top) with the cubic convolution
// kernel (a = -0.5, 4 × 4 pixels around each position), as GDAL's warper does for opaque byte
// images, and writes each result as an opaque RGBA pixel to `out` (4 bytes each). Every position
// must be one that CubicFits accepts.
void SampleCubic(const SourceWindow& window, const double* x, const double* y, int count,
                 unsigned char* out);

}  // namespace veltrana
