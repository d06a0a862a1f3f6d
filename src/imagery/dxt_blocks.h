#pragma once

#include <cstddef>

namespace veltrana {

// DXT1 (BC1) and DXT5 (BC3) compression of 4 × 4 pixel blocks, fitted for the least squared RGB
// error: the principal axis of the block's colours gives the first end points, then a few rounds
// of least squares move the end points to the chosen palette indices and choose the indices anew,
// the palette always evaluated as a decoder expands it (565 end points widened to 8 bits, the
// mixed colours (2a + b) / 3 rounded down).

constexpr int kDxt1BlockBytes = 8;
constexpr int kDxt5BlockBytes = 16;

// `rgba`: the block's 16 pixels, 4 bytes each, row by row from the top. A block whose pixels are
// all opaque (alpha ≥ 128) uses DXT1's four colours; otherwise the three-colour palette in which
// the fourth index is transparent black, kept for the pixels with alpha < 128.
void EncodeDxt1Block(const unsigned char* rgba, unsigned char* out);

// The colours as a four-colour block, then the alpha values as DXT5's interpolated alpha block:
// 8 values between the smallest and largest alpha, or 6 values with 0 and 255 besides when that
// fits better.
void EncodeDxt5Block(const unsigned char* rgba, unsigned char* out);

// The bytes of a width × height image in blocks.
std::size_t CompressedSize(int width, int height, bool dxt1);

// Compresses a width × height RGBA image (rows from the top) into its blocks, block rows from the
// top, each row from the left, as a DDS level stores them. Blocks past the right or bottom edge
// repeat the last column or row.
void CompressImage(const unsigned char* rgba, int width, int height, bool dxt1, unsigned char* out);

}  // namespace veltrana
