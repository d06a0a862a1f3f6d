#pragma once

#include <string>
#include <vector>

namespace veltrana {

// An image of 8-bit RGBA pixels, rows from the north (top) down, as the warp makes them.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width × height × 4

  // True when every pixel's alpha is 255.
  bool Opaque() const;
  // True when no pixel is partly transparent: every alpha is 0 or 255, which DXT1's one bit of
  // alpha holds exactly.
  bool BinaryAlpha() const;
};

// 1 + floor(log2(max(width, height))): the levels of a full mipmap chain down to 1 × 1.
int MipmapLevels(int width, int height);

// The image as a DDS file: DXT1 when no pixel is partly transparent (alpha 0 or 255 only), DXT5
// otherwise, with the full mipmap chain (each level a 2 × 2 box average of the one before),
// compressed by our block encoder (dxt_blocks.h). Every level is stored top (north) row first, the
// row order of the DDS format and of a PNG of the same image, as X-Plane's own DDS writer stores
// it; X-Plane's loader turns the blocks over for OpenGL itself.
std::string EncodeDds(const RgbaImage& image);

// Writes the image as a PNG through GDAL's PNG driver (within a GdalSession): RGB when it is
// opaque, RGBA otherwise.
// Throws IoError naming the path when it cannot be written.
void WritePng(const RgbaImage& image, const std::string& path);

}  // namespace veltrana
