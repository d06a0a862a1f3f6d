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
};

// 1 + floor(log2(max(width, height))): the levels of a full mipmap chain down to 1 × 1.
int MipmapLevels(int width, int height);

// The image as a DDS file: DXT1 when it is opaque, DXT5 when some pixel is (partly)
// transparent, with the full mipmap chain (each level a 2 × 2 box average of the one before),
// compressed with libsquish. X-Plane hands the compressed blocks to OpenGL unchanged, whose
// first row is the bottom of the texture (t = 0), so the rows are stored from the south up:
// flipped compared with a PNG of the same image.
std::string EncodeDds(const RgbaImage& image);

// Writes the image as a PNG through GDAL's PNG driver (within a GdalSession): RGB when it is
// opaque, RGBA otherwise.
// Throws IoError naming the path when it cannot be written.
void WritePng(const RgbaImage& image, const std::string& path);

}  // namespace veltrana
